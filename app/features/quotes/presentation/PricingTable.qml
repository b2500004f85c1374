pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The priced options as a table, for wide windows.
Rectangle {
    id: root
    objectName: "pricingTable"

    required property var options
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)
    signal openSlip(int option)

    readonly property real unit: (width - 80 - 32) / 10 // relative widths 2,2,2,2,2 beside the fixed status column

    radius: 12
    color: root.theme.surface
    border.color: root.theme.fieldBorder
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 44
            color: root.theme.tableHeader
            radius: 12
            Rectangle { // the header's lower corners stay square
                id: squareCorners
                anchors.bottom: parent.bottom
                width: parent.width
                height: 12
                color: root.theme.tableHeader
            }
            Row {
                x: 16
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                Repeater {
                    model: [qsTr("Underwriter"), qsTr("Quote Slip"), qsTr("Option 1"), qsTr("Option 2"), qsTr("Option 3"), qsTr("Status")]
                    delegate: PlainLabel {
                        required property string modelData
                        required property int index
                        width: index === 5 ? 80 : root.unit * 2
                        text: modelData
                        color: root.theme.tableHeaderText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        horizontalAlignment: index >= 2 ? Text.AlignHCenter : Text.AlignLeft
                    }
                }
            }
        }

        Repeater {
            model: root.options
            delegate: ColumnLayout {
                id: optionRow
                required property var modelData
                required property int index
                objectName: "tableRow" + index
                Layout.fillWidth: true
                spacing: 0

                Rectangle {
                    visible: optionRow.index > 0
                    color: root.theme.divider
                    implicitHeight: 1
                    Layout.fillWidth: true
                }
                Row {
                    Layout.leftMargin: 16
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    PlainLabel {
                        width: root.unit * 2
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        objectName: "underwriterName"
                        text: optionRow.modelData.underwriterName
                        font.weight: Font.Medium
                        color: root.theme.strongText
                        wrapMode: Text.Wrap
                    }
                    Item {
                        width: root.unit * 2
                        height: 32
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        SlipButton {
                            objectName: "slipButton"
                            visible: optionRow.modelData.slipButton !== ""
                            text: optionRow.modelData.slipButton
                            width: Math.min(parent.width - 8, implicitWidth)
                            onClicked: root.openSlip(optionRow.index)
                        }
                    }
                    Repeater {
                        model: optionRow.modelData.cells
                        delegate: Column {
                            id: cell
                            required property var modelData
                            required property int index
                            objectName: "cell" + (index + 1)
                            width: root.unit * 2
                            height: Math.max(implicitHeight, 1) // the row skips items without a height
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            spacing: 2
                            PlainLabel {
                                visible: cell.modelData.present
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: qsTr("Limit - %1").arg(cell.modelData.limit || "")
                                color: root.theme.secondaryText
                                font.pixelSize: 12
                            }
                            PlainLabel {
                                objectName: "premium"
                                visible: cell.modelData.present
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: cell.modelData.premium || ""
                                color: cell.modelData.priced ? root.theme.amountText : root.theme.faintText
                                font.pixelSize: cell.modelData.priced ? 14 : 12
                                font.weight: Font.Bold
                            }
                            PlainLabel {
                                objectName: "deductible"
                                visible: cell.modelData.present === true && cell.modelData.deductible !== ""
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: qsTr("Deductible  %1").arg(cell.modelData.deductible || "")
                                color: root.theme.secondaryText
                                font.pixelSize: 11
                            }
                        }
                    }
                    Item {
                        width: 80
                        height: chip.height
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        OptionStatusChip {
                            id: chip
                            objectName: "optionStatus"
                            anchors.horizontalCenter: parent.horizontalCenter
                            label: optionRow.modelData.statusLabel
                            status: optionRow.modelData.status
                        }
                    }
                }
            }
        }
    }
}
