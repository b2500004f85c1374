pragma ComponentBehavior: Bound

import QtQuick
import Tarnwell

// A wrapping row of choice chips, one per choice in order. A click on an unchosen chip reports its
// key; a click on the chosen one reports null when the answer may be removed, else nothing.
Flow {
    id: root

    property var choices: []
    property string selectedKey
    property bool deselectable: true
    property string accessibleName

    signal chosen(var key)

    spacing: 8
    // The chips belong to one question: a screen reader names the group before its choices.
    Accessible.role: Accessible.Grouping
    Accessible.name: root.accessibleName

    Repeater {
        model: root.choices

        ChoiceChip {
            required property var modelData

            objectName: "chip_" + modelData.key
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
