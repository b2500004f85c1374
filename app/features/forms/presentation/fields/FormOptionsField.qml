import QtQuick
import Tarnwell

// One choice among the options, as buttons (forced, or at most four), a type-ahead list
// (searchable) or a drop-down list (more than four). Reports the chosen key, or null when the
// chosen button is tapped again or the list's choice is cleared.
FocusScope {
    id: root

    property var value
    property var options: []
    property bool forceOptionButtons: false
    property bool searchable: false
    property string accessibleName
    property string questionTitle
    readonly property int presentation: FieldLogic.presentation(root.options.length, root.forceOptionButtons,
                                                                root.searchable)

    signal edited(var newValue)

    implicitHeight: root.presentation === OptionsPresentation.Dropdown ? dropdown.implicitHeight
                  : root.presentation === OptionsPresentation.TypeAhead ? search.implicitHeight
                  : buttons.implicitHeight

    // Only the shown presentation computes its list: the drop-down logs each build.
    ChipGroup {
        id: buttons
        objectName: "optionButtons"
        visible: root.presentation === OptionsPresentation.Buttons
        width: root.width
        focus: visible
        choices: visible ? root.options : []
        selectedKey: FieldLogic.text(root.value)
        accessibleName: root.accessibleName
        onChosen: key => root.edited(key)
    }

    ChoiceDropdown {
        id: dropdown
        objectName: "optionDropdown"
        visible: root.presentation === OptionsPresentation.Dropdown
        width: root.width
        focus: visible
        choice: visible ? FieldLogic.dropdown(root.options, root.value) : ({ items: [], currentIndex: -1 })
        hint: qsTr("Select an option")
        accessibleName: root.accessibleName
        clearable: true
        questionTitle: root.questionTitle
        onChosen: key => root.edited(key)
        onCleared: root.edited(null)
    }

    OptionTypeAhead {
        id: search
        objectName: "optionSearch"
        visible: root.presentation === OptionsPresentation.TypeAhead
        width: root.width
        focus: visible
        value: root.value
        options: visible ? root.options : []
        accessibleName: root.accessibleName
        questionTitle: root.questionTitle
        onEdited: key => root.edited(key)
    }
}
