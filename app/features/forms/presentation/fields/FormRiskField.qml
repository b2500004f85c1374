pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// One risk level: a compact radio row per option with its title and, when it has one, its
// description under it. Choosing a row reports its key.
ColumnLayout {
    id: root

    property var value
    property var options: []
    property string accessibleName
    readonly property string selectedKey: FieldLogic.text(root.value)
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal edited(var newValue)

    spacing: 0
    Accessible.role: Accessible.Grouping
    Accessible.name: root.accessibleName

    Repeater {
        model: root.options

        RadioButton {
            id: row
            required property var modelData
            objectName: "risk_" + modelData.key
            Layout.fillWidth: true
            // Places the mark before the label; the label itself is drawn plain below.
            text: modelData.title
            topPadding: 4
            bottomPadding: 4
            // The mark follows the value the renderer hands back, not the click.
            checkable: false
            autoExclusive: false
            checked: root.selectedKey === String(modelData.key)
            Accessible.role: Accessible.RadioButton
            Accessible.name: modelData.title
            Accessible.description: modelData.description
            Accessible.checkable: true
            Accessible.checked: checked
            Keys.onReturnPressed: row.clicked()
            Keys.onEnterPressed: row.clicked()
            onClicked: root.edited(modelData.key)

            contentItem: ColumnLayout {
                spacing: 0
                PlainLabel {
                    Layout.fillWidth: true
                    leftPadding: row.indicator.width + row.spacing
                    text: row.modelData.title
                    wrapMode: Text.Wrap
                    color: root.theme.textColor
                }
                PlainLabel {
                    Layout.fillWidth: true
                    visible: text !== ""
                    leftPadding: row.indicator.width + row.spacing
                    text: row.modelData.description || ""
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: root.theme.secondaryText
                }
            }
        }
    }
}
