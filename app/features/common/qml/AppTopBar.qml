import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// The screens' top bar: brand colour, centred title, no elevation.
ToolBar {
    id: root

    property string title
    property bool showBack: false
    // Action buttons at the right end.
    property alias actions: actionRow.data
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal backClicked()

    Material.elevation: 0
    Material.foreground: theme.topBarForeground
    height: 56

    background: Rectangle {
        color: root.theme.topBarBackground
        Behavior on color { ColorAnimation { duration: AppTheme.themeAnimationMs } }
    }

    ToolButton {
        objectName: "backButton"
        visible: root.showBack
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        icon.source: AppTheme.icon("arrow_back")
        icon.color: root.theme.topBarForeground
        Accessible.name: qsTr("Back")
        ToolTip.text: qsTr("Back")
        ToolTip.visible: hovered
        onClicked: root.backClicked()
    }

    PlainLabel {
        objectName: "topBarTitle"
        anchors.centerIn: parent
        text: root.title
        color: root.theme.topBarForeground
        font.pixelSize: 20
        font.weight: Font.Medium
        Accessible.role: Accessible.Heading
        Accessible.name: root.title
    }

    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
    }
}
