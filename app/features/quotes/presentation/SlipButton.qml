import QtQuick
import QtQuick.Controls

// The small filled button that opens an option's slip.
Button {
    id: root

    property int fontSize: 11

    Accessible.name: text
    implicitHeight: 32
    topInset: 0
    bottomInset: 0
    font.pixelSize: fontSize
    font.weight: Font.Medium
    font.capitalization: Font.MixedCase
    palette.buttonText: "white"
    contentItem: Label {
        text: root.text
        color: "white"
        font: root.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 6
        color: root.down ? Qt.darker("#17A2B8", 1.15) : "#17A2B8"
    }
}
