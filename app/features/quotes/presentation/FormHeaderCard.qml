import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The product being quoted, and the quote's id once it has one.
Item {
    id: root

    required property QuoteFormScreenState form
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    implicitHeight: card.implicitHeight + 16

    Pane {
        id: card
        objectName: "formHeaderCard"
        width: root.width
        padding: 16
        background: Rectangle {
            radius: 12
            color: root.theme.primaryContainer
        }

        RowLayout {
            width: parent.width
            spacing: 12
            Button {
                flat: true
                enabled: false
                padding: 0
                icon.source: AppTheme.icon("description")
                icon.color: root.theme.primaryContainerText
                focusPolicy: Qt.NoFocus
                Accessible.ignored: true
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                PlainLabel {
                    objectName: "productTitle"
                    text: root.form.productTitle
                    color: root.theme.primaryContainerText
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    Layout.fillWidth: true
                }
                PlainLabel {
                    objectName: "quoteIdLine"
                    visible: root.form.isEditing
                    text: qsTr("Quote ID: %1").arg(root.form.quoteId)
                    color: root.theme.primaryContainerText
                    Layout.fillWidth: true
                }
            }
        }
    }
}
