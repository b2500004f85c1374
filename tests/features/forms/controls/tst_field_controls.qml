import QtQuick
import QtQuick.Controls
import QtTest
import Tarnwell
import TarnwellTest

// The questionnaire's field controls driven through their parts, with every report handed back
// as the new value, as the renderer does.
Item {
    id: stage
    width: 700
    height: 900

    readonly property var countryList: [
        { code: "AR", name: "Argentina", currency: "ARS" }, { code: "AU", name: "Australia", currency: "AUD" },
        { code: "BR", name: "Brazil", currency: "BRL" }, { code: "CA", name: "Canada", currency: "CAD" },
        { code: "DE", name: "Germany", currency: "EUR" }, { code: "ES", name: "Spain", currency: "EUR" },
        { code: "FR", name: "France", currency: "EUR" }, { code: "GB", name: "United Kingdom", currency: "GBP" },
        { code: "IT", name: "Italy", currency: "EUR" }, { code: "JP", name: "Japan", currency: "JPY" },
        { code: "MX", name: "Mexico", currency: "MXN" }, { code: "AQ", name: "Antarctica", currency: "" }
    ]

    function optionList(count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push({ key: "k" + i, title: "Option " + i, description: "" })
        return list
    }

    Component { id: textField; FormTextField { width: 400 } }
    Component { id: textArea; FormTextArea { width: 400 } }
    Component { id: numberField; FormNumberField { width: 400 } }
    Component { id: moneyField; FormMoneyField { width: 400 } }
    Component { id: dateField; FormDateField { width: 400 } }
    Component { id: sliderField; FormSliderField { width: 400 } }
    Component { id: optionsField; FormOptionsField { width: 500 } }
    Component { id: multiField; FormMultiSelectField { width: 400; placeholder: "Select options" } }
    Component { id: yesNoField; FormYesNoField {} }
    Component { id: yesNoNotKnownField; FormYesNoNotKnownField { width: 400 } }
    Component { id: yesNoNaField; FormYesNoNAField { width: 400 } }
    Component { id: confirmField; FormConfirmField { width: 400 } }
    Component { id: countryField; FormCountryField { width: 400; countries: stage.countryList } }
    Component { id: currencyField; FormCurrencyField { width: 400 } }
    Component { id: riskField; FormRiskField { width: 400 } }
    Component { id: addressField; FormAddressField { width: 600; countries: stage.countryList } }
    Component { id: clipboardSource; TextInput {} }

    TestCase {
        id: testCase
        name: "FieldControls"
        when: windowShown

        // What the control made last reported, in order.
        property var reports: []

        // Creates a control whose reports come back as its value; reports lists every report.
        function make(component, properties) {
            const control = createTemporaryObject(component, stage, properties || {})
            verify(control)
            reports = []
            control.edited.connect(v => {
                reports.push(v)
                control.value = v
            })
            waitForRendering(control)
            return control
        }

        // The same members and values, whatever their order.
        function sameObject(actual, expected) {
            const sorted = o => JSON.stringify(Object.keys(o).sort().map(k => [k, o[k]]))
            compare(sorted(actual), sorted(expected))
        }

        function initTestCase() {
            TestSupport.captureLog()
        }

        // A suggestion of a type-ahead field, once its list has laid it out.
        function suggestion(field, key) {
            tryVerify(() => findChild(field.suggestionView, "suggestion_" + key))
            return findChild(field.suggestionView, "suggestion_" + key)
        }

        function child(item, name) {
            const found = findChild(item, name)
            verify(found, name)
            return found
        }

        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_numberFieldKeepsDigitsOnly() {
            const control = make(numberField, { value: "" })
            const input = child(control, "numberInput")
            input.forceActiveFocus()
            type("12a")
            compare(input.text, "12")
            compare(reports, ["1", "12"])

            const source = createTemporaryObject(clipboardSource, stage, { text: "1,000" })
            source.selectAll()
            source.copy()
            input.forceActiveFocus()
            input.selectAll()
            keySequence(StandardKey.Paste)
            compare(input.text, "1000")
            compare(reports[reports.length - 1], "1000")
        }

        function test_moneyPrefixes_data() {
            return [
                { tag: "dollar", code: "USD", prefix: "$ " },
                { tag: "euro", code: "EUR", prefix: "€ " },
                { tag: "pound", code: "GBP", prefix: "£ " },
                { tag: "another code shows itself", code: "CHF", prefix: "CHF " },
            ]
        }
        function test_moneyPrefixes(data) {
            const control = make(moneyField, { value: "", currencyCode: data.code })
            compare(child(control, "prefix").text, data.prefix)
            const input = child(control, "moneyInput")
            input.forceActiveFocus()
            type("1,250.5x")
            compare(input.text, "1,250.5")
            compare(reports[reports.length - 1], "1250.5")
            // The typed text starts after the prefix, not under it.
            verify(input.leftPadding > child(control, "prefix").x + child(control, "prefix").width - 1)
        }

        function test_textAreaKeepsMarkupAsText() {
            const control = make(textArea, { value: "" })
            const area = child(control, "textAreaInput")
            compare(area.textFormat, TextEdit.PlainText)
            area.forceActiveFocus()
            type("<b>x</b>")
            compare(area.getText(0, area.length), "<b>x</b>")
            compare(reports[reports.length - 1], "<b>x</b>")
        }

        // Typing comes back as the same value and leaves the cursor alone; a value set from
        // outside replaces the text at once.
        function test_takesOverOutsideValuesWithoutMovingTheCursor_data() {
            return [
                { tag: "text", component: textField, input: "textInput" },
                { tag: "text area", component: textArea, input: "textAreaInput" },
                { tag: "number", component: numberField, input: "numberInput" },
            ]
        }
        function test_takesOverOutsideValuesWithoutMovingTheCursor(data) {
            const control = make(data.component, { value: "" })
            const input = child(control, data.input)
            input.forceActiveFocus()
            type("1234")
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            compare(input.cursorPosition, 2)
            type("9")
            compare(control.value, "12934")
            compare(input.cursorPosition, 3)

            control.value = "777"
            compare(input.text, "777")
            compare(reports[reports.length - 1], "12934")
            // Back to an earlier value: it differs from the previous one, so it shows.
            control.value = "12934"
            compare(input.text, "12934")
            control.value = null
            compare(input.text, "")
        }

        // The money field groups thousands as the broker types; the answer gets the amount as
        // typed, without the grouping. Text that cannot be an amount never gets in.
        function test_moneyGroupsThousands_data() {
            return [
                { tag: "millions", typed: "1250000", shown: "1,250,000", reported: "1250000" },
                { tag: "decimals stay as typed", typed: "4.2", shown: "4.2", reported: "4.2" },
                { tag: "decimals are not grouped", typed: "1234.5678", shown: "1,234.5678", reported: "1234.5678" },
                { tag: "own commas are regrouped", typed: "12,3456", shown: "123,456", reported: "123456" },
                { tag: "a second point is refused", typed: "1..2", shown: "1.2", reported: "1.2" },
                { tag: "two commas are refused", typed: "1,,2", shown: "12", reported: "12" },
                { tag: "a comma after the point is refused", typed: "1.5,0", shown: "1.50", reported: "1.50" },
            ]
        }
        function test_moneyGroupsThousands(data) {
            const control = make(moneyField, { value: "" })
            const input = child(control, "moneyInput")
            input.forceActiveFocus()
            type(data.typed)
            compare(input.text, data.shown)
            compare(reports[reports.length - 1], data.reported)
            for (const report of reports)
                verify(report.indexOf(",") < 0, report)
        }

        // A stored amount shows grouped and is not reported back: its encoding stays.
        function test_moneyShowsStoredAmounts_data() {
            return [
                { tag: "an integer", value: 1250000, shown: "1,250,000" },
                { tag: "a floating-point number", value: 4.2, shown: "4.2" },
                { tag: "a text with commas", value: "1,250,000.50", shown: "1,250,000.50" },
                { tag: "a text without", value: "98765", shown: "98,765" },
                // Voice may store anything: it shows as it is rather than being lost.
                { tag: "a text that is no amount", value: "1..2,,3", shown: "1..2,,3" },
            ]
        }
        function test_moneyShowsStoredAmounts(data) {
            const control = make(moneyField, { value: data.value })
            compare(child(control, "moneyInput").text, data.shown)
            compare(reports, [])
            compare(control.value, data.value)
        }

        function test_moneyRefusesAPastedNonAmount() {
            const control = make(moneyField, { value: "" })
            const input = child(control, "moneyInput")
            input.forceActiveFocus()
            type("12")
            const source = createTemporaryObject(clipboardSource, stage, { text: "1..2,,3" })
            source.selectAll()
            source.copy()
            input.forceActiveFocus()
            keySequence(StandardKey.Paste)
            compare(input.text, "12")
            compare(reports, ["1", "12"])
        }

        // Typing inside a grouped amount keeps the cursor after the typed digit; a value set from
        // outside replaces the text.
        function test_moneyCursorStaysWithTheDigits() {
            const control = make(moneyField, { value: "" })
            const input = child(control, "moneyInput")
            input.forceActiveFocus()
            type("1234")
            compare(input.text, "1,234")
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            type("9")
            compare(input.text, "12,934")
            compare(input.cursorPosition, 4)
            compare(control.value, "12934")
            control.value = "777"
            compare(input.text, "777")
            control.value = null
            compare(input.text, "")
        }

        function test_dateTexts_data() {
            return [
                { tag: "a leap day", value: "2024-02-29", shown: "Feb 29, 2024" },
                { tag: "a date-time", value: "2025-03-01T09:30:00Z", shown: "Mar 1, 2025" },
                { tag: "not a date", value: "next week", shown: "" },
                { tag: "absent", value: null, shown: "" },
            ]
        }
        function test_dateTexts(data) {
            const control = make(dateField, { value: data.value })
            const input = child(control, "dateInput")
            compare(input.text, data.shown)
            compare(input.placeholderText, "Select date")
        }

        // A typed day is read when the broker presses Enter or leaves the field.
        function test_typingADate_data() {
            return [
                { tag: "ISO", typed: "2027-02-01", reported: ["2027-02-01"], shown: "Feb 1, 2027" },
                { tag: "short month name", typed: "Feb 1, 2027", reported: ["2027-02-01"], shown: "Feb 1, 2027" },
                { tag: "long month name", typed: "February 1, 2027", reported: ["2027-02-01"], shown: "Feb 1, 2027" },
                { tag: "the locale's short form", typed: FieldLogic.shortDateExample(), reported: ["2027-02-01"], shown: "Feb 1, 2027" },
                { tag: "leaving the field", typed: "2027-02-01", leave: true, reported: ["2027-02-01"], shown: "Feb 1, 2027" },
                { tag: "not a date", typed: "next week", reported: [], shown: "next week", error: "is not a date" },
                { tag: "no such day", typed: "2027-02-30", reported: [], shown: "2027-02-30", error: "is not a date" },
                { tag: "before the range", typed: "1999-12-31", reported: [], shown: "1999-12-31", error: "between Jan 1, 2000" },
                { tag: "emptied", value: "2025-03-01", typed: "", reported: [null], shown: "" },
            ]
        }
        function test_typingADate(data) {
            const control = make(dateField, { value: data.value || null })
            const other = createTemporaryObject(textField, stage, { value: "", y: 200 })
            const input = child(control, "dateInput")
            input.forceActiveFocus()
            input.selectAll()
            keyClick(Qt.Key_Delete)
            type(data.typed)
            if (data.leave)
                child(other, "textInput").forceActiveFocus()
            else
                keyClick(Qt.Key_Return)
            compare(reports, data.reported)
            compare(input.text, data.shown)
            const error = child(control, "dateError")
            compare(error.visible, data.error !== undefined)
            if (data.error)
                verify(error.text.indexOf(data.error) >= 0, error.text)
        }

        function test_aCorrectedDateClearsTheError() {
            const control = make(dateField, { value: null })
            const input = child(control, "dateInput")
            input.forceActiveFocus()
            type("soon")
            keyClick(Qt.Key_Return)
            verify(child(control, "dateError").visible)
            compare(input.Accessible.description, child(control, "dateError").text)
            input.selectAll()
            type("2026-07-04")
            keyClick(Qt.Key_Return)
            compare(reports, ["2026-07-04"])
            verify(!child(control, "dateError").visible)
            compare(input.Accessible.description, "Jul 4, 2026")
        }

        function test_enterConfirmsThePicker() {
            const control = make(dateField, { value: "2025-03-01" })
            const input = child(control, "dateInput")
            input.forceActiveFocus()
            keyClick(Qt.Key_Down, Qt.AltModifier)
            const picker = child(control, "datePicker")
            tryCompare(picker, "opened", true)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Return)
            tryCompare(picker, "visible", false)
            compare(reports, ["2025-03-02"])
            compare(input.text, "Mar 2, 2025")
        }

        // Choices that cannot be unchosen by clicking them again get a clear button, named for a
        // screen reader after the question; clearing reports null (the answer is removed).
        function test_clearingAChoice_data() {
            const currencies = [{ code: "EUR", name: "Euro" }, { code: "GBP", name: "Pound sterling" }]
            return [
                { tag: "drop-down", component: optionsField, properties: { value: "k3", options: optionList(6) }, part: "optionDropdown" },
                { tag: "type-ahead", component: optionsField, properties: { value: "k1", options: optionList(3), searchable: true }, part: "optionSearch" },
                { tag: "currency", component: currencyField, properties: { value: "GBP", currencies: currencies }, part: "currencyDropdown" },
                { tag: "country", component: countryField, properties: { value: "JP" }, part: "countryInput" },
                { tag: "date", component: dateField, properties: { value: "2025-03-01" }, part: "dateInput" },
            ]
        }
        function test_clearingAChoice(data) {
            const properties = Object.assign({ questionTitle: "Home country", accessibleName: "4. Home country, required" }, data.properties)
            const control = make(data.component, properties)
            const part = child(control, data.part)
            const clear = child(part, "clearButton")
            verify(clear.visible)
            compare(clear.Accessible.name, "Clear Home country")
            compare(clear.Accessible.role, Accessible.Button)
            mouseClick(clear)
            compare(reports, [null])
            verify(!clear.visible)
            if (part.currentIndex !== undefined)
                compare(part.currentIndex, -1)
            else
                compare(part.text, "")
        }

        function test_clearButtonOnlyWithAnAnswer() {
            const control = make(currencyField, { value: "", currencies: [{ code: "EUR", name: "Euro" }] })
            verify(!child(control, "clearButton").visible)
        }

        function test_pickingADayReportsIt() {
            const control = make(dateField, { value: "2025-03-01" })
            mouseClick(child(control, "dateButton"))
            const picker = child(control, "datePicker")
            tryCompare(picker, "opened", true)
            compare(child(picker, "pickedDay").text, "Mar 1, 2025")
            // Day cells live in the grid's own content item, which a search from the dialog skips.
            mouseClick(child(child(picker, "monthGrid").contentItem, "day_5"))
            compare(child(picker, "pickedDay").text, "Mar 5, 2025")
            compare(reports, [])
            picker.accept()
            compare(reports, ["2025-03-05"])
            compare(child(control, "dateInput").text, "Mar 5, 2025")
        }

        function test_escapeReportsNothing() {
            const control = make(dateField, { value: "2025-03-01" })
            const button = child(control, "dateButton")
            button.forceActiveFocus()
            keyClick(Qt.Key_Space)
            const picker = child(control, "datePicker")
            tryCompare(picker, "opened", true)
            keyClick(Qt.Key_Right)
            compare(child(picker, "pickedDay").text, "Mar 2, 2025")
            keyClick(Qt.Key_Escape)
            tryCompare(picker, "visible", false)
            compare(reports, [])
        }

        // A stored day outside 2000-01-01..2100-01-01 opens the picker on the nearest end.
        function test_pickerOpensOutsideItsRange_data() {
            return [
                { tag: "1850", value: "1850-06-15", shown: "Jan 1, 2000", month: "January 2000", previous: false, next: true },
                { tag: "2150", value: "2150-06-15", shown: "Jan 1, 2100", month: "January 2100", previous: true, next: false },
            ]
        }
        function test_pickerOpensOutsideItsRange(data) {
            failOnWarning(/.+/)
            const control = make(dateField, { value: data.value })
            mouseClick(child(control, "dateButton"))
            const picker = child(control, "datePicker")
            tryCompare(picker, "opened", true)
            compare(child(picker, "pickedDay").text, data.shown)
            compare(child(picker, "yearButton").text, data.month)
            compare(child(picker, "previousMonth").enabled, data.previous)
            compare(child(picker, "nextMonth").enabled, data.next)
            picker.accept()
            compare(reports, [data.value.startsWith("1850") ? "2000-01-01" : "2100-01-01"])
        }

        function test_yearListChangesTheShownMonth() {
            const control = make(dateField, { value: "2025-03-01" })
            mouseClick(child(control, "dateButton"))
            const picker = child(control, "datePicker")
            tryCompare(picker, "opened", true)
            mouseClick(child(picker, "yearButton"))
            const years = child(picker, "yearList").contentItem
            tryVerify(() => findChild(years, "year_2031"))
            mouseClick(findChild(years, "year_2031"))
            compare(child(picker, "yearButton").text, "March 2031")
            verify(child(picker, "monthGrid").visible)
        }

        function test_sliders_data() {
            return [
                { tag: "equal bounds", value: 100, min: 100, max: 100, inc: 1, money: false,
                    from: 100, to: 1000100, step: 1, label: "100", position: 100 },
                { tag: "twenty divisions", value: 500000, min: 0, max: 1000000, inc: 50000, money: true,
                    from: 0, to: 1000000, step: 50000, label: "$500K", position: 500000 },
                { tag: "three divisions of ten", value: 0, min: 0, max: 10, inc: 3, money: false,
                    from: 0, to: 10, step: 10 / 3, label: "0", position: 0 },
                { tag: "a money slider in millions", value: 1500000, min: 0, max: 5000000, inc: 100000, money: true,
                    from: 0, to: 5000000, step: 100000, label: "$1.5M", position: 1500000 },
                { tag: "the same plain", value: 1500000, min: 0, max: 5000000, inc: 100000, money: false,
                    from: 0, to: 5000000, step: 100000, label: "1500000", position: 1500000 },
                { tag: "above max", value: "7000", min: 0, max: 1000, inc: 10, money: false,
                    from: 0, to: 1000, step: 10, label: "7000", position: 1000 },
                { tag: "not a number", value: "lots", min: 5, max: 50, inc: 5, money: false,
                    from: 5, to: 50, step: 5, label: "5", position: 5 },
            ]
        }
        function test_sliders(data) {
            const control = make(sliderField, { value: data.value, min: data.min, max: data.max,
                                                increment: data.inc, isCurrency: data.money })
            const slider = child(control, "slider")
            compare(slider.from, data.from)
            compare(slider.to, data.to)
            fuzzyCompare(slider.stepSize, data.step, 1e-9)
            compare(slider.value, data.position)
            compare(child(control, "sliderValue").text, data.label)
            compare(child(control, "sliderThumbLabel").text, data.label)
        }

        function test_movingTheThumbReportsAnInteger() {
            const control = make(sliderField, { value: 0, min: 0, max: 10, increment: 3 })
            const slider = child(control, "slider")
            mouseClick(slider, slider.width - slider.rightPadding - 1, slider.height / 2)
            verify(reports.length > 0)
            compare(reports[reports.length - 1], 10)
            for (const r of reports)
                compare(r, Math.round(r))
            compare(child(control, "sliderValue").text, "10")
        }

        function test_optionPresentations_data() {
            return [
                { tag: "four options are buttons", count: 4, force: false, searchable: false, part: "optionButtons", chips: 4 },
                { tag: "five are a drop-down", count: 5, force: false, searchable: false, part: "optionDropdown", chips: 0 },
                { tag: "searchable with two is a type-ahead", count: 2, force: false, searchable: true, part: "optionSearch", chips: 0 },
                { tag: "forced buttons for twelve", count: 12, force: true, searchable: false, part: "optionButtons", chips: 12 },
            ]
        }
        function test_optionPresentations(data) {
            const control = make(optionsField, { value: "", options: stage.optionList(data.count),
                                                 forceOptionButtons: data.force, searchable: data.searchable })
            child(control, data.part)
            let chips = 0
            for (let i = 0; i < data.count; ++i)
                if (findChild(control, "chip_k" + i))
                    ++chips
            compare(chips, data.chips)
        }

        function test_buttonsReportTheKeyAndRemoveOnSecondTap() {
            const control = make(optionsField, { value: "", options: stage.optionList(3) })
            mouseClick(child(control, "chip_k1"))
            compare(reports, ["k1"])
            verify(child(control, "chip_k1").selected)
            const chip = child(control, "chip_k2")
            chip.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(reports, ["k1", "k2"])
            keyClick(Qt.Key_Space)
            compare(reports, ["k1", "k2", null])
        }

        function test_dropdownShowsTheHintUntilAChoice() {
            TestSupport.clearLog()
            const control = make(optionsField, { value: "nope", options: stage.optionList(6) })
            const dropdown = child(control, "optionDropdown")
            compare(dropdown.currentIndex, -1)
            compare(child(dropdown, "dropdownText").text, "Select an option")
            verify(TestSupport.logContains("[OPTIONS] Dropdown: value=nope, hasValue=false, options=6"))
            compare(reports, [])
            mouseClick(dropdown)
            tryCompare(dropdown.popup, "opened", true)
            tryVerify(() => findChild(dropdown.popup.contentItem, "item_k3"))
            mouseClick(findChild(dropdown.popup.contentItem, "item_k3"))
            compare(reports, ["k3"])
            compare(child(dropdown, "dropdownText").text, "Option 3")
            // A value set from outside shows at once.
            control.value = "k5"
            compare(child(dropdown, "dropdownText").text, "Option 5")
        }

        function test_typeAheadOffersMatchingTitles() {
            const options = [{ key: "h", title: "Home" }, { key: "o", title: "Office" }, { key: "c", title: "Commercial" }]
            const control = make(optionsField, { value: "o", options: options, searchable: true })
            const field = child(control, "optionSearch")
            compare(field.text, "Office")
            field.forceActiveFocus()
            field.selectAll()
            type("OM")
            compare(reports, [])
            compare(field.suggestions.map(s => s.key), ["h", "c"])
            mouseClick(suggestion(field, "c"))
            compare(reports, ["c"])
            compare(field.text, "Commercial")
        }

        function test_multiSelectKeepsTheChoiceOrder() {
            TestSupport.clearLog()
            const options = [{ key: "a", title: "Alpha" }, { key: "b", title: "Bravo" }, { key: "c", title: "Charlie" }]
            const control = make(multiField, { value: "a||c", options: options })
            compare(child(control, "multiSelectText").text, "2 items selected")
            verify(!child(control, "multiSelectPanel").visible)
            mouseClick(child(control, "multiSelectBox"))
            verify(child(control, "multiSelectPanel").visible)
            verify(child(control, "option_a").checked)
            verify(!child(control, "option_b").checked)
            mouseClick(child(control, "option_b"))
            compare(reports, ["a||c||b"])
            verify(child(control, "option_b").checked)
            verify(TestSupport.logContains("[MULTI_SELECT] Toggling \"b\", current values: {a, c}"))
            mouseClick(child(control, "option_a"))
            mouseClick(child(control, "option_c"))
            compare(reports[2], "b")
            compare(child(control, "multiSelectText").text, "Bravo")
            mouseClick(child(control, "option_b"))
            compare(reports[3], null)
            compare(child(control, "multiSelectText").text, "Select options")
            // The panel stays open through value changes until Done.
            verify(child(control, "multiSelectPanel").visible)
            mouseClick(child(control, "selectAllButton"))
            compare(reports[4], "a||b||c")
            mouseClick(child(control, "clearAllButton"))
            compare(reports[5], null)
            mouseClick(child(control, "doneButton"))
            verify(!child(control, "multiSelectPanel").visible)
        }

        function test_multiSelectDisplayTexts_data() {
            return [
                { tag: "nothing chosen", value: null, text: "Select options", placeholder: true },
                { tag: "one key", value: "b", text: "Bravo", placeholder: false },
                { tag: "one key not among the options", value: "zz", text: "", placeholder: false },
                { tag: "three keys", value: "a||b||zz", text: "3 items selected", placeholder: false },
            ]
        }
        function test_multiSelectDisplayTexts(data) {
            const control = make(multiField, { value: data.value, options: [{ key: "a", title: "Alpha" }, { key: "b", title: "Bravo" }] })
            compare(child(control, "multiSelectText").text, data.text)
            compare(control.shown.placeholder, data.placeholder)
        }

        function test_yesNoFromStoredValues_data() {
            return [
                { tag: "boolean true", value: true, yes: true, no: false },
                { tag: "boolean false", value: false, yes: false, no: true },
                { tag: "the text true", value: "true", yes: true, no: false },
                { tag: "no", value: "no", yes: false, no: true },
                { tag: "absent", value: null, yes: false, no: false },
                { tag: "something else", value: "maybe", yes: false, no: false },
            ]
        }
        function test_yesNoFromStoredValues(data) {
            const control = make(yesNoField, { value: data.value })
            compare(child(control, "yesButton").chosen, data.yes)
            compare(child(control, "noButton").chosen, data.no)
        }

        function test_yesNoReportsOnlyAChange() {
            const control = make(yesNoField, { value: true })
            mouseClick(child(control, "yesButton"))
            compare(reports, [])
            mouseClick(child(control, "noButton"))
            compare(reports, ["no"])
            const yes = child(control, "yesButton")
            yes.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(reports, ["no", "yes"])
        }

        function test_chipRowsKeepTheirChoice_data() {
            return [
                { tag: "not known", component: yesNoNotKnownField, value: "notknown", chip: "chip_notknown", other: "chip_no", report: "no" },
                { tag: "n/a", component: yesNoNaField, value: "na", chip: "chip_na", other: "chip_yes", report: "yes" },
                { tag: "confirm from a boolean", component: confirmField, value: true, chip: "chip_confirmed", other: "chip_notconfirmed", report: "notconfirmed" },
                { tag: "confirm from the text false", component: confirmField, value: "false", chip: "chip_notconfirmed", other: "chip_confirmed", report: "confirmed" },
            ]
        }
        function test_chipRowsKeepTheirChoice(data) {
            const control = make(data.component, { value: data.value })
            verify(child(control, data.chip).selected)
            mouseClick(child(control, data.chip))
            compare(reports, [])
            mouseClick(child(control, data.other))
            compare(reports, [data.report])
        }

        function test_countryMatching_data() {
            return [
                { tag: "empty lists the first ten", typed: "", found: ["AR", "AU", "BR", "CA", "DE", "ES", "FR", "GB", "IT", "JP"] },
                { tag: "two letters of names, any case", typed: "aN", found: ["CA", "DE", "FR", "JP", "AQ"] },
                { tag: "a code", typed: "gb", found: ["GB"] },
            ]
        }
        function test_countryMatching(data) {
            const control = make(countryField, { value: "" })
            const input = child(control, "countryInput")
            compare(input.placeholderText, "Search country...")
            input.forceActiveFocus()
            type(data.typed)
            if (data.typed === "")
                mouseClick(child(input, "suggestionsButton"))
            compare(input.suggestions.map(c => c.key), data.found)
            compare(reports, [])
            mouseClick(suggestion(input, data.found[0]))
            compare(reports, [data.found[0]])
        }

        function test_countryValueAsCodeOrName_data() {
            return [
                { tag: "a code", value: "JP", shown: "Japan" },
                { tag: "a name", value: "France", shown: "France" },
                { tag: "neither", value: "Atlantis", shown: "" },
            ]
        }
        function test_countryValueAsCodeOrName(data) {
            const control = make(countryField, { value: data.value })
            compare(child(control, "countryInput").text, data.shown)
        }

        function test_currencyList() {
            const currencies = [{ code: "EUR", name: "Euro" }, { code: "USD", name: "US Dollar" }]
            const control = make(currencyField, { value: "GBP", currencies: currencies })
            const dropdown = child(control, "currencyDropdown")
            compare(child(dropdown, "dropdownText").text, "Select currency")
            control.value = "USD"
            compare(child(dropdown, "dropdownText").text, "USD - US Dollar")
        }

        function test_riskRows() {
            const options = [{ key: "low", title: "Low", description: "Office work" }, { key: "high", title: "High", description: "" }]
            const control = make(riskField, { value: "low", options: options })
            verify(child(control, "risk_low").checked)
            mouseClick(child(control, "risk_high"))
            compare(reports, ["high"])
            verify(child(control, "risk_high").checked)
            verify(!child(control, "risk_low").checked)
        }

        function test_addressMembers_data() {
            return [
                { tag: "only a street", value: { street: "1 Main St" }, street: "1 Main St", zip: "", report: { street: "1 Main St", city: "X" } },
                { tag: "no address", value: null, street: "", zip: "", report: { city: "X" } },
                { tag: "a number in zip", value: { zip: 10001 }, street: "", zip: "10001", report: { zip: 10001, city: "X" } },
                { tag: "an object in zip", value: { zip: { code: 1 } }, street: "", zip: "", report: { zip: { code: 1 }, city: "X" } },
            ]
        }
        function test_addressMembers(data) {
            const control = make(addressField, { value: data.value })
            compare(child(control, "streetInput").text, data.street)
            compare(child(control, "zipInput").text, data.zip)
            compare(child(control, "cityInput").text, "")
            const city = child(control, "cityInput")
            city.forceActiveFocus()
            type("X")
            compare(reports.length, 1)
            sameObject(reports[0], data.report)
        }

        function test_addressTakesOverChangedMembersOnly() {
            const control = make(addressField, { value: { street: "1 Main St", city: "Springfield" } })
            const street = child(control, "streetInput")
            street.forceActiveFocus()
            street.cursorPosition = 1
            type("0")
            compare(control.value.street, "10 Main St")
            compare(street.cursorPosition, 2)
            control.value = { street: "10 Main St", city: "Shelbyville", zip: "12345" }
            compare(street.cursorPosition, 2)
            compare(child(control, "cityInput").text, "Shelbyville")
            compare(child(control, "zipInput").text, "12345")
            // The country member through the country field.
            const country = child(control, "countryInput")
            country.forceActiveFocus()
            type("jap")
            mouseClick(suggestion(country, "JP"))
            sameObject(reports[reports.length - 1], { street: "10 Main St", city: "Shelbyville", zip: "12345", country: "JP" })
            compare(country.text, "Japan")
        }

        function test_tabMovesThroughTheControls() {
            const first = createTemporaryObject(textField, stage, { value: "" })
            const second = createTemporaryObject(yesNoField, stage, { value: "", y: 60 })
            const third = createTemporaryObject(dateField, stage, { value: "", y: 120 })
            waitForRendering(third)
            child(first, "textInput").forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(child(second, "yesButton").activeFocus)
            // The pair is one stop; the arrows move within it.
            keyClick(Qt.Key_Right)
            verify(child(second, "noButton").activeFocus)
            keyClick(Qt.Key_Tab)
            verify(child(third, "dateInput").activeFocus)
            // Back to the segment last focused.
            keyClick(Qt.Key_Backtab)
            verify(child(second, "noButton").activeFocus)
        }

        // A row of chips is one Tab stop, the chosen chip or else the first; the arrows move
        // between its chips (round at the ends) without choosing.
        function test_chipRowIsOneTabStop_data() {
            return [
                { tag: "nothing chosen", value: "", stop: "chip_k0" },
                { tag: "the chosen chip", value: "k2", stop: "chip_k2" },
            ]
        }
        function test_chipRowIsOneTabStop(data) {
            const first = createTemporaryObject(textField, stage, { value: "" })
            const control = make(optionsField, { value: data.value, options: optionList(3), y: 60 })
            const last = createTemporaryObject(textField, stage, { value: "", y: 160 })
            waitForRendering(last)
            child(first, "textInput").forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(child(control, data.stop).activeFocus)
            keyClick(Qt.Key_Right)
            verify(child(control, data.stop === "chip_k2" ? "chip_k0" : "chip_k1").activeFocus)
            keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Left)
            verify(child(control, data.stop === "chip_k2" ? "chip_k1" : "chip_k2").activeFocus)
            compare(reports, [])
            // The row stays one stop wherever the arrows left the focus.
            keyClick(Qt.Key_Tab)
            verify(child(last, "textInput").activeFocus)
            keyClick(Qt.Key_Backtab)
            verify(child(control, data.stop === "chip_k2" ? "chip_k1" : "chip_k2").activeFocus)
            keyClick(Qt.Key_Backtab)
            verify(child(first, "textInput").activeFocus)
            compare(reports, [])
        }
    }
}
