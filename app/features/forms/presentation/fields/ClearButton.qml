import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// Removes a question's answer. Shown only while there is one; a screen reader hears which
// question it clears.
ToolButton {
    id: root

    property string questionTitle
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    objectName: "clearButton"
    icon.source: AppTheme.icon("close")
    icon.color: root.theme.subtle
    icon.width: 18
    icon.height: 18
    padding: 4
    implicitWidth: 32
    implicitHeight: 32
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Clear %1").arg(root.questionTitle)
    ToolTip.visible: root.hovered
    ToolTip.text: qsTr("Clear")
    ToolTip.delay: 500
}
