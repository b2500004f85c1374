import QtQuick
import Tarnwell

// Yes, No or Not Known as chips, chosen when the value is exactly "yes", "no" or "notknown".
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
        choices: [{ key: "yes", title: qsTr("Yes") }, { key: "no", title: qsTr("No") },
            { key: "notknown", title: qsTr("Not Known") }]
        selectedKey: FieldLogic.text(root.value)
        deselectable: false
        accessibleName: root.accessibleName
        onChosen: key => root.edited(key)
    }
}
