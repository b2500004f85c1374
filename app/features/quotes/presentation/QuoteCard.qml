import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// One quote of the list: who is insured, its status, industry, creation date and country.
ItemDelegate {
    id: root

    required property int index
    required property string quoteId
    required property string title
    required property string statusLabel
    required property int status
    required property string industry
    required property string country
    required property string createdText
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    objectName: "quoteCard_" + quoteId
    Accessible.name: qsTr("%1, %2").arg(title).arg(statusLabel)
    padding: 16

    background: Rectangle {
        radius: 12
        color: root.down ? Qt.darker(root.theme.surface, 1.05) : root.theme.surface
        border.color: root.hovered ? AppTheme.primary : root.theme.fieldBorder
    }

    contentItem: ColumnLayout {
        spacing: 8
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            PlainLabel {
                objectName: "cardTitle"
                text: root.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 16
                font.weight: Font.Bold
                color: root.theme.textColor
                Layout.fillWidth: true
            }
            StatusChip {
                objectName: "cardStatus"
                label: root.statusLabel
                status: root.status
            }
        }
        PlainLabel {
            objectName: "cardIndustry"
            visible: root.industry !== ""
            text: root.industry
            color: root.theme.subtle
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            PlainLabel {
                objectName: "cardCreated"
                text: qsTr("Created: %1").arg(root.createdText)
                color: root.theme.subtle
                font.pixelSize: 13
                Layout.fillWidth: true
            }
            PlainLabel {
                objectName: "cardCountry"
                visible: root.country !== ""
                text: root.country
                font.weight: Font.Medium
                color: root.theme.textColor
            }
        }
    }
}
