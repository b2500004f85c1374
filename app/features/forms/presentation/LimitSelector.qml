pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The coverage limits the product offers, up to three chosen, and an optional target price.
Item {
    id: root

    required property var limits // [{amount, label, selected}]
    required property bool error
    required property string targetPrice // as stored, "" for none
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)
    readonly property color accent: root.error ? AppTheme.error : root.theme.textColor

    signal toggled(var amount, bool selected)
    signal targetPriceEdited(string text)

    objectName: "limitSelector"
    // A price typed here comes back as the same amount and keeps its text ("1,250." stays);
    // any other stored price replaces it.
    onTargetPriceChanged: {
        if (FieldLogic.targetPriceText(priceField.text) !== root.targetPrice)
            priceField.text = root.targetPrice
    }
    implicitHeight: card.implicitHeight + 16

    Pane {
        id: card
        width: root.width
        padding: 16
        background: Rectangle {
            radius: 12
            color: root.theme.surface
            border.color: root.error ? AppTheme.error : root.theme.fieldBorder
            border.width: root.error ? 2 : 1
        }

        ColumnLayout {
            width: parent.width
            spacing: 8

            RowLayout {
                spacing: 6
                Button {
                    flat: true
                    enabled: false
                    padding: 0
                    icon.source: AppTheme.icon("attach_money")
                    icon.color: root.accent
                    focusPolicy: Qt.NoFocus
                    Accessible.ignored: true
                }
                PlainLabel {
                    objectName: "limitHeading"
                    text: qsTr("Coverage Limits")
                    color: root.accent
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                PlainLabel {
                    text: " *"
                    color: AppTheme.error
                    font.weight: Font.Bold
                }
            }
            PlainLabel {
                objectName: "limitHint"
                text: qsTr("Select up to 3 limit options. Limit 1 is required.")
                color: root.error ? AppTheme.error : root.theme.secondaryText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Flow {
                spacing: 8
                Layout.fillWidth: true
                Accessible.role: Accessible.Grouping
                Accessible.name: qsTr("Coverage Limits")
                Repeater {
                    model: root.limits
                    delegate: ChoiceChip {
                        id: chip
                        required property var modelData
                        objectName: "limitChip_" + modelData.amount
                        text: modelData.label
                        selected: modelData.selected
                        onClicked: root.toggled(chip.modelData.amount, !chip.modelData.selected)
                    }
                }
            }
            PlainLabel {
                text: qsTr("Target Price (Optional)")
                color: root.theme.secondaryText
                font.pixelSize: 12
                Layout.topMargin: 8
            }
            TextField {
                id: priceField
                objectName: "targetPriceField"
                Component.onCompleted: text = root.targetPrice
                placeholderText: "0.00"
                leftPadding: prefix.implicitWidth + 16
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                validator: RegularExpressionValidator { regularExpression: /[\d.,]*/ }
                Accessible.name: qsTr("Target Price (Optional)")
                Layout.fillWidth: true
                onTextEdited: root.targetPriceEdited(text)

                PlainLabel {
                    id: prefix
                    text: "$ "
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    color: root.theme.secondaryText
                }
            }
        }
    }
}
