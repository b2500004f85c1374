pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// Yes or No as two joined segments. "yes", "true" or true select Yes; "no", "false" or false
// select No. Choosing reports "yes" or "no"; the chosen segment reports nothing again. The pair is
// one Tab stop (the chosen segment, else Yes); the arrow keys move between them.
FocusScope {
    id: root

    property var value
    property string accessibleName
    readonly property string selected: FieldLogic.yesNo(root.value)
    // The segment Tab reaches: the one last focused, else the chosen one, else Yes.
    property int tabIndex: root.selected === "no" ? 1 : 0

    onSelectedChanged: root.tabIndex = root.selected === "no" ? 1 : 0
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal edited(var newValue)

    implicitWidth: segments.implicitWidth
    implicitHeight: segments.implicitHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: root.accessibleName

    RowLayout {
        id: segments
        spacing: -1

        Repeater {
            id: pair
            model: [{ key: "yes", title: qsTr("Yes") }, { key: "no", title: qsTr("No") }]

            AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool chosen: root.selected === modelData.key

                objectName: modelData.key + "Button"
                focus: index === 0
                activeFocusOnTab: index === root.tabIndex || activeFocus
                onActiveFocusChanged: if (activeFocus) root.tabIndex = index
                focusPolicy: Qt.StrongFocus
                implicitWidth: 96
                implicitHeight: 40
                text: modelData.title
                Accessible.role: Accessible.RadioButton
                Accessible.name: text
                Accessible.description: root.accessibleName
                Accessible.checkable: true
                Accessible.checked: chosen
                Keys.onReturnPressed: segment.clicked()
                Keys.onEnterPressed: segment.clicked()
                Keys.onLeftPressed: pair.itemAt(1 - index).forceActiveFocus(Qt.TabFocusReason)
                Keys.onRightPressed: pair.itemAt(1 - index).forceActiveFocus(Qt.TabFocusReason)
                onClicked: if (!chosen) root.edited(modelData.key)

                contentItem: PlainLabel {
                    text: segment.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.weight: segment.chosen ? Font.DemiBold : Font.Normal
                    color: segment.chosen ? root.theme.choiceSelectedText : root.theme.textColor
                }
                background: Rectangle {
                    // Outer corners round, the joint square.
                    radius: 20
                    color: segment.chosen ? root.theme.choiceSelectedFill
                                          : segment.hovered ? root.theme.divider : "transparent"
                    border.width: segment.visualFocus ? 2 : 1
                    border.color: segment.visualFocus ? AppTheme.primary : root.theme.fieldBorder
                    Rectangle {
                        width: parent.radius
                        x: segment.index === 0 ? parent.width - width : 0
                        y: parent.border.width
                        height: parent.height - 2 * parent.border.width
                        color: parent.color
                    }
                    Rectangle {
                        x: segment.index === 0 ? parent.width - 1 : 0
                        width: 1
                        height: parent.height
                        color: parent.border.color
                    }
                }
            }
        }
    }
}
