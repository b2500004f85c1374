import QtQuick
import QtQuick.Controls
import QtTest
import Tarnwell
import TarnwellTest

// The whole root: login, the tab shell, settings and signing out, as a broker does it.
Item {
    id: stage
    width: 1000
    height: 760

    TestCase {
        id: testCase
        name: "AppShell"
        when: windowShown

        Component { id: appComponent; TarnwellApp { anchors.fill: parent } }

        property var app

        function child(parent, name) {
            const item = findChild(parent, name)
            verify(item, name)
            return item
        }

        function currentRootPage() {
            return child(app, "rootStack").currentItem
        }

        function openSettings() {
            mouseClick(child(currentRootPage(), "nav_settings"))
            tryCompare(AppContainer.router, "currentTab", 2)
            const settings = child(currentRootPage(), "settingsScreen")
            tryVerify(() => settings.visible)
            return settings
        }

        // Sign Out is the last row: on a short window it has to be scrolled to.
        function clickSignOut(settings) {
            const flick = child(settings, "settingsScroll").contentItem
            flick.contentY = Math.max(0, flick.contentHeight - flick.height)
            const row = child(settings, "signOutRow")
            tryVerify(() => row.mapToItem(settings, 0, row.height).y <= settings.height)
            mouseClick(row)
        }

        function initTestCase() {
            TestSupport.captureLog()
        }

        function init() {
            stage.width = 1000
            TestSupport.wipe()
            TestSupport.resetSandbox()
            if (AppContainer.authState.isAuthenticated)
                TestSupport.signOut()
            app = createTemporaryObject(appComponent, stage)
            verify(app)
            tryCompare(currentRootPage(), "objectName", "loginScreen")
        }

        function test_signInLandsOnTheDashboardAndSettingsShowsTheName() {
            verify(TestSupport.signIn())
            tryCompare(currentRootPage(), "objectName", "mainShell")
            compare(AppContainer.router.location, "/dashboard")
            const settings = openSettings()
            const profile = child(settings, "profileRow")
            compare(profile.title, TestSupport.demoName())
            compare(profile.subtitle, "View profile")
            compare(findChild(settings, "topBarTitle").text, "Settings")
        }

        // The microphone section: named controls, the system default first, a desktop without the
        // speech service said in words, and the meter running only while settings are shown.
        function test_settingsOffersTheMicrophones() {
            verify(TestSupport.signIn())
            tryCompare(currentRootPage(), "objectName", "mainShell")
            const settings = openSettings()
            const box = child(settings, "microphoneBox")
            compare(box.Accessible.name, "Microphone")
            compare(box.Accessible.role, Accessible.ComboBox)
            compare(box.currentText, "System default")
            const level = child(settings, "microphoneLevel")
            compare(level.Accessible.name, "Input level")
            compare(level.Accessible.role, Accessible.ProgressBar)
            verify(child(settings, "microphoneError").text.startsWith("Microphones could not be listed: "))
            verify(settings.microphoneState.metering)
            mouseClick(child(currentRootPage(), "nav_dashboard"))
            tryCompare(AppContainer.router, "currentTab", 0)
            tryCompare(settings.microphoneState, "metering", false)
        }

        // The window closing with the microphone list open takes the screen away from under it.
        function test_closingWithTheMicrophoneListOpen() {
            verify(TestSupport.signIn())
            tryCompare(currentRootPage(), "objectName", "mainShell")
            const settings = openSettings()
            const box = child(settings, "microphoneBox")
            mouseClick(box)
            tryCompare(box.popup, "opened", true)
            app.destroy()
            wait(200)
            verify(!app)
        }

        // Service and typed texts reach the screen only through the plain label, and colours
        // only through the theme.
        function test_everyTextIsPlainAndEveryColourThemed() {
            compare(TestSupport.qmlTextAndColourFindings(), [])
        }

        // On a wide window the dashboard, the quote list and settings keep a readable column.
        function test_wideWindowKeepsContentReadable() {
            stage.width = 1800
            verify(TestSupport.signIn())
            tryCompare(currentRootPage(), "objectName", "mainShell")
            const settings = openSettings()
            const profile = child(settings, "profileRow")
            verify(profile.width <= 720, profile.width)
            const left = profile.mapToItem(settings, 0, 0).x
            fuzzyCompare(left, settings.width - left - profile.width, 1)

            mouseClick(child(currentRootPage(), "nav_quotes"))
            tryCompare(AppContainer.router, "currentTab", 1)
            const list = child(currentRootPage(), "quoteList")
            tryVerify(() => list.count > 0, 10000)
            // Inserted rows get their delegates at the list's next layout.
            tryVerify(() => list.itemAtIndex(0) !== null)
            verify(list.itemAtIndex(0).width <= 720)
            verify(child(currentRootPage(), "quoteSearch").width <= 720)
        }

        function test_cancelKeepsTheBrokerSignedIn() {
            verify(TestSupport.signIn())
            tryCompare(currentRootPage(), "objectName", "mainShell")
            const settings = openSettings()
            clickSignOut(settings)
            const dialog = child(settings, "signOutDialog")
            tryCompare(dialog, "opened", true)
            mouseClick(child(dialog, "cancelSignOut"))
            tryCompare(dialog, "visible", false)
            verify(AppContainer.authState.isAuthenticated)
            compare(AppContainer.router.location, "/settings")
        }

        function test_signOutReturnsToLogin_data() {
            return [ { tag: "with the service", offline: false }, { tag: "without a network", offline: true } ]
        }
        function test_signOutReturnsToLogin(data) {
            verify(TestSupport.signIn())
            tryCompare(currentRootPage(), "objectName", "mainShell")
            const settings = openSettings()
            clickSignOut(settings)
            const dialog = child(settings, "signOutDialog")
            tryCompare(dialog, "opened", true)
            if (data.offline)
                TestSupport.stopSandbox()
            mouseClick(child(dialog, "confirmSignOut"))
            tryCompare(AppContainer.authState, "isAuthenticated", false, 5000)
            tryCompare(currentRootPage(), "objectName", "loginScreen", 5000)
            if (data.offline)
                verify(TestSupport.startSandbox())
            else
                compare(TestSupport.count("/api/v1/auth/logout"), 1)
        }

        function test_signingInAgainShowsTheDashboardNotSettings() {
            verify(TestSupport.signIn())
            tryCompare(currentRootPage(), "objectName", "mainShell")
            openSettings()
            TestSupport.signOut()
            tryCompare(currentRootPage(), "objectName", "loginScreen")
            verify(TestSupport.signIn())
            tryCompare(currentRootPage(), "objectName", "mainShell")
            compare(AppContainer.router.currentTab, 0)
            compare(AppContainer.router.location, "/dashboard")
        }

        function test_navigationLabelsAndTabs() {
            verify(TestSupport.signIn())
            tryCompare(currentRootPage(), "objectName", "mainShell")
            const labels = ["Dashboard", "Quotes", "Settings"]
            const names = ["dashboard", "quotes", "settings"]
            for (let i = 0; i < 3; ++i) {
                const button = child(currentRootPage(), "nav_" + names[i])
                compare(button.text, labels[i])
                compare(button.Accessible.name, labels[i])
                mouseClick(button)
                tryCompare(AppContainer.router, "currentTab", i)
            }
        }

        function cleanupTestCase() {
            const leaks = TestSupport.leaks()
            compare(leaks.length, 0, leaks.join("\n"))
        }
    }
}
