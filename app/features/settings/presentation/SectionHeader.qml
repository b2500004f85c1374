import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// A section title in capitals, small, grey and semi-bold.
PlainLabel {
    id: root

    property string title
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    text: title.toUpperCase()
    color: root.theme.subtle
    font.pixelSize: 11
    font.weight: Font.DemiBold
    font.letterSpacing: 1.2
    topPadding: 16
    bottomPadding: 8
    leftPadding: 16
    Layout.fillWidth: true
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
