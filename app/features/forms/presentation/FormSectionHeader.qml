import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The top of a section's card: its title, the subtitle when there is one, and a divider.
CardSlice {
    id: root

    required property string title
    required property string subtitle

    edge: CardSlice.Top
    implicitHeight: column.implicitHeight + 16

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 4

        PlainLabel {
            objectName: "sectionTitle"
            text: root.title
            font.pixelSize: 18
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: root.title
            Layout.fillWidth: true
        }
        PlainLabel {
            visible: root.subtitle !== ""
            text: root.subtitle
            color: root.theme.secondaryText
            font.pixelSize: 13
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Rectangle {
            color: root.theme.divider
            implicitHeight: 1
            Layout.fillWidth: true
            Layout.topMargin: 8
        }
    }
}
