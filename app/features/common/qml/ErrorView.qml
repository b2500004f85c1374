import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// A failure in place of a screen's content: icon, the failure's text and a way to try again.
ColumnLayout {
    id: root

    property string heading
    property string text
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)
    property color textColor: theme.secondaryText
    property bool filledRetry: false

    signal retry()

    spacing: 12

    IconImage {
        source: AppTheme.icon("error")
        sourceSize.width: 48
        sourceSize.height: 48
        color: AppTheme.error
        Layout.alignment: Qt.AlignHCenter
    }
    PlainLabel {
        visible: root.heading !== ""
        text: root.heading
        font.pixelSize: 18
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
        Layout.alignment: Qt.AlignHCenter
    }
    PlainLabel {
        objectName: "errorText"
        text: root.text
        color: root.textColor
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        Layout.maximumWidth: 480
        Layout.alignment: Qt.AlignHCenter
    }
    Button {
        objectName: "retryButton"
        text: qsTr("Retry")
        Accessible.name: text
        highlighted: root.filledRetry
        icon.source: root.filledRetry ? AppTheme.icon("refresh") : ""
        Layout.alignment: Qt.AlignHCenter
        onClicked: root.retry()
    }
}
