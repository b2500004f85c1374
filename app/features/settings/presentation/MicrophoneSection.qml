pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The input that voice filling listens to, and its level while settings are shown.
ColumnLayout {
    id: root

    required property MicrophoneSettingsState microphone
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    spacing: 8
    Layout.fillWidth: true
    // Lined up with the titles of the rows around it.
    Layout.leftMargin: 56
    Layout.rightMargin: 16
    Layout.bottomMargin: 8

    // Input names come from the desktop: plain text, cut with an ellipsis.
    ComboBox {
        id: deviceBox
        objectName: "microphoneBox"
        Layout.fillWidth: true
        model: root.microphone.devices
        textRole: "name"
        valueRole: "deviceId"
        currentIndex: root.microphone.currentIndex
        activeFocusOnTab: true
        Accessible.role: Accessible.ComboBox
        Accessible.name: qsTr("Microphone")
        Accessible.description: displayText
        onActivated: index => root.microphone.choose(index)
        // An open list torn down with the screen (a sign-out, say) takes Qt 6.4 down with it.
        Component.onDestruction: popup.close()

        contentItem: PlainLabel {
            leftPadding: 16
            rightPadding: deviceBox.indicator ? deviceBox.indicator.width : 0
            text: deviceBox.displayText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 16
            Accessible.ignored: true
        }

        delegate: ItemDelegate {
            id: item
            required property string name
            required property int index
            width: ListView.view ? ListView.view.width : implicitWidth
            highlighted: deviceBox.highlightedIndex === index
            Accessible.name: name
            contentItem: PlainLabel {
                text: item.name
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
    PlainLabel {
        objectName: "microphoneDefaultName"
        visible: deviceBox.currentIndex === 0 && root.microphone.defaultInputName !== ""
        text: qsTr("Now: %1").arg(root.microphone.defaultInputName)
        color: root.theme.subtle
        font.pixelSize: 12
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
    PlainLabel {
        objectName: "microphoneNotice"
        visible: text !== ""
        text: root.microphone.notice
        color: root.theme.strongText
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    RowLayout {
        spacing: 16
        Layout.fillWidth: true

        PlainLabel {
            text: qsTr("Input level")
            color: root.theme.subtle
            font.pixelSize: 12
            Accessible.ignored: true
        }
        ProgressBar {
            objectName: "microphoneLevel"
            from: 0
            to: 1
            value: root.microphone.level
            Layout.fillWidth: true
            Accessible.role: Accessible.ProgressBar
            Accessible.name: qsTr("Input level")
            Behavior on value {
                NumberAnimation { duration: 80 }
            }
        }
    }
    PlainLabel {
        objectName: "microphoneError"
        visible: text !== ""
        // Inputs that cannot be listed say more than a meter that stays silent.
        text: root.microphone.error !== "" ? root.microphone.error : root.microphone.levelError
        color: AppTheme.error
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
