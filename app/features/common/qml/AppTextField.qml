import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// Outlined text field with a floating label, a leading icon, an optional trailing icon button
// and an error line under it.
ColumnLayout {
    id: root

    property string label
    property string errorText
    property string leadingIcon
    property string trailingIcon
    property string trailingToolTip
    property alias text: field.text
    property alias echoMode: field.echoMode
    property alias inputMethodHints: field.inputMethodHints
    property alias field: field
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)
    readonly property bool floating: field.activeFocus || field.text.length > 0

    signal edited(string text)
    signal accepted()
    signal trailingClicked()

    spacing: 4

    TextField {
        id: field
        objectName: root.objectName + "Input"
        Layout.fillWidth: true
        Accessible.name: root.label
        // Qt Quick gives a password field no accessible name; its description carries the label.
        Accessible.description: root.errorText !== "" ? root.errorText
                                : (echoMode === TextInput.Normal ? "" : root.label)
        leftPadding: root.leadingIcon !== "" ? 48 : 16
        rightPadding: root.trailingIcon !== "" ? 48 : 16
        topPadding: 16
        bottomPadding: 16
        font.pixelSize: 16
        color: root.theme.textColor
        selectByMouse: true
        onTextEdited: root.edited(text)
        onAccepted: root.accepted()

        background: Rectangle {
            implicitHeight: 56
            radius: 8
            color: "transparent"
            border.width: root.errorText !== "" ? 1 : (field.activeFocus ? 2 : 1)
            border.color: root.errorText !== "" ? AppTheme.error
                        : field.activeFocus ? AppTheme.primary : root.theme.fieldBorder
        }

        IconImage {
            visible: root.leadingIcon !== ""
            source: root.leadingIcon !== "" ? AppTheme.icon(root.leadingIcon) : ""
            sourceSize.width: 24
            sourceSize.height: 24
            color: root.theme.subtle
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
        }

        PlainLabel {
            id: floatingLabel
            text: root.label
            x: root.floating ? 12 : field.leftPadding
            y: root.floating ? -height / 2 : (field.height - height) / 2
            leftPadding: root.floating ? 4 : 0
            rightPadding: root.floating ? 4 : 0
            font.pixelSize: root.floating ? 12 : 16
            color: root.errorText !== "" ? AppTheme.error
                 : field.activeFocus ? AppTheme.primary : root.theme.subtle
            background: Rectangle {
                visible: root.floating
                color: root.theme.background
            }
            Behavior on y { NumberAnimation { duration: 120 } }
            Behavior on font.pixelSize { NumberAnimation { duration: 120 } }
        }

        ToolButton {
            id: trailingButton
            objectName: root.objectName + "TrailingButton"
            visible: root.trailingIcon !== ""
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            icon.source: root.trailingIcon !== "" ? AppTheme.icon(root.trailingIcon) : ""
            icon.color: root.theme.subtle
            focusPolicy: Qt.NoFocus
            Accessible.name: root.trailingToolTip
            PlainToolTip {
                visible: trailingButton.hovered
                text: root.trailingToolTip
            }
            onClicked: root.trailingClicked()
        }
    }

    PlainLabel {
        objectName: root.objectName + "Error"
        visible: root.errorText !== ""
        text: root.errorText
        color: AppTheme.error
        font.pixelSize: 12
        leftPadding: 16
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
}
