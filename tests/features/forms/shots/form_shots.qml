import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tarnwell
import TarnwellTest

// Screenshots of the quote form for a person to look at (scripts/form-screenshots.sh), not a test
// of behaviour: every field with demo answers in light and dark, the lookups open, the limit
// selector in error with the validation bar, the date picker, the discard question and the offer
// of answers left behind. Images land in the working directory.
Item {
    id: stage
    width: 1100
    height: 860

    TestCase {
        name: "FormShots"
        when: windowShown

        Component { id: appComponent; TarnwellApp { anchors.fill: parent } }
        Component {
            id: helpBlock
            FormQuestionBlock {
                width: 600
                index: 0
                questionId: "help"
                number: "7"
                title: "Annual payroll"
                mandatory: true
                tooltip: "<b>Gross</b> payroll <img src=\"http://127.0.0.1:9/x.png\"> before <i>tax</i>"
                control: "text"
                value: ""
                props: ({})
                indented: true
                error: false
                highlighted: false
            }
        }
        property var app

        function child(parent, name) {
            const item = findChild(parent, name)
            verify(item, name)
            return item
        }
        function rootPage() { return child(app, "rootStack").currentItem }
        function shoot(name) {
            wait(400)
            grabImage(stage.Window.window.contentItem).save(name + ".png")
        }
        function openForm(location) {
            // A fresh screen each time: going to the location already shown keeps its page.
            AppContainer.router.go("/dashboard")
            tryVerify(() => rootPage().objectName !== "quoteFormScreen")
            AppContainer.router.go(location)
            tryCompare(rootPage(), "objectName", "quoteFormScreen")
            const screen = rootPage()
            tryCompare(screen.StackView, "status", StackView.Active)
            tryVerify(() => screen.form.loaded, 10000)
            tryVerify(() => child(screen, "formView").count > 0)
            return screen
        }
        function showQuestion(screen, id) {
            const view = child(screen, "formView")
            const row = screen.form.displayModel.rowOfQuestion(id)
            view.positionViewAtIndex(row, ListView.Beginning)
            tryVerify(() => view.itemAtIndex(row) !== null)
            return view.itemAtIndex(row)
        }
        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function initTestCase() {
            TestSupport.wipe()
            TestSupport.resetSandbox()
            app = appComponent.createObject(stage)
            tryCompare(rootPage(), "objectName", "loginScreen")
            verify(TestSupport.signIn())
            tryCompare(rootPage(), "objectName", "mainShell")
        }

        function test_1_everyField() {
            for (const dark of [false, true]) {
                app.Material.theme = dark ? Material.Dark : Material.Light
                const suffix = dark ? "-dark" : "-light"
                const screen = openForm("/quotes/new?product=cyber")
                shoot("form-empty" + suffix)
                mouseClick(child(screen, "demoAction"))
                wait(2200) // the bar goes
                const view = child(screen, "formView")
                const pages = Math.ceil(view.contentHeight / view.height)
                for (let page = 0; page < pages; ++page) {
                    view.contentY = view.originY + page * (view.height - 80)
                    shoot("form-demo" + suffix + "-" + page)
                }
                screen.form.discardChanges()
            }
            app.Material.theme = Material.Light
        }

        function test_2_sanctionsPanel() {
            const screen = openForm("/quotes/new?product=cyber")
            const item = showQuestion(screen, "company_name")
            child(item, "companyInput").forceActiveFocus()
            typeText("Gloomwater Shipping")
            tryVerify(() => child(item, "sanctionsPanel").visible, 10000)
            shoot("sanctions-panel")
            screen.form.discardChanges()
        }

        // A screening that failed says so and offers Retry; it never reads as "no matches".
        function test_2b_sanctionsUnavailable() {
            verify(TestSupport.addFault({ mode: "status", path: "/api/v1/sanctions/search", status: 500,
                                          contentType: "application/json", body: "{\"message\":\"down\"}" }))
            const screen = openForm("/quotes/new?product=cyber")
            const item = showQuestion(screen, "company_name")
            child(item, "companyInput").forceActiveFocus()
            typeText("Harbour Bakery")
            tryVerify(() => child(item, "screeningUnavailable").visible, 10000)
            shoot("sanctions-unavailable")
            screen.form.discardChanges()
            TestSupport.resetSandbox()
        }

        // An edit whose stored answers did not load shows why and offers Retry, never an empty form.
        function test_2d_failedAnswersLoad() {
            verify(TestSupport.addFault({ mode: "status", path: "/api/v1/quote/cyber/Q-000001", status: 500,
                                          count: 4 }))
            AppContainer.router.go("/dashboard")
            tryVerify(() => rootPage().objectName !== "quoteFormScreen")
            AppContainer.router.go("/quotes/Q-000001/edit?product=cyber")
            tryCompare(rootPage(), "objectName", "quoteFormScreen")
            const screen = rootPage()
            tryVerify(() => !screen.form.loading && screen.form.errorText !== "", 10000)
            shoot("edit-answers-failed")
            TestSupport.resetSandbox()
        }

        // Help text holding markup shows as the text it is.
        function test_2c_helpWithMarkup() {
            const block = helpBlock.createObject(stage.Window.window.contentItem, { x: 40, y: 140 })
            const icon = child(block, "helpIcon")
            icon.forceActiveFocus(Qt.TabFocusReason)
            tryVerify(() => child(block, "helpToolTip").visible)
            shoot("help-tooltip-markup")
            block.destroy()
        }

        function test_3_industryList() {
            const screen = openForm("/quotes/new?product=cyber")
            const item = showQuestion(screen, "industry")
            child(item, "industryInput").forceActiveFocus()
            typeText("bakeries")
            tryVerify(() => child(item, "industryResults").visible, 10000)
            shoot("industry-list")
            keyClick(Qt.Key_Escape)
            screen.form.discardChanges()
        }

        function test_4_errors() {
            const screen = openForm("/quotes/new?product=cyber")
            mouseClick(child(screen, "getQuoteButton"))
            wait(300)
            shoot("validation-bar")
            const view = child(screen, "formView")
            view.positionViewAtEnd()
            wait(300)
            shoot("limit-selector-error")
        }

        function test_5_datePicker() {
            const screen = openForm("/quotes/new?product=cyber")
            const item = showQuestion(screen, "established")
            mouseClick(child(item, "dateButton"))
            const picker = child(item, "datePicker")
            tryVerify(() => picker.opened)
            shoot("date-picker")
            picker.reject()
        }

        // Typed, not set: the money field grouping as the broker types, a typed date, a date that
        // is none, and the currency after its clear button.
        function test_5b_typedAndCleared() {
            const screen = openForm("/quotes/new?product=cyber")
            let item = showQuestion(screen, "revenue")
            child(item, "moneyInput").forceActiveFocus()
            typeText("1250000.5")
            const inception = showQuestion(screen, "established")
            child(inception, "dateInput").forceActiveFocus()
            typeText("Feb 1, 2027")
            keyClick(Qt.Key_Return)
            screen.form.answerChanged("financial_currency", "EUR")
            showQuestion(screen, "domicile")
            child(screen, "formView").contentY -= 40
            shoot("typed-money-and-date")
            mouseClick(child(showQuestion(screen, "financial_currency"), "clearButton"))
            item = showQuestion(screen, "established")
            child(item, "dateInput").forceActiveFocus()
            child(item, "dateInput").selectAll()
            typeText("next Tuesday")
            keyClick(Qt.Key_Return)
            showQuestion(screen, "financial_currency")
            shoot("cleared-currency-and-bad-date")
            screen.form.discardChanges()
        }

        function test_6_discardAndRestore() {
            let screen = openForm("/quotes/new?product=cyber")
            screen.form.answerChanged("company_name", "Left Behind Ltd")
            mouseClick(child(screen, "backButton"))
            tryVerify(() => child(screen, "discardDialog").opened)
            shoot("discard-question")
            mouseClick(child(screen, "keepEditingButton"))
            AppContainer.router.go("/quotes")
            tryVerify(() => rootPage().objectName !== "quoteFormScreen")
            screen = openForm("/quotes/new?product=cyber")
            tryVerify(() => child(screen, "draftOffer").visible, 10000)
            shoot("restore-offer")
            screen.form.dismissDraft()
        }
    }
}
