import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tarnwell

// One settings row: icon (or avatar), title, subtitle, and a chevron or a trailing control.
ItemDelegate {
    id: root

    property string iconName
    property string title
    property string subtitle
    property bool chevron: false
    property bool avatar: false
    property bool smallSubtitle: false
    property color tint: theme.textColor
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)
    property Component trailingComponent

    Layout.fillWidth: true
    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    Accessible.name: title
    Accessible.description: subtitle

    contentItem: RowLayout {
        spacing: 16

        Rectangle {
            visible: root.avatar
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: root.theme.avatarTint
            IconImage {
                anchors.centerIn: parent
                source: AppTheme.icon(root.iconName)
                sourceSize.width: 24
                sourceSize.height: 24
                color: AppTheme.primary
            }
        }
        IconImage {
            visible: !root.avatar && root.iconName !== ""
            source: root.iconName !== "" ? AppTheme.icon(root.iconName) : ""
            sourceSize.width: 24
            sourceSize.height: 24
            color: root.tint === root.theme.textColor ? root.theme.subtle : root.tint
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            PlainLabel {
                text: root.title
                color: root.tint
                font.pixelSize: 16
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            PlainLabel {
                visible: root.subtitle !== ""
                text: root.subtitle
                color: root.theme.subtle
                font.pixelSize: root.smallSubtitle ? 12 : 14
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
        Loader {
            active: root.trailingComponent !== null
            visible: active
            sourceComponent: root.trailingComponent
        }
        IconImage {
            visible: root.chevron
            source: AppTheme.icon("chevron_right")
            sourceSize.width: 24
            sourceSize.height: 24
            color: root.theme.subtle
        }
    }
}
