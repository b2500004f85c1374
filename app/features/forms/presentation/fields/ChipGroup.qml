pragma ComponentBehavior: Bound

import QtQuick
import Tarnwell

// A wrapping row of choice chips, one per choice in order. A click on an unchosen chip reports its
// key; a click on the chosen one reports null when the answer may be removed, else nothing. The
// row is one Tab stop (the chip last moved to, else the chosen one, else the first); the arrow
// keys move between its chips.
Flow {
    id: root

    property var choices: []
    property string selectedKey
    property bool deselectable: true
    property string accessibleName

    // The chip the arrows moved to; -1 once the choice changes.
    property int movedTo: -1
    // The chip that Tab reaches.
    readonly property int tabIndex: {
        if (root.movedTo >= 0)
            return root.movedTo
        for (let i = 0; i < root.choices.length; ++i) {
            if (String(root.choices[i].key) === root.selectedKey)
                return i
        }
        return 0
    }

    onSelectedKeyChanged: root.movedTo = -1

    signal chosen(var key)

    function focusChip(index) {
        const chip = chips.itemAt((index + chips.count) % chips.count)
        if (chip)
            chip.forceActiveFocus(Qt.TabFocusReason)
    }

    spacing: 8
    // The chips belong to one question: a screen reader names the group before its choices.
    Accessible.role: Accessible.Grouping
    Accessible.name: root.accessibleName

    Repeater {
        id: chips
        model: root.choices

        ChoiceChip {
            required property var modelData
            required property int index

            objectName: "chip_" + modelData.key
            // A focused chip stays a stop: the toolkit cannot take that from the focused item.
            activeFocusOnTab: index === root.tabIndex || activeFocus
            onActiveFocusChanged: if (activeFocus) root.movedTo = index
            Keys.onLeftPressed: root.focusChip(index - 1)
            Keys.onRightPressed: root.focusChip(index + 1)
            Keys.onUpPressed: root.focusChip(index - 1)
            Keys.onDownPressed: root.focusChip(index + 1)
            text: modelData.title
            selected: root.selectedKey === String(modelData.key)
            Accessible.description: root.accessibleName
            onClicked: {
                if (!selected)
                    root.chosen(modelData.key)
                else if (root.deselectable)
                    root.chosen(null)
            }
        }
    }
}
