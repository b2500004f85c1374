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

        // Escape inside an open list or panel closes that alone: the screen neither asks about
        // unsaved changes nor goes back.
        function test_escapeClosesOnlyTheOpenList_data() {
            return [
                { tag: "industry matches", question: "industry", panel: "industryResults",
                  open: block => { child(block, "industryInput").forceActiveFocus(); typeText("software") } },
                { tag: "sanctions panel", question: "company_name", panel: "sanctionsPanel",
                  open: block => { child(block, "companyInput").forceActiveFocus(); typeText("Gloomwater Shipping") } },
                { tag: "sanctions panel, focus on its button", question: "company_name", panel: "sanctionsPanel",
                  open: block => {
                      child(block, "companyInput").forceActiveFocus()
                      typeText("Gloomwater Shipping")
                      tryVerify(() => child(block, "sanctionsPanel").visible, 10000)
                      child(block, "noneMatchButton").forceActiveFocus()
                  } },
                { tag: "multi-select panel", question: "security_controls", panel: "multiSelectPanel",
                  open: block => { mouseClick(child(block, "multiSelectBox")); child(block, "option_edr").forceActiveFocus() } },
            ]
        }
        function test_escapeClosesOnlyTheOpenList(data) {
            const screen = openForm("/quotes/new?product=cyber")
            waitLoaded(screen)
            screen.form.answerChanged("privacy_officer", "Unsaved")
            const block = questionItem(screen, data.question)
            data.open(block)
            const panel = child(block, data.panel)
            tryVerify(() => panel.visible, 10000)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !panel.visible)
            wait(100)
            verify(!child(screen, "discardDialog").visible)
            compare(currentRootPage(), screen)
            // The next Escape is the screen's again.
            keyClick(Qt.Key_Escape)
            tryVerify(() => child(screen, "discardDialog").opened)
        }

        // A choice's clear button removes the answer through the screen, as one undo step.
        function test_clearingAnAnswerIsOneUndoStep_data() {
            return [
                { tag: "drop-down", question: "sector", value: "technology" },
                { tag: "currency", question: "financial_currency", value: "EUR" },
                { tag: "date", question: "established", value: "2019-05-14" },
                { tag: "country", question: "domicile", value: "DE" },
                { tag: "industry and its name", question: "industry", value: { code: 511210, name: "Software Publishers" } },
            ]
        }
        function test_clearingAnAnswerIsOneUndoStep(data) {
            const screen = openForm("/quotes/new?product=cyber")
            waitLoaded(screen)
            const answered = () => {
                const value = questionItem(screen, data.question).value
                return data.question === "industry" ? value.code !== "" || value.name !== "" : FieldLogic.text(value) !== ""
            }
            screen.form.answerChanged(data.question, data.value)
            tryVerify(answered)
            const clear = child(questionItem(screen, data.question), "clearButton")
            tryVerify(() => clear.visible)
            verify(clear.Accessible.name.indexOf("Clear ") === 0)
            mouseClick(clear)
            tryVerify(() => !answered())
            verify(screen.form.canUndo)
            screen.form.undo()
            tryVerify(answered)
            if (data.question === "industry")
                compare(questionItem(screen, data.question).value.name, "Software Publishers")
        }

        // A screen reader hears a question's number, title and whether it is required, and its
        // help as the question's description; the help button is reachable by Tab.
        function test_questionsAreNamedForScreenReaders() {
            const screen = openForm("/quotes/new?product=cyber")
            waitLoaded(screen)
            const email = questionItem(screen, "contact_email")
            verify(email.number !== "" && !email.mandatory)
            const name = email.number + ". Risk manager's e-mail address"
            compare(email.Accessible.name, name)
            compare(child(email, "textInput").Accessible.name, name)

            const company = questionItem(screen, "company_name")
            verify(company.mandatory)
            compare(company.Accessible.name, company.number + ". Applicant's legal name, required")
            compare(child(company, "companyInput").Accessible.name, company.Accessible.name)
            compare(company.Accessible.description, "As registered; the name is screened against sanctions lists.")
            const help = child(company, "helpIcon")
            compare(help.Accessible.description, company.Accessible.description)
            verify(help.Accessible.name.indexOf("Applicant's legal name") >= 0)

            // Tab goes through the help button to the control; F8-style focusing lands on the control.
            const view = child(screen, "formView")
            const revenue = questionItem(screen, "revenue")
            verify(view.focusRow(screen.form.displayModel.rowOfQuestion("revenue")))
            verify(child(revenue, "moneyInput").activeFocus)
            keyClick(Qt.Key_Backtab)
            verify(child(revenue, "helpIcon").activeFocus)
            verify(child(revenue, "helpIcon").visualFocus)
            keyClick(Qt.Key_Tab)
            verify(child(revenue, "moneyInput").activeFocus)
        }

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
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
