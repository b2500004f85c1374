import QtQuick
import Tarnwell

// A currency from the loaded list, shown as "CODE - Name"; reports the chosen code. A value that
// is not a listed code shows the hint "Select currency". Clearing reports null.
FocusScope {
    id: root

    property var value
    property var currencies: []
    property string accessibleName
    property string questionTitle

    signal edited(var newValue)

    implicitWidth: dropdown.implicitWidth
    implicitHeight: dropdown.implicitHeight

    ChoiceDropdown {
        id: dropdown
        objectName: "currencyDropdown"
        width: root.width
        focus: true
        choice: FieldLogic.currencyChoice(root.currencies, root.value)
        hint: qsTr("Select currency")
        accessibleName: root.accessibleName
        clearable: true
        questionTitle: root.questionTitle
        onChosen: key => root.edited(key)
        onCleared: root.edited(null)
    }
}
