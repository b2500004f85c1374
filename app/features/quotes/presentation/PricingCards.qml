pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// The priced options as one card each, for narrow windows.
ColumnLayout {
    id: root
    objectName: "pricingCards"

    required property var options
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
            color: "white"
            border.color: "#E0E0E0"

            ColumnLayout {
                id: body
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        text: card.modelData.underwriterName
                        font.pixelSize: 16
                        font.weight: Font.Bold
                        color: "#212121"
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    StatusChip {
                        objectName: "optionStatus"
                        label: card.modelData.statusLabel
                        chipColor: card.modelData.statusColor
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
                            color: "#EEEEEE"
                            implicitHeight: 1
                            Layout.fillWidth: true
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Label {
                                text: qsTr("Option ") + (option.index + 1)
                                color: "#757575"
                                font.weight: Font.Medium
                                Layout.preferredWidth: 70
                            }
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true
                                Label {
                                    text: qsTr("Limit ") + (option.modelData.limit || "")
                                    font.pixelSize: 13
                                    color: "#212121"
                                    Layout.fillWidth: true // lets the column push the premium to the right
                                }
                                Label {
                                    objectName: "deductible"
                                    visible: option.modelData.present === true && option.modelData.deductible !== ""
                                    text: qsTr("Deductible ") + (option.modelData.deductible || "")
                                    color: "#757575"
                                    font.pixelSize: 12
                                }
                            }
                            Label {
                                objectName: "premium"
                                text: option.modelData.premium || ""
                                font.pixelSize: 16
                                font.weight: Font.Bold
                                color: option.modelData.priced ? "#388E3C" : "#9E9E9E"
                            }
                        }
                    }
                }
            }
        }
    }
}
