import QtQuick
import QtQuick.Controls
import QtTest
import Tarnwell
import TarnwellTest

// The slip page in the real web view, from the sandbox: languages, reload with the chosen
// language, loads after the access token ran out, a page whose image fails or does not decode,
// and no token in the log.
Item {
    id: stage
    width: 1000
    height: 760

    TestCase {
        id: testCase
        name: "SlipViewer"
        when: windowShown

        Component { id: slipComponent; SlipViewerScreen { anchors.fill: parent } }

        function child(parent, name) {
            const item = findChild(parent, name)
            verify(item, name)
            return item
        }

        function open(quoteId, product, underwriterId) {
            const screen = createTemporaryObject(slipComponent, stage, {
                quoteId: quoteId, product: product, underwriterId: underwriterId,
                underwriterName: "Halvorsen Re", isVri: false })
            verify(screen)
            return screen
        }

        function initTestCase() {
            TestSupport.captureLog()
            TestSupport.wipe()
            TestSupport.resetSandbox()
            verify(TestSupport.signIn())
        }

        function cleanupTestCase() {
            compare(TestSupport.leaks(), [])
        }

        // Each test leaves the sandbox without faults and the broker with a long-lived token.
        property bool shortTokens: false
        function cleanup() {
            TestSupport.resetSandbox()
            if (shortTokens) {
                verify(TestSupport.configureSandbox({ accessTtl: 900 }))
                verify(TestSupport.signIn())
                shortTokens = false
            }
        }

        function test_pageLoadsAndLanguageSwitchReloadsIt() {
            TestSupport.clearLog()
            const screen = open("Q-000001", "cyber", 101)
            compare(child(screen.header, "topBarTitle").text, "Quote Slip - Halvorsen Re")
            tryVerify(() => screen.slip.hasWebView, 10000)
            tryCompare(screen.slip, "loading", false, 20000)
            verify(!screen.slip.hasError, screen.slip.errorText)
            compare(screen.slip.availableLanguages, ["en", "es"])
            verify(child(screen.header, "languageSelector").visible)
            compare(screen.slip.selectedLanguage, "en")
            verify(TestSupport.logContains("[SLIP] Loading URL: "))
            verify(TestSupport.logContains("sliplang=en"))

            const slipRequests = TestSupport.count("/product/slip/Q-000001")
            mouseClick(child(screen.header, "language_es"))
            compare(screen.slip.selectedLanguage, "es")
            verify(child(screen, "loadingCover").visible)
            tryCompare(screen.slip, "loading", false, 20000)
            verify(!screen.slip.hasError, screen.slip.errorText)
            verify(!child(screen, "loadingCover").visible)
            verify(TestSupport.logContains("sliplang=es"))
            compare(TestSupport.count("/product/slip/Q-000001"), slipRequests + 1)
            verify(!TestSupport.logContains("jwt="))
        }

        function test_brokenImageShowsTheErrorWithItsCode() {
            // The sandbox serves this slip with an image that answers 404.
            const screen = open("Q-000002", "pi", 201)
            const error = child(screen, "slipError")
            tryCompare(error, "visible", true, 20000)
            const text = child(error, "errorText").text
            verify(text.indexOf("(code: 404)") >= 0, text)
            verify(TestSupport.logContains("[SLIP] Error code: 404"))
            verify(TestSupport.logContains("[SLIP] Is for main frame: false"))

            mouseClick(child(error, "retryButton"))
            verify(!error.visible)
            tryCompare(error, "visible", true, 20000) // the same page fails the same way
        }

        function test_loadAfterTheTokenRanOut_data() {
            return [
                { tag: "choosing another language", control: "language_es", language: "es" },
                { tag: "the reload button", control: "reloadButton", language: "en" }
            ]
        }

        function test_loadAfterTheTokenRanOut(data) {
            TestSupport.clearLog()
            shortTokens = true
            verify(TestSupport.configureSandbox({ accessTtl: 2 }))
            verify(TestSupport.signIn())
            const screen = open("Q-000001", "cyber", 101)
            tryVerify(() => screen.slip.hasWebView, 10000)
            tryCompare(screen.slip, "loading", false, 20000)
            verify(!screen.slip.hasError, screen.slip.errorText)

            // The page's token has run out; the refresh timer waits at least ten seconds.
            wait(3000)
            const slipRequests = TestSupport.count("/product/slip/Q-000001")
            mouseClick(child(screen.header, data.control))
            tryVerify(() => TestSupport.count("/product/slip/Q-000001") > slipRequests, 20000)
            tryCompare(screen.slip, "loading", false, 20000)
            verify(!screen.slip.hasError, screen.slip.errorText)
            compare(screen.slip.selectedLanguage, data.language)
            verify(TestSupport.logContains("[SLIP] Access token expired"))
        }

        function test_imageThatDoesNotDecode() {
            // The seal answers 200 with bytes that are no image, to the page and to the second look.
            verify(TestSupport.addFault({ path: "/product/slip-assets/underwriter-seal.png", count: 5, mode: "status",
                                          status: 200, body: "not an image", contentType: "image/png" }))
            const screen = open("Q-000002", "pi", 201)
            const error = child(screen, "slipError")
            tryCompare(error, "visible", true, 20000)
            const text = child(error, "errorText").text
            verify(text.indexOf("status of 200") < 0, text)
            verify(text.indexOf("The image could not be decoded") === 0, text)
            verify(TestSupport.logContains("[SLIP] Error type: decode"))
        }

        function test_unknownSlipIsAMainFrameFailure() {
            const screen = open("Q-000001", "cyber", 999)
            const error = child(screen, "slipError")
            tryCompare(error, "visible", true, 20000)
            verify(child(error, "errorText").text.indexOf("(code: ") >= 0)
            verify(TestSupport.logContains("[SLIP] Is for main frame: true"))
            verify(TestSupport.logContains("[SLIP] Error type: http"))
        }
    }
}
