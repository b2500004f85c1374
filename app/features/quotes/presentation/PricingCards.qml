pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The priced options as one card each, for narrow windows.
ColumnLayout {
    id: root
    objectName: "pricingCards"

    required property var options
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)
    signal openSlip(int option)

    spacing: 12

    Repeater {
        model: root.options
        delegate: Rectangle {
            id: card
            required property var modelData
            required property int index
            objectName: "optionCard" + index
            Layout.fillWidth: true
            implicitHeight: body.implicitHeight + 32
            radius: 12
            color: root.theme.surface
            border.color: root.theme.fieldBorder

            ColumnLayout {
                id: body
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    PlainLabel {
                        text: card.modelData.underwriterName
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        color: root.theme.strongText
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    OptionStatusChip {
                        objectName: "optionStatus"
                        label: card.modelData.statusLabel
                        status: card.modelData.status
                    }
                }
                SlipButton {
                    objectName: "slipButton"
                    visible: card.modelData.slipButton !== ""
                    text: card.modelData.slipButton
                    fontSize: 13
                    implicitHeight: 40
                    Layout.fillWidth: true
                    Layout.bottomMargin: 4
                    onClicked: root.openSlip(card.index)
                }
                Repeater {
                    // Options after a missing first limit are not shown at all.
                    model: card.modelData.cells[0].present ? card.modelData.cells : []
                    delegate: ColumnLayout {
                        id: option
                        required property var modelData
                        required property int index
                        visible: option.modelData.present
                        objectName: "optionRow" + (index + 1)
                        Layout.fillWidth: true
                        spacing: 8
                        Rectangle {
                            visible: option.index > 0
                            color: root.theme.divider
                            implicitHeight: 1
                            Layout.fillWidth: true
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            PlainLabel {
                                text: qsTr("Option %1").arg(option.index + 1)
                                color: root.theme.secondaryText
                                font.weight: Font.Medium
                                Layout.preferredWidth: 70
                            }
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                PlainLabel {
                                    text: qsTr("Limit %1").arg(option.modelData.limit || "")
                                    font.pixelSize: 13
                                    color: root.theme.strongText
                                    Layout.fillWidth: true // lets the column push the premium to the right
                                }
                                PlainLabel {
                                    objectName: "deductible"
                                    visible: option.modelData.present === true && option.modelData.deductible !== ""
                                    text: qsTr("Deductible %1").arg(option.modelData.deductible || "")
                                    color: root.theme.secondaryText
                                    font.pixelSize: 12
                                }
                            }
                            PlainLabel {
                                objectName: "premium"
                                text: option.modelData.premium || ""
                                font.pixelSize: 16
                                font.weight: Font.Bold
                                color: option.modelData.priced ? root.theme.premiumText : root.theme.faintText
                            }
                        }
                    }
                }
            }
        }
    }
}
