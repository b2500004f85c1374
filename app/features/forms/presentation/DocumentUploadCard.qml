import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// Supporting documents: the broker is told that uploading is not offered yet.
Item {
    id: root

    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal uploadRequested()

    implicitHeight: card.implicitHeight + 16

    Pane {
        id: card
        width: root.width
        padding: 16
        background: Rectangle {
            radius: 12
            color: root.theme.surface
            border.color: root.theme.fieldBorder
        }

        RowLayout {
            width: parent.width
            spacing: 12

            Button {
                flat: true
                enabled: false
                icon.source: AppTheme.icon("attach_file")
                icon.color: root.theme.secondaryText
                padding: 0
                focusPolicy: Qt.NoFocus
                Accessible.ignored: true
                Layout.alignment: Qt.AlignTop
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                PlainLabel {
                    text: qsTr("Supporting Documents")
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                PlainLabel {
                    text: qsTr("Upload loss runs, financial statements, or other supporting documents.")
                    color: root.theme.secondaryText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "uploadDocumentButton"
                    text: qsTr("Upload Document")
                    icon.source: AppTheme.icon("upload")
                    flat: false
                    highlighted: false
                    Material.background: "transparent"
                    Accessible.name: text
                    Layout.topMargin: 8
                    onClicked: root.uploadRequested()
                }
            }
        }
    }
}
