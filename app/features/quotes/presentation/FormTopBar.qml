import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// The quote form's title bar: undo and redo, documents, demo answers and Save Draft.
AppTopBar {
    id: root

    required property QuoteFormScreenState form

    title: root.form.title
    showBack: true
    actions: [
        ToolButton {
            objectName: "undoAction"
            enabled: root.form.canUndo
            icon.source: AppTheme.icon("undo")
            icon.color: root.theme.topBarForeground
            Accessible.name: qsTr("Undo")
            ToolTip.text: qsTr("Undo (Ctrl+Z)")
            ToolTip.visible: hovered
            onClicked: root.form.undo()
        },
        ToolButton {
            objectName: "redoAction"
            enabled: root.form.canRedo
            icon.source: AppTheme.icon("redo")
            icon.color: root.theme.topBarForeground
            Accessible.name: qsTr("Redo")
            ToolTip.text: qsTr("Redo (Ctrl+Shift+Z)")
            ToolTip.visible: hovered
            onClicked: root.form.redo()
        },
        ToolButton {
            objectName: "uploadAction"
            icon.source: AppTheme.icon("upload")
            icon.color: root.theme.topBarForeground
            Accessible.name: qsTr("Upload Documents")
            ToolTip.text: qsTr("Upload Documents")
            ToolTip.visible: hovered
            onClicked: root.form.uploadDocuments()
        },
        Button {
            objectName: "demoAction"
            visible: root.form.demoAvailable
            text: qsTr("Demo")
            icon.source: AppTheme.icon("auto_fix")
            flat: false
            Material.background: root.theme.tonalButton
            Material.foreground: root.theme.tonalButtonText
            Accessible.name: text
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            onClicked: root.form.loadDemo()
        },
        ToolButton {
            objectName: "saveDraftAction"
            text: qsTr("Save Draft")
            enabled: !root.form.isSubmitting
            Material.foreground: root.theme.topBarForeground
            Accessible.name: text
            ToolTip.text: qsTr("Save Draft (Ctrl+S)")
            ToolTip.visible: hovered
            onClicked: root.form.save()
        }
    ]
}
