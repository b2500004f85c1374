import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// Listen and Get Quote, side by side under the form.
Pane {
    id: root

    required property QuoteFormScreenState form
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)
    // 0..1 over 900 ms while an extraction call is in flight.
    property real pulse

    padding: 12
    background: Rectangle {
        color: root.theme.surface
        Rectangle {
            width: parent.width
            height: 1
            color: root.theme.divider
        }
    }

    SequentialAnimation on pulse {
        running: root.form.llmWaiting
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 900 }
        NumberAnimation { from: 1; to: 0; duration: 900 }
    }

    RowLayout {
        width: parent.width
        spacing: 12

        Button {
            objectName: "listenButton"
            text: root.form.isListening ? qsTr("Stop") : qsTr("Listen")
            icon.source: root.form.llmWaiting ? "" : AppTheme.icon(root.form.isListening ? "stop" : "mic")
            enabled: !root.form.isSubmitting
            highlighted: root.form.llmWaiting
            // Red while the microphone is open, so nobody forgets it is; orange pulses while a call runs.
            Material.background: root.form.llmWaiting ? Qt.tint(root.theme.listenPulseLow,
                                                                Qt.rgba(root.theme.listenPulseHigh.r,
                                                                        root.theme.listenPulseHigh.g,
                                                                        root.theme.listenPulseHigh.b, root.pulse))
                                                      : root.form.isListening ? AppTheme.error : undefined
            Material.foreground: root.form.llmWaiting || root.form.isListening ? root.theme.onFill : undefined
            Accessible.name: text
            Accessible.description: qsTr("Fill the form by speaking (Ctrl+L)")
            onClicked: root.form.toggleListening()
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            BusyIndicator {
                visible: root.form.llmWaiting
                running: visible
                width: 20
                height: 20
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                Material.accent: root.theme.onFill
            }
        }
        Button {
            objectName: "getQuoteButton"
            text: root.form.isSubmitting ? "" : qsTr("Get Quote")
            enabled: !root.form.isSubmitting
            highlighted: true
            Accessible.name: qsTr("Get Quote")
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            onClicked: root.form.submit()
            BusyIndicator {
                visible: root.form.isSubmitting
                running: visible
                width: 24
                height: 24
                anchors.centerIn: parent
                Material.accent: root.theme.onFill
            }
        }
    }
}
