import QtQuick
import QtQuick.Controls
import QtTest
import Tarnwell
import TarnwellTest

// The web engine stays out of the process until the broker opens a slip: not with the login
// screen, the tab shell or a quote's detail. This file never names the slip viewer's type, which
// would load the engine with the file itself; it runs in a process of its own.
Item {
    id: stage
    width: 1000
    height: 760

    TestCase {
        id: testCase
        name: "SlipLoading"
        when: windowShown

        Component { id: appComponent; TarnwellApp { anchors.fill: parent } }

        function child(parent, name) {
            const item = findChild(parent, name)
            verify(item, name)
            return item
        }

        function initTestCase() {
            TestSupport.captureLog()
            TestSupport.wipe()
            TestSupport.resetSandbox()
        }

        function cleanupTestCase() {
            compare(TestSupport.leaks(), [])
        }

        function test_theFirstSlipBringsTheWebEngine() {
            const app = createTemporaryObject(appComponent, stage)
            verify(app)
            const rootStack = child(app, "rootStack")
            tryCompare(rootStack.currentItem, "objectName", "loginScreen")
            verify(!TestSupport.webEngineLoaded(), "loaded with the login screen")

            verify(TestSupport.signIn())
            tryCompare(rootStack.currentItem, "objectName", "mainShell")
            AppContainer.router.go("/quotes/Q-000001?product=cyber")
            tryCompare(rootStack.currentItem, "objectName", "quoteDetailScreen")
            const detail = rootStack.currentItem
            tryCompare(detail.StackView, "status", StackView.Active)
            tryVerify(() => detail.detail.hasQuote, 10000)
            const slipButton = child(detail, "slipButton")
            tryVerify(() => slipButton.visible)
            verify(!TestSupport.webEngineLoaded(), "loaded with the quote's detail")

            mouseClick(slipButton)
            tryCompare(rootStack.currentItem, "objectName", "slipViewerScreen")
            const slip = rootStack.currentItem
            verify(TestSupport.webEngineLoaded())
            tryVerify(() => slip.slip.hasWebView, 10000)
            tryCompare(slip.slip, "loading", false, 20000)
            verify(!slip.slip.hasError, slip.slip.errorText)
            verify(slip.slip.title.indexOf("Quote Slip - ") === 0, slip.slip.title)
        }
    }
}
