import QtQuick
import Tarnwell

// An amount as typed (digits, points and commas) after the currency's sign; it is neither
// formatted nor checked here.
FocusScope {
    id: root

    property var value: ""
    property string accessibleName
    property string currencyCode: "USD"

    signal edited(var newValue)

    implicitWidth: input.implicitWidth
    implicitHeight: input.implicitHeight

    OutlinedTextInput {
        id: input
        objectName: "moneyInput"
        width: root.width
        value: root.value
        accessibleName: root.accessibleName
        filter: OutlinedTextInput.Filter.Money
        prefix: FieldLogic.currencySymbol(root.currencyCode)
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        onEdited: newValue => root.edited(newValue)
    }
}
