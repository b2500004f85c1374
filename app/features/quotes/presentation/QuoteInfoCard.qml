pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The quote's information: its status and one label/value row per fact.
Pane {
    id: root
    objectName: "quoteInfo"

    required property QuoteDetailScreenState detail
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    padding: 16
    background: Rectangle {
        radius: 12
        color: root.theme.surface
        border.color: root.theme.fieldBorder
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            PlainLabel {
                text: qsTr("Quote Information")
                font.pixelSize: 16
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
                Layout.fillWidth: true
            }
            StatusChip {
                objectName: "quoteStatus"
                label: root.detail.statusLabel
                status: root.detail.status
            }
        }
        Rectangle {
            color: root.theme.fieldBorder
            implicitHeight: 1
            Layout.fillWidth: true
        }
        Repeater {
            model: root.detail.infoRows
            delegate: RowLayout {
                id: info
                required property var modelData
                objectName: "info_" + info.modelData.label
                Layout.fillWidth: true
                spacing: 16
                PlainLabel {
                    text: info.modelData.label
                    color: root.theme.subtle
                }
                PlainLabel {
                    objectName: "value"
                    text: info.modelData.value
                    font.weight: Font.Medium
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
    }
}
