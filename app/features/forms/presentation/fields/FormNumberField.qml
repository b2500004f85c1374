import QtQuick
import Tarnwell

// Decimal digits only (no sign, separators or point): pasted "1,000" keeps "1000".
FocusScope {
    id: root

    property var value: ""
    property string accessibleName

    signal edited(var newValue)

    implicitWidth: input.implicitWidth
    implicitHeight: input.implicitHeight

    OutlinedTextInput {
        id: input
        objectName: "numberInput"
        width: root.width
        value: root.value
        accessibleName: root.accessibleName
        filter: OutlinedTextInput.Filter.Digits
        inputMethodHints: Qt.ImhDigitsOnly
        onEdited: newValue => root.edited(newValue)
    }
}
