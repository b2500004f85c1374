import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// A choice chip: its text comes from the service, so it is drawn as plain text. The owner decides
// what a click reports; the chip only shows whether it is the chosen one.
AbstractButton {
    id: root

    property bool selected: false
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    // Checkable so a screen reader hears whether it is chosen; the owner's answer decides, never
    // the click itself.
    checkable: true
    checked: root.selected
    onToggled: root.checked = Qt.binding(() => root.selected)
    activeFocusOnTab: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    contentItem: PlainLabel {
        text: root.text
        font.pixelSize: 14
        font.weight: root.selected ? Font.DemiBold : Font.Normal
        color: root.selected ? root.theme.choiceSelectedText : root.theme.textColor
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitHeight: 36
        radius: 8
        color: root.selected ? root.theme.choiceSelectedFill
                             : root.hovered ? root.theme.divider : "transparent"
        border.width: root.visualFocus ? 2 : 1
        border.color: root.selected || root.visualFocus ? AppTheme.primary : root.theme.fieldBorder
    }
}
