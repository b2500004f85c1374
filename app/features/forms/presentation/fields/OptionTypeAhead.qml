import QtQuick
import Tarnwell

// The type-ahead presentation of a single choice: the field starts over with the chosen option's
// title whenever the value changes; choosing a suggestion reports its key, clearing reports null.
TypeAheadField {
    id: root

    property var value
    property var options: []

    signal edited(var newValue)

    suggestions: FieldLogic.matchingOptions(root.options, root.text)
    hasValue: FieldLogic.text(root.value) !== ""
    onChosen: key => root.edited(key)
    onCleared: root.edited(null)
    // The title last shown for the value; the options may arrive after the value.
    property string shownTitle

    function showValue() {
        root.shownTitle = FieldLogic.titleForKey(root.options, root.value)
        root.text = root.shownTitle
    }

    Component.onCompleted: root.showValue()
    onValueChanged: root.showValue()
    // Unless the broker has typed meanwhile.
    onOptionsChanged: {
        if (root.text === root.shownTitle)
            root.showValue()
    }
}
