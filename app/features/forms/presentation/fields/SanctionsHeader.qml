import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tarnwell

// The band over the possible sanctions matches: the warning and the button that closes the panel.
Rectangle {
    id: root

    required property var theme

    signal closeClicked()

    implicitHeight: band.implicitHeight + 8
    radius: 7
    color: root.theme.sanctionsBand

    // Square lower corners where the band meets the list.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.radius
        color: root.theme.sanctionsBand
    }

    RowLayout {
        id: band
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 8

        IconImage {
            source: AppTheme.icon("warning")
            sourceSize.width: 20
            sourceSize.height: 20
            color: root.theme.sanctionsIcon
        }

        PlainLabel {
            objectName: "sanctionsWarning"
            Layout.fillWidth: true
            text: qsTr("Potential sanctions matches found. Please review:")
            color: root.theme.sanctionsText
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }

        ToolButton {
            objectName: "sanctionsCloseButton"
            icon.source: AppTheme.icon("close")
            icon.color: root.theme.sanctionsText
            icon.width: 20
            icon.height: 20
            Accessible.name: qsTr("Close")
            ToolTip.text: qsTr("Close")
            ToolTip.visible: hovered
            onClicked: root.closeClicked()
        }
    }
}
