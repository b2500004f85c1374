import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// What the broker may do with the quote in its status.
ColumnLayout {
    id: root

    required property QuoteDetailScreenState detail
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    spacing: 8

    Rectangle {
        objectName: "boundCard"
        visible: root.detail.actions === QuoteActionSet.Bound
        color: root.theme.boundFill
        radius: 12
        implicitHeight: 56
        Layout.fillWidth: true
        RowLayout {
            anchors.centerIn: parent
            spacing: 8
            IconImage {
                source: AppTheme.icon("check_circle")
                sourceSize.width: 24
                sourceSize.height: 24
                color: root.theme.boundText
            }
            PlainLabel {
                text: qsTr("This quote has been bound")
                color: root.theme.boundText
                font.weight: Font.Medium
            }
        }
    }

    Button {
        objectName: "proceedToBindButton"
        visible: root.detail.actions === QuoteActionSet.Bind
        enabled: !root.detail.binding
        text: qsTr("Proceed to Bind")
        Accessible.name: text
        highlighted: true
        icon.source: root.detail.binding ? "" : AppTheme.icon("check_circle")
        implicitHeight: 52
        Layout.fillWidth: true
        onClicked: root.detail.proceedToBind()
        BusyIndicator {
            objectName: "bindSpinner"
            visible: root.detail.binding
            running: visible
            width: 20
            height: 20
            padding: 0
            Material.accent: root.theme.onFill
            anchors.verticalCenter: parent.verticalCenter
            x: parent.width / 2 - parent.contentItem.implicitWidth / 2 - 28
        }
    }

    Button {
        objectName: "editQuoteButton"
        visible: root.detail.actions === QuoteActionSet.Edit || root.detail.actions === QuoteActionSet.EditDuplicate
        text: qsTr("Edit Quote")
        Accessible.name: text
        flat: true
        icon.source: AppTheme.icon("edit")
        implicitHeight: 52
        Layout.fillWidth: true
        background: Rectangle {
            radius: 6
            color: "transparent"
            border.color: AppTheme.primary
        }
        onClicked: root.detail.editQuote()
    }

    Button {
        objectName: "duplicateQuoteButton"
        visible: root.detail.actions === QuoteActionSet.EditDuplicate
        text: qsTr("Duplicate Quote")
        Accessible.name: text
        flat: true
        icon.source: AppTheme.icon("content_copy")
        implicitHeight: 52
        Layout.fillWidth: true
        background: Rectangle {
            radius: 6
            color: "transparent"
            border.color: AppTheme.primary
        }
        onClicked: root.detail.duplicateQuote()
    }
}
