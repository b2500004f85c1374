import QtQuick
import QtQuick.Layouts
import Tarnwell

// A postal address: street, city, state, ZIP code and country. An edit reports a copy of the
// value with that one member set. A new value replaces a field's text only where the member
// changed and differs from what the field shows. Members that are not texts show their text
// form (numbers, booleans) or nothing (objects, lists).
ColumnLayout {
    id: root

    property var value
    property var countries: []
    property string accessibleName
    property var previousValue
    readonly property var fields: ({ street: street, city: city, state: stateField, zip: zip })

    signal edited(var newValue)

    function update(member, text) {
        root.edited(FieldLogic.updateAddress(root.value, member, text))
    }

    spacing: 16
    // The five fields carry their own labels; the group carries the question.
    Accessible.role: Accessible.Grouping
    Accessible.name: root.accessibleName

    Component.onCompleted: {
        for (const member in root.fields)
            root.fields[member].text = FieldLogic.addressText(root.value, member)
        root.previousValue = root.value
    }
    onValueChanged: {
        for (const member in root.fields) {
            const next = FieldLogic.addressText(root.value, member)
            const field = root.fields[member]
            if (next !== FieldLogic.addressText(root.previousValue, member) && next !== field.text)
                field.text = next
        }
        root.previousValue = root.value
    }

    AppTextField {
        id: street
        objectName: "street"
        Layout.fillWidth: true
        label: qsTr("Street Address")
        onEdited: text => root.update("street", text)
    }

    RowLayout {
        id: cityRow
        Layout.fillWidth: true
        spacing: 12
        AppTextField {
            id: city
            objectName: "city"
            Layout.preferredWidth: (cityRow.width - cityRow.spacing) * 2 / 3
            label: qsTr("City")
            onEdited: text => root.update("city", text)
        }
        AppTextField {
            id: stateField
            objectName: "state"
            Layout.fillWidth: true
            label: qsTr("State")
            onEdited: text => root.update("state", text)
        }
    }

    RowLayout {
        id: zipRow
        Layout.fillWidth: true
        spacing: 12
        AppTextField {
            id: zip
            objectName: "zip"
            Layout.preferredWidth: (zipRow.width - zipRow.spacing) / 3
            Layout.alignment: Qt.AlignTop
            label: qsTr("ZIP Code")
            onEdited: text => root.update("zip", text)
        }
        FormCountryField {
            objectName: "country"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            value: FieldLogic.addressText(root.value, "country")
            countries: root.countries
            accessibleName: qsTr("Country")
            onEdited: code => root.update("country", code)
        }
    }
}
