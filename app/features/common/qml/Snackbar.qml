import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// A transient message at the bottom of a screen.
Popup {
    id: root

    property string message
    property bool error: false
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    function show(message, milliseconds, error) {
        root.message = message
        root.error = error === true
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
        color: root.error ? AppTheme.error : root.theme.snackbarBackground
    }

    contentItem: PlainLabel {
        objectName: "snackbarText"
        text: root.message
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.message
        color: root.error ? root.theme.onFill : root.theme.snackbarText
        wrapMode: Text.Wrap
    }

    Timer {
        id: timer
        onTriggered: root.close()
    }
}
