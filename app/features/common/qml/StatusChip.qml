import QtQuick
import QtQuick.Controls

// A status as a small pill in its own colour.
Rectangle {
    id: root

    property string label
    property color chipColor: "#9E9E9E"

    implicitWidth: text.implicitWidth + 20
    implicitHeight: 24
    radius: height / 2
    color: Qt.rgba(chipColor.r, chipColor.g, chipColor.b, 0.15)
    border.color: Qt.rgba(chipColor.r, chipColor.g, chipColor.b, 0.5)
    border.width: 1
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Label {
        id: text
        anchors.centerIn: parent
        text: root.label
        color: root.chipColor
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
}
