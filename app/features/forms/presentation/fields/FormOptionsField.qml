pragma ComponentBehavior: Bound

import QtQuick
import Tarnwell

// One choice among the options, as buttons (forced, or at most four), a type-ahead list
// (searchable) or a drop-down list (more than four). Reports the chosen key, or null when the
// chosen button is tapped again.
FocusScope {
    id: root

    property var value
    property var options: []
    property bool forceOptionButtons: false
    property bool searchable: false
    property string accessibleName
    readonly property int presentation: FieldLogic.presentation(root.options.length, root.forceOptionButtons,
                                                                root.searchable)

    signal edited(var newValue)

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    Loader {
        id: loader
        width: root.width
        focus: true
        sourceComponent: root.presentation === OptionsPresentation.Dropdown ? dropdown
                       : root.presentation === OptionsPresentation.TypeAhead ? typeAhead : buttons
    }

    Component {
        id: buttons
        ChipGroup {
            objectName: "optionButtons"
            choices: root.options
            selectedKey: FieldLogic.text(root.value)
            accessibleName: root.accessibleName
            onChosen: key => root.edited(key)
        }
    }

    Component {
        id: dropdown
        ChoiceDropdown {
            objectName: "optionDropdown"
            choice: FieldLogic.dropdown(root.options, root.value)
            hint: qsTr("Select an option")
            accessibleName: root.accessibleName
            onChosen: key => root.edited(key)
        }
    }

    Component {
        id: typeAhead
        TypeAheadField {
            id: field
            objectName: "optionSearch"
            accessibleName: root.accessibleName
            suggestions: FieldLogic.matchingOptions(root.options, field.text)
            onChosen: key => root.edited(key)
            // Starts over with the chosen option's title whenever the value changes.
            function restart() {
                field.text = FieldLogic.titleForKey(root.options, root.value)
            }
            Component.onCompleted: restart()
            Connections {
                target: root
                function onValueChanged() {
                    field.restart()
                }
            }
        }
    }
}
