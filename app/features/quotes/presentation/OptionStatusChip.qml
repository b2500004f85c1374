import QtQuick
import QtQuick.Controls.Material
import Tarnwell

// An underwriter option's status: a solid box in the status's fill with the label in white.
Rectangle {
    id: root

    property string label
    // An OptionStatus value.
    property int status: OptionStatus.Unknown
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    implicitWidth: text.implicitWidth + 16
    implicitHeight: 24
    radius: 4
    color: AppTheme.optionStatusColor(theme, status)
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    PlainLabel {
        id: text
        objectName: "chipLabel"
        anchors.centerIn: parent
        text: root.label
        color: root.theme.onFill
        font.pixelSize: 12
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
    }
}
