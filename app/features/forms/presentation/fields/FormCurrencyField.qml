import QtQuick
import Tarnwell

// A currency from the loaded list, shown as "CODE - Name"; reports the chosen code. A value that
// is not a listed code shows the hint "Select currency".
FocusScope {
    id: root

    property var value
    property var currencies: []
    property string accessibleName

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
        onChosen: key => root.edited(key)
    }
}
