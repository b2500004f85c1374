import QtQuick
import Tarnwell

// A country picked by typing part of its name or code. The value may be a code or a name; the
// field shows that country's name and starts over with it whenever the value changes. Choosing
// a suggestion reports the country's code; typing alone reports nothing; clearing reports null.
FocusScope {
    id: root

    property var value
    property var countries: []
    property string accessibleName
    property string questionTitle

    signal edited(var newValue)

    implicitWidth: field.implicitWidth
    implicitHeight: field.implicitHeight

    Component.onCompleted: field.text = FieldLogic.countryName(root.countries, root.value)
    onValueChanged: field.text = FieldLogic.countryName(root.countries, root.value)

    TypeAheadField {
        id: field
        objectName: "countryInput"
        width: root.width
        focus: true
        placeholderText: qsTr("Search country...")
        accessibleName: root.accessibleName
        questionTitle: root.questionTitle
        hasValue: FieldLogic.text(root.value) !== ""
        suggestions: FieldLogic.matchingCountries(root.countries, field.text)
        onChosen: code => root.edited(code)
        onCleared: root.edited(null)
    }
}
