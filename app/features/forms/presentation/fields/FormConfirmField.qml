import QtQuick
import Tarnwell

// Confirmed or Not Confirmed as chips; "true" and false count as confirmed and not confirmed.
// Tapping the chosen chip again reports nothing.
FocusScope {
    id: root

    property var value
    property string accessibleName

    signal edited(var newValue)

    implicitWidth: chips.implicitWidth
    implicitHeight: chips.implicitHeight

    ChipGroup {
        id: chips
        width: root.width
        choices: [{ key: "confirmed", title: qsTr("Confirmed") }, { key: "notconfirmed", title: qsTr("Not Confirmed") }]
        selectedKey: FieldLogic.confirmation(root.value)
        deselectable: false
        accessibleName: root.accessibleName
        onChosen: key => root.edited(key)
    }
}
