import QtQuick
import QtQuick.Controls

// A transient message at the bottom of a screen.
Popup {
    id: root

    property string message

    function show(message, milliseconds) {
        root.message = message
        timer.interval = milliseconds
        open()
        timer.restart()
    }

    x: (parent.width - width) / 2
    y: parent.height - height - 24
    width: Math.min(parent.width - 32, 560)
    padding: 14
    closePolicy: Popup.NoAutoClose
    background: Rectangle {
        radius: 6
        color: "#323232"
    }

    contentItem: Label {
        objectName: "snackbarText"
        text: root.message
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.message
        color: "white"
        wrapMode: Text.Wrap
    }

    Timer {
        id: timer
        onTriggered: root.close()
    }
}
