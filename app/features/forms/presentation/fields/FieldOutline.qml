import QtQuick
import QtQuick.Controls.Material
import Tarnwell

// The outline every questionnaire control is drawn in: thicker and in the brand colour with focus.
Rectangle {
    id: root

    property bool focused: false
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    implicitHeight: 48
    radius: 8
    color: "transparent"
    border.width: focused ? 2 : 1
    border.color: focused ? AppTheme.primary : theme.fieldBorder
}
