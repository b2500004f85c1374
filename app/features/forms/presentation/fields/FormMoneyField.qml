import QtQuick
import Tarnwell

// An amount after the currency's sign, its thousands grouped as the broker types ("1,250,000").
// Edits report the amount without the grouping ("1250000"); text that cannot be an amount, such as
// two points, is refused at the field.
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
