import QtQuick
import Tarnwell

// Free text on one line; every edit reports the whole text.
FocusScope {
    id: root

    property var value: ""
    property string accessibleName

    signal edited(var newValue)

    implicitWidth: input.implicitWidth
    implicitHeight: input.implicitHeight

    OutlinedTextInput {
        id: input
        objectName: "textInput"
        width: root.width
        value: root.value
        accessibleName: root.accessibleName
        onEdited: newValue => root.edited(newValue)
    }
}
