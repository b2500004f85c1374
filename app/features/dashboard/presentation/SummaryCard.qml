import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// One status counter of the dashboard: icon, label, count, and a way to the quote list.
ItemDelegate {
    id: root

    property string label
    property int count
    property string countLine
    property color accent
    property string iconName
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    Accessible.name: qsTr("%1, %2").arg(label).arg(countLine)
    padding: 16
    implicitHeight: 80

    background: Rectangle {
        radius: 12
        color: root.down ? Qt.darker(root.theme.surface, 1.05) : root.theme.surface
        border.color: root.theme.fieldBorder
    }

    contentItem: RowLayout {
        spacing: 16
        Rectangle {
            implicitWidth: 52
            implicitHeight: 52
            radius: 10
            color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.1)
            IconImage {
                anchors.centerIn: parent
                source: AppTheme.icon(root.iconName)
                sourceSize.width: 32
                sourceSize.height: 32
                color: root.accent
            }
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            PlainLabel {
                text: root.label
                Layout.fillWidth: true // lets the column take the free width
                color: root.theme.subtle
                font.pixelSize: 14
            }
            PlainLabel {
                objectName: "count"
                text: root.countLine
                color: root.theme.textColor
                font.pixelSize: 20
                font.weight: Font.Bold
                Layout.fillWidth: true // lets the column take the free width
            }
        }
        IconImage {
            source: AppTheme.icon("chevron_right")
            sourceSize.width: 24
            sourceSize.height: 24
            color: root.theme.subtle
        }
    }
}
