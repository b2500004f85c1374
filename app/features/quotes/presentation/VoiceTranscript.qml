pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// What the microphone is hearing now and what the last chunks did to the form, so the broker
// knows what to repeat.
Pane {
    id: root

    required property QuoteFormScreenState form
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    visible: root.form.isListening || root.form.voiceOutcomes.length > 0
    padding: 8
    leftPadding: 16
    rightPadding: 16
    background: Rectangle {
        color: root.theme.background
    }
    Accessible.role: Accessible.StatusBar
    Accessible.name: qsTr("Voice input")

    ColumnLayout {
        width: parent.width
        spacing: 2

        Repeater {
            model: root.form.voiceOutcomes
            delegate: PlainLabel {
                required property string modelData
                objectName: "voiceOutcome"
                text: modelData
                color: root.theme.subtle
                font.pixelSize: 13
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        PlainLabel {
            objectName: "voiceTranscript"
            visible: root.form.isListening
            text: root.form.transcript !== "" ? root.form.transcript : qsTr("Listening\u2026")
            font.italic: root.form.transcript === ""
            color: root.theme.textColor
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideLeft
            Layout.fillWidth: true
        }
    }
}
