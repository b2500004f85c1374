pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// Several options: a box naming the choice that opens a panel of check rows. Reports the chosen
// keys joined by "||" in the order they were chosen, or null when none is left.
ColumnLayout {
    id: root

    property var value
    property var options: []
    property string placeholder
    property string accessibleName
    // Whether the panel is open: kept across value changes.
    property bool panelOpen: false
    readonly property var keys: FieldLogic.parseValues(root.value)
    readonly property var shown: FieldLogic.displayText(root.value, root.options, root.placeholder)
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal edited(var newValue)

    spacing: 8
    // Escape closes the open panel only, wherever in it the focus is; the screen around must not
    // take it as leaving.
    Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Escape && root.panelOpen
    Keys.onEscapePressed: event => {
        event.accepted = root.panelOpen
        if (!root.panelOpen)
            return
        root.panelOpen = false
        box.forceActiveFocus()
    }

    AbstractButton {
        id: box
        objectName: "multiSelectBox"
        Layout.fillWidth: true
        activeFocusOnTab: true
        focusPolicy: Qt.StrongFocus
        leftPadding: 16
        rightPadding: 4
        Accessible.role: Accessible.ComboBox
        Accessible.name: root.accessibleName
        Accessible.description: root.shown.text
        Keys.onReturnPressed: box.clicked()
        Keys.onEnterPressed: box.clicked()
        onClicked: root.panelOpen = !root.panelOpen

        contentItem: RowLayout {
            PlainLabel {
                objectName: "multiSelectText"
                Layout.fillWidth: true
                text: root.shown.text
                color: root.shown.placeholder ? root.theme.faintText : root.theme.textColor
                font.pixelSize: 16
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "multiSelectArrow"
                icon.source: AppTheme.icon("arrow_drop_down")
                icon.color: root.theme.subtle
                focusPolicy: Qt.NoFocus
                Accessible.ignored: true
                rotation: root.panelOpen ? 180 : 0
                onClicked: box.clicked()
                Behavior on rotation { NumberAnimation { duration: 200 } }
            }
        }
        background: FieldOutline { focused: box.activeFocus }
    }

    ColumnLayout {
        objectName: "multiSelectPanel"
        visible: root.panelOpen
        Layout.fillWidth: true
        spacing: 4

        RowLayout {
            Button {
                objectName: "selectAllButton"
                text: qsTr("Select All")
                flat: true
                onClicked: root.edited(FieldLogic.selectAll(root.options))
            }
            Button {
                objectName: "clearAllButton"
                text: qsTr("Clear All")
                flat: true
                onClicked: root.edited(null)
            }
        }

        ListView {
            objectName: "multiSelectList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 250)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.options
            ScrollBar.vertical: ScrollBar {}
            delegate: CheckBox {
                id: row
                required property var modelData
                objectName: "option_" + modelData.key
                width: ListView.view.width
                // Places the tick before the label; the label itself is drawn plain below.
                text: modelData.title
                checked: root.keys.indexOf(String(modelData.key)) >= 0
                // The tick follows the value the renderer hands back, not the click.
                nextCheckState: function () {
                    return row.checkState
                }
                Accessible.name: modelData.title
                onClicked: root.edited(FieldLogic.toggleOption(root.value, String(modelData.key)))
                contentItem: PlainLabel {
                    leftPadding: row.indicator.width + row.spacing
                    text: row.modelData.title
                    wrapMode: Text.Wrap
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        Button {
            objectName: "doneButton"
            Layout.fillWidth: true
            text: qsTr("Done")
            onClicked: root.panelOpen = false
        }
    }
}
