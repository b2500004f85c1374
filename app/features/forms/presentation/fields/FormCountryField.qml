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

    // The name last shown for the value; the country list may arrive after the value.
    property string shownName

    function showValue() {
        root.shownName = FieldLogic.countryName(root.countries, root.value)
        field.text = root.shownName
    }

    Component.onCompleted: root.showValue()
    onValueChanged: root.showValue()
    // Unless the broker has typed meanwhile.
    onCountriesChanged: {
        if (field.text === root.shownName)
            root.showValue()
    }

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
