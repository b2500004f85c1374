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
    Component.onCompleted: root.text = FieldLogic.titleForKey(root.options, root.value)
    onValueChanged: root.text = FieldLogic.titleForKey(root.options, root.value)
}
