import QtQuick
import QtQuick.Controls
import QtTest
import Tarnwell
import TarnwellTest

// Controls show what the answers hold whenever they are created or their lists arrive; the
// company field shows a screening that failed or is still on its way; help text shows as text.
Item {
    id: stage
    width: 700
    height: 700

    readonly property var countryList: [{ code: "FR", name: "France", currency: "EUR" },
        { code: "JP", name: "Japan", currency: "JPY" }]

    Component { id: countryField; FormCountryField { width: 400 } }
    Component { id: optionsField; FormOptionsField { width: 400; searchable: true } }
    Component {
        id: limitSelector
        LimitSelector { width: 500; limits: []; error: false }
    }
    Component { id: companyField; FormCompanyField { width: 400; accessibleName: "Insured name" } }
    Component {
        id: questionBlock
        FormQuestionBlock {
            width: 600
            index: 0
            questionId: "q1"
            number: "1"
            title: "Employees"
            mandatory: false
            control: "text"
            value: ""
            props: ({})
            indented: true
            error: false
            highlighted: false
        }
    }

    TestCase {
        name: "ShownAnswers"
        when: windowShown

        function child(item, name) {
            const found = findChild(item, name)
            verify(found, name)
            return found
        }

        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function answer(status, body, delayMs) {
            return { mode: "status", path: "/api/v1/sanctions/search", status: status, delayMs: delayMs || 0,
                     contentType: "application/json", body: JSON.stringify(body) }
        }

        function initTestCase() {
            TestSupport.captureLog()
            TestSupport.resetSandbox()
            verify(TestSupport.signIn())
        }

        function cleanupTestCase() {
            TestSupport.signOut()
        }

        function test_countryListArrivingAfterTheValue_data() {
            return [
                { tag: "shows the name", typed: "", shown: "Japan" },
                { tag: "keeps what the broker typed meanwhile", typed: "ja", shown: "ja" },
            ]
        }
        function test_countryListArrivingAfterTheValue(data) {
            const control = createTemporaryObject(countryField, stage, { value: "JP", countries: [] })
            const input = child(control, "countryInput")
            compare(input.text, "")
            if (data.typed !== "") {
                input.forceActiveFocus()
                type(data.typed)
            }
            control.countries = stage.countryList
            compare(input.text, data.shown)
        }

        function test_optionTitlesArrivingAfterTheValue() {
            const control = createTemporaryObject(optionsField, stage, { value: "b", options: [] })
            waitForRendering(control)
            control.options = [{ key: "a", title: "Owner", description: "" }, { key: "b", title: "Tenant", description: "" }]
            compare(child(control, "optionSearch").text, "Tenant")
        }

        function test_targetPriceShowsTheStoredAmount() {
            const control = createTemporaryObject(limitSelector, stage, { targetPrice: "1250000.5" })
            const field = child(control, "targetPriceField")
            compare(field.text, "1250000.5")
            const edited = []
            control.targetPriceEdited.connect(text => edited.push(text))
            field.forceActiveFocus()
            field.text = ""
            type("1,250.")
            compare(edited[edited.length - 1], "1,250.")
            // The same amount coming back keeps the text and the cursor as typed.
            control.targetPrice = "1250"
            compare(field.text, "1,250.")
            // Undo puts back an amount the field does not show.
            control.targetPrice = "900"
            compare(field.text, "900")
            control.targetPrice = ""
            compare(field.text, "")
        }

        function test_companyScreeningUnavailableThenRetry() {
            TestSupport.resetSandbox()
            verify(TestSupport.addFault(answer(500, { message: "down" })))
            verify(TestSupport.addFault(answer(200, { result: { Matches: [{ Name: "Acme Holdings" }] } }, 1200)))
            const control = createTemporaryObject(companyField, stage)
            // Set by the form (voice, demo data), not typed: screened all the same.
            control.name = "Acme"
            verify(child(control, "companySpinner").visible)
            tryVerify(() => child(control, "screeningUnavailable").visible, 5000)
            compare(child(control, "screeningUnavailableText").text, "Sanctions screening unavailable")
            verify(!child(control, "companySpinner").visible)
            mouseClick(child(control, "screeningRetryButton"))
            verify(!child(control, "screeningUnavailable").visible)
            verify(child(control, "companySpinner").visible)
            verify(!child(control, "sanctionsPanel").visible)
            tryVerify(() => child(control, "sanctionsPanel").visible, 5000)
            verify(!child(control, "companySpinner").visible)
            compare(TestSupport.count("/api/v1/sanctions/search"), 2)
        }

        function test_helpTextWithMarkupShowsAsText() {
            const port = TestSupport.startImageHost()
            verify(port > 0)
            const help = "<img src=\"http://127.0.0.1:" + port + "/help.png\"><b>Staff</b> on the payroll"
            const block = createTemporaryObject(questionBlock, stage, { tooltip: help })
            const icon = child(block, "helpIcon")
            waitForRendering(block)
            // Keyboard focus shows the help as hovering does.
            icon.forceActiveFocus(Qt.TabFocusReason)
            const tip = child(block, "helpToolTip")
            tryVerify(() => tip.visible, 3000)
            const shown = tip.contentItem
            compare(shown.text, help)
            compare(shown.textFormat, Text.PlainText)
            wait(300)
            compare(TestSupport.imageHostRequests(), 0)
        }
    }
}
