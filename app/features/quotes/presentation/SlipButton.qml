import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// The small filled button that opens an option's slip.
Button {
    id: root

    property int fontSize: 11
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    Accessible.name: text
    implicitHeight: 32
    topInset: 0
    bottomInset: 0
    font.pixelSize: fontSize
    font.weight: Font.Medium
    font.capitalization: Font.MixedCase
    palette.buttonText: theme.onFill
    contentItem: PlainLabel {
        text: root.text
        color: root.theme.onFill
        font: root.font
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 6
        color: root.down ? Qt.darker(root.theme.slipButton, 1.15) : root.theme.slipButton
    }
}
