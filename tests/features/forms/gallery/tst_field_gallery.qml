import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtTest
import Tarnwell

// Every field control on one page, in the light and the dark theme, drawn on the session's
// display: none may warn while it loads, and each page is saved as field-controls-<theme>.png
// in the working directory for a look.
Item {
    id: stage
    width: 1400
    height: 1300

    Component {
        id: page

        Pane {
            id: pane
            property bool dark: false
            readonly property var theme: AppTheme.of(dark)
            width: 700
            height: stage.height
            Material.theme: dark ? Material.Dark : Material.Light
            background: Rectangle { color: pane.theme.surface }

            readonly property var countries: [{ code: "FR", name: "France", currency: "EUR" }, { code: "JP", name: "Japan", currency: "JPY" }]
            readonly property var fewOptions: [{ key: "a", title: "Owner", description: "" }, { key: "b", title: "Tenant", description: "" },
                { key: "c", title: "Landlord", description: "" }]
            readonly property var manyOptions: [{ key: "1", title: "Retail", description: "" }, { key: "2", title: "Wholesale", description: "" },
                { key: "3", title: "Manufacturing", description: "" }, { key: "4", title: "Services", description: "" },
                { key: "5", title: "A very long option title that has to be cut with an ellipsis somewhere", description: "" }]

            ColumnLayout {
                width: parent.width
                spacing: 10

                component Caption: PlainLabel {
                    color: pane.theme.subtle
                    font.pixelSize: 12
                }

                Caption { text: "Text, number and money" }
                RowLayout {
                    spacing: 8
                    FormTextField { Layout.fillWidth: true; value: "Acme Widgets Ltd" }
                    FormNumberField { Layout.preferredWidth: 140; value: "42" }
                    FormMoneyField { Layout.preferredWidth: 200; value: "1,250,000.50"; currencyCode: "EUR" }
                }
                FormTextArea { Layout.fillWidth: true; value: "Two floors of offices.\nSprinklers throughout." }
                Caption { text: "Date and slider" }
                RowLayout {
                    spacing: 8
                    FormDateField { Layout.preferredWidth: 220; value: "2024-02-29" }
                    FormDateField { Layout.preferredWidth: 220; value: "" }
                    FormSliderField { Layout.fillWidth: true; value: 1500000; min: 0; max: 5000000; increment: 250000; isCurrency: true }
                }
                Caption { text: "Options: buttons, drop-down, type-ahead" }
                FormOptionsField { Layout.fillWidth: true; value: "b"; options: pane.fewOptions }
                RowLayout {
                    spacing: 8
                    FormOptionsField { Layout.fillWidth: true; value: "5"; options: pane.manyOptions }
                    FormOptionsField { Layout.fillWidth: true; value: ""; options: pane.manyOptions }
                    FormOptionsField { Layout.fillWidth: true; value: "2"; options: pane.manyOptions; searchable: true }
                }
                Caption { text: "Multi-select (open), yes/no, not known, n/a, confirm" }
                FormMultiSelectField {
                    Layout.fillWidth: true
                    value: "a||c"
                    options: pane.fewOptions
                    placeholder: "Select options"
                    panelOpen: true
                }
                RowLayout {
                    spacing: 16
                    FormYesNoField { value: true }
                    FormYesNoNotKnownField { Layout.preferredWidth: 260; value: "notknown" }
                    FormYesNoNAField { Layout.preferredWidth: 200; value: "" }
                }
                FormConfirmField { Layout.fillWidth: true; value: "confirmed" }
                Caption { text: "Country, currency, risk" }
                RowLayout {
                    spacing: 8
                    FormCountryField { Layout.fillWidth: true; value: "FR"; countries: pane.countries }
                    FormCurrencyField { Layout.fillWidth: true; value: "EUR"; currencies: [{ code: "EUR", name: "Euro" }] }
                    FormCurrencyField { Layout.fillWidth: true; value: ""; currencies: [{ code: "EUR", name: "Euro" }] }
                }
                FormRiskField {
                    Layout.fillWidth: true
                    value: "low"
                    options: [{ key: "low", title: "Low", description: "Offices and shops" }, { key: "high", title: "High", description: "" }]
                }
                Caption { text: "Address" }
                FormAddressField {
                    Layout.fillWidth: true
                    value: ({ street: "1 Rue de Rivoli", city: "Paris", zip: 75001, country: "FR" })
                    countries: pane.countries
                }
            }
        }
    }

    TestCase {
        name: "FieldGallery"
        when: windowShown

        function test_everyControlInBothThemes_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_everyControlInBothThemes(data) {
            failOnWarning(/.+/)
            const shown = createTemporaryObject(page, stage, { dark: data.dark, x: data.dark ? 700 : 0 })
            verify(shown)
            waitForRendering(shown)
            wait(300)
            grabImage(shown).save("field-controls-" + data.tag + ".png")
        }
    }
}
