import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tarnwell
import TarnwellTest

// The quote form driven as a broker drives it, against the sandbox: demo answers to a priced
// quote, the missing-answers bar and marks, undo and redo, F8 through the errors, Tab in display
// order, the question before leaving with unsaved changes, Retry after a failed definition.
Item {
    id: stage
    width: 1000
    height: 760

    TestCase {
        id: testCase
        name: "QuoteForm"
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

        function openForm(location) {
            AppContainer.router.go(location)
            tryCompare(currentRootPage(), "objectName", "quoteFormScreen")
            const screen = currentRootPage()
            tryCompare(screen.StackView, "status", StackView.Active)
            return screen
        }

        function waitLoaded(screen) {
            tryVerify(() => screen.form.loaded, 10000)
            const view = child(screen, "formView")
            tryVerify(() => view.count > 0)
            // The card with the product and the quote's id heads the list.
            tryVerify(() => view.headerItem !== null)
            verify(findChild(view.headerItem, "formHeaderCard"))
            compare(findChild(view.headerItem, "productTitle").text, screen.form.productTitle)
            return view
        }

        function questionItem(screen, id) {
            const view = child(screen, "formView")
            const row = screen.form.displayModel.rowOfQuestion(id)
            verify(row >= 0, id)
            view.positionViewAtIndex(row, ListView.Contain)
            tryVerify(() => view.itemAtIndex(row) !== null)
            return view.itemAtIndex(row)
        }

        function snackbarText(screen) {
            return child(screen, "snackbar").message
        }

        function initTestCase() {
            TestSupport.captureLog()
        }

        function init() {
            TestSupport.wipe()
            TestSupport.resetSandbox()
            if (AppContainer.authState.isAuthenticated)
                TestSupport.signOut()
            app = createTemporaryObject(appComponent, stage)
            verify(app)
            tryCompare(currentRootPage(), "objectName", "loginScreen")
            verify(TestSupport.signIn())
            tryCompare(currentRootPage(), "objectName", "mainShell")
        }

        function cleanup() {
            app = null
        }

        function cleanupTestCase() {
            compare(TestSupport.leaks(), [])
        }

        function test_demoAnswersBecomeAPricedQuote() {
            const screen = openForm("/quotes/new?product=cyber")
            waitLoaded(screen)
            compare(child(screen, "topBarTitle").text, "New Quote")
            const demo = child(screen, "demoAction")
            tryVerify(() => demo.visible)
            mouseClick(demo)
            tryCompare(child(screen, "snackbar"), "message", "Demo data loaded")
            mouseClick(child(screen, "getQuoteButton"))
            tryVerify(() => currentRootPage().objectName === "quoteDetailScreen", 15000)
            verify(AppContainer.router.location.indexOf("?product=cyber") > 0)
            tryCompare(child(app, "announcement"), "message", "Quote submitted successfully")
        }

        function test_missingAnswersAreCountedAndMarked() {
            const screen = openForm("/quotes/new?product=cyber")
            waitLoaded(screen)
            mouseClick(child(screen, "getQuoteButton"))
            const count = screen.form.errorCount
            verify(count >= 2)
            compare(snackbarText(screen), "Please fill in " + count + " required fields")
            const block = questionItem(screen, "company_name")
            verify(child(block, "requiredText").visible)
            screen.form.answerChanged("company_name", "Harbour Lane Bakery")
            tryVerify(() => !child(questionItem(screen, "company_name"), "requiredText").visible)
            compare(screen.form.errorCount, count - 1)
        }

        function test_f8MovesThroughTheErrors() {
            const screen = openForm("/quotes/new?product=cyber")
            const view = waitLoaded(screen)
            mouseClick(child(screen, "getQuoteButton"))
            verify(screen.form.errorCount >= 2)
            keyClick(Qt.Key_F8)
            const first = view.rowOf(screen.Window.activeFocusItem)
            verify(first >= 0)
            verify(view.itemAtIndex(first).error)
            keyClick(Qt.Key_F8)
            const second = view.rowOf(screen.Window.activeFocusItem)
            verify(second > first)
            verify(view.itemAtIndex(second).error)
            keyClick(Qt.Key_F8, Qt.ShiftModifier)
            compare(view.rowOf(screen.Window.activeFocusItem), first)
        }

        function test_tabFollowsDisplayOrder() {
            const screen = openForm("/quotes/new?product=cyber")
            const view = waitLoaded(screen)
            verify(view.focusRow(screen.form.displayModel.rowOfQuestion("company_name")))
            let last = view.rowOf(screen.Window.activeFocusItem)
            for (let i = 0; i < 12; ++i) {
                keyClick(Qt.Key_Tab)
                const row = view.rowOf(screen.Window.activeFocusItem)
                verify(row >= last, "Tab went back from row " + last + " to " + row)
                last = row
            }
            verify(last > screen.form.displayModel.rowOfQuestion("company_name"))
        }

        function test_undoAndRedoButtons() {
            const screen = openForm("/quotes/new?product=cyber")
            waitLoaded(screen)
            const undo = child(screen, "undoAction")
            verify(!undo.enabled)
            screen.form.answerChanged("company_name", "H")
            screen.form.answerChanged("company_name", "Ha")
            verify(undo.enabled)
            mouseClick(undo)
            verify(!undo.enabled)
            const redo = child(screen, "redoAction")
            verify(redo.enabled)
            keyClick(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier)
            verify(!redo.enabled)
            verify(screen.form.dirty)
        }

        function test_leavingWithChangesAsks() {
            const screen = openForm("/quotes/new?product=cyber")
            waitLoaded(screen)
            screen.form.answerChanged("company_name", "Unsaved Ltd")
            mouseClick(child(screen, "backButton"))
            const dialog = child(screen, "discardDialog")
            tryVerify(() => dialog.opened)
            compare(dialog.title, "Discard unsaved changes?")
            mouseClick(child(dialog, "keepEditingButton"))
            tryVerify(() => !dialog.visible)
            compare(currentRootPage(), screen)
            keyClick(Qt.Key_Escape)
            tryVerify(() => dialog.opened)
            mouseClick(child(dialog, "discardButton"))
            tryVerify(() => currentRootPage().objectName !== "quoteFormScreen")
        }

        function test_closingTheWindowWithChangesAsks() {
            const screen = openForm("/quotes/new?product=cyber")
            waitLoaded(screen)
            screen.form.answerChanged("company_name", "Unsaved Ltd")
            const window = stage.Window.window
            window.close()
            const dialog = child(screen, "discardDialog")
            tryVerify(() => dialog.opened)
            verify(window.visible)
            mouseClick(child(dialog, "keepEditingButton"))
            tryVerify(() => !dialog.visible)
            compare(currentRootPage(), screen)
            verify(window.visible)
        }

        // Sent elsewhere without the question (an expired session does that): the answers wait on
        // disk and the next visit offers them back.
        function test_answersLeftBehindAreOfferedBack() {
            let screen = openForm("/quotes/new?product=cyber")
            waitLoaded(screen)
            screen.form.answerChanged("company_name", "Left Behind Ltd")
            AppContainer.router.go("/quotes")
            tryVerify(() => currentRootPage().objectName !== "quoteFormScreen")
            screen = openForm("/quotes/new?product=cyber")
            waitLoaded(screen)
            const offer = child(screen, "draftOffer")
            tryVerify(() => offer.visible, 10000)
            verify(child(offer, "draftQuestion").text.indexOf("Restore unsaved answers from ") === 0)
            const restore = child(offer, "restoreDraftButton")
            // The banner shows before the layouts have placed it; a click aimed before then misses.
            tryVerify(() => !isPolishScheduled(offer.parent) && !isPolishScheduled(restore.parent) && restore.width > 0)
            mouseClick(restore)
            tryVerify(() => !offer.visible)
            compare(child(questionItem(screen, "company_name"), "companyInput").text, "Left Behind Ltd")
            verify(screen.form.dirty)
        }

        function test_retryAfterAFailedDefinition() {
            verify(TestSupport.addFault({ path: "/api/v1/form/def/do", mode: "status", status: 500, count: 1 }))
            const screen = openForm("/quotes/new?product=do")
            const error = child(screen, "formError")
            tryVerify(() => error.visible, 10000)
            verify(child(error, "errorText").text.indexOf("Failed to load form: ") === 0)
            mouseClick(child(error, "retryButton"))
            waitLoaded(screen)
            verify(!error.visible)
        }
    }
}
