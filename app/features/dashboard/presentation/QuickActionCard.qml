import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// A large button of the dashboard's quick actions.
ItemDelegate {
    id: root

    property string iconName
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    Accessible.name: text
    padding: 16
    implicitHeight: 96

    background: Rectangle {
        radius: 12
        color: root.down ? Qt.darker(root.theme.surface, 1.05) : root.theme.surface
        border.color: root.theme.fieldBorder
    }

    contentItem: ColumnLayout {
        spacing: 8
        IconImage {
            source: AppTheme.icon(root.iconName)
            sourceSize.width: 32
            sourceSize.height: 32
            color: AppTheme.primary
            Layout.alignment: Qt.AlignHCenter
        }
        PlainLabel {
            text: root.text
            font.pixelSize: 14
            font.weight: Font.Medium
            color: root.theme.textColor
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
