import QtQuick
import QtQuick.Controls
import QtTest
import Tarnwell
import TarnwellTest

// The industry and company controls as a keyboard user drives them, with the matches coming from
// the sandbox: arrows move through the list, Enter takes the highlighted match, Escape closes.
Item {
    id: stage
    width: 600
    height: 600

    TestCase {
        name: "LookupFields"
        when: windowShown

        Component {
            id: industryComponent
            FormIndustryField { width: 400; accessibleName: "Industry" }
        }
        Component {
            id: companyComponent
            FormCompanyField { width: 400; accessibleName: "Insured name" }
        }
        SignalSpy { id: selectedSpy; signalName: "selected" }
        SignalSpy { id: editedSpy; signalName: "edited" }

        function child(parent, name) {
            const item = findChild(parent, name)
            verify(item, name)
            return item
        }

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function answer(path, body) {
            return {mode: "status", path: "/api/v1" + path, status: 200, contentType: "application/json",
                    body: JSON.stringify(body)}
        }

        function industryField() {
            verify(TestSupport.addFault(answer("/naic/search", {result: {industries: [
                {id: 311811, name: "Retail Bakeries"}, {code: "445291", industry: "Baked Goods Stores"}]}})))
            const field = createTemporaryObject(industryComponent, stage)
            selectedSpy.target = field
            const input = child(field, "industryInput")
            input.forceActiveFocus()
            typeText("bak")
            tryVerify(() => child(field, "industryResults").visible, 5000)
            return field
        }

        function companyField() {
            verify(TestSupport.addFault(answer("/sanctions/search", {result: {
                Matches: [{Name: "Acme Holdings", Addresses: [{City: "Riga", Country: "Latvia"}]}],
                Entities: [{Name: "Acme Trust"}]}})))
            const field = createTemporaryObject(companyComponent, stage)
            editedSpy.target = field
            child(field, "companyInput").forceActiveFocus()
            typeText("Acme")
            tryVerify(() => child(field, "sanctionsPanel").visible, 5000)
            return field
        }

        function initTestCase() {
            TestSupport.captureLog()
            TestSupport.resetSandbox()
            verify(TestSupport.signIn())
        }

        function init() {
            TestSupport.resetSandbox()
            selectedSpy.clear()
            editedSpy.clear()
        }

        function cleanupTestCase() {
            TestSupport.signOut()
            compare(TestSupport.leaks(), [])
        }

        function test_industryArrowsAndEnterChooseAMatch() {
            const field = industryField()
            compare(child(field, "industryInput").Accessible.name, "Industry")
            compare(TestSupport.count("/api/v1/naic/search"), 1)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(selectedSpy.count, 1)
            compare(selectedSpy.signalArguments[0][0].code, 445291)
            compare(selectedSpy.signalArguments[0][0].name, "Baked Goods Stores")
            compare(child(field, "industryInput").text, "Baked Goods Stores")
            verify(!child(field, "industryResults").visible)
        }

        function test_industryEscapeClosesWithoutChoosing() {
            const field = industryField()
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Escape)
            verify(!child(field, "industryResults").visible)
            compare(selectedSpy.count, 0)
            compare(child(field, "industryInput").text, "bak")
        }

        function test_industryRowClickChooses() {
            const field = industryField()
            const row = child(field, "industryRow_0")
            // The list shows before the layout has placed it; a click aimed before then misses.
            tryVerify(() => !isPolishScheduled(field) && child(field, "industryResults").height > 0 && row.height > 0)
            mouseClick(row)
            compare(selectedSpy.count, 1)
            compare(selectedSpy.signalArguments[0][0].code, 311811)
        }

        function test_companyMatchChosenByKeyboard() {
            const field = companyField()
            compare(child(field, "companyInput").Accessible.name, "Insured name")
            compare(editedSpy.count, 4)
            compare(editedSpy.signalArguments[3][0]["sanctions-declined"], "0")
            compare(child(field, "sanctionsAddress").text, "Riga, Latvia")
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            const chosen = editedSpy.signalArguments[editedSpy.count - 1][0]
            compare(chosen.name, "Acme Holdings")
            compare(chosen["sanctions-declined"], "1")
            compare(child(field, "companyInput").text, "Acme Holdings")
            verify(!child(field, "sanctionsPanel").visible)
            keyClick("X")
            compare(editedSpy.signalArguments[editedSpy.count - 1][0]["sanctions-declined"], "0")
        }

        function test_companyNoneOfTheseMatchKeepsTheTypedName() {
            const field = companyField()
            mouseClick(child(field, "noneMatchButton"))
            const declined = editedSpy.signalArguments[editedSpy.count - 1][0]
            compare(declined.name, "Acme")
            compare(declined["sanctions-declined"], "0")
            verify(!child(field, "sanctionsPanel").visible)
        }

        function test_companyEscapeAndCloseButtonReportNothing_data() {
            return [{tag: "escape", close: () => keyClick(Qt.Key_Escape)},
                    {tag: "close button", close: field => mouseClick(child(field, "sanctionsCloseButton"))}]
        }

        function test_companyEscapeAndCloseButtonReportNothing(data) {
            const field = companyField()
            const before = editedSpy.count
            data.close(field)
            verify(!child(field, "sanctionsPanel").visible)
            compare(editedSpy.count, before)
            compare(child(field, "companyInput").text, "Acme")
        }
    }
}
