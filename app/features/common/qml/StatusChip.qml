import QtQuick
import QtQuick.Controls.Material
import Tarnwell

// A quote's status as a tinted pill: its colour at 10 % under the label, outlined at 50 %.
Rectangle {
    id: root

    property string label
    // A QuoteStatus value.
    property int status: QuoteStatus.Unknown
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)
    readonly property color chipColor: AppTheme.quoteStatusColor(theme, status)

    implicitWidth: text.implicitWidth + 20
    implicitHeight: 24
    radius: 12
    color: Qt.rgba(chipColor.r, chipColor.g, chipColor.b, 0.1)
    border.color: Qt.rgba(chipColor.r, chipColor.g, chipColor.b, 0.5)
    border.width: 1
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    PlainLabel {
        id: text
        anchors.centerIn: parent
        text: root.label
        color: root.chipColor
        font.pixelSize: 12
        font.weight: Font.Medium
    }
}
