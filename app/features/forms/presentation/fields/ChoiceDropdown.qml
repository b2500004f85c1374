pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// A drop-down list over {items: [{key, title}], currentIndex}; the hint shows while nothing is
// selected. Titles come from the service and show as plain text, cut with an ellipsis.
ComboBox {
    id: root

    property var choice: ({ items: [], currentIndex: -1 })
    property string hint
    property string accessibleName
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal chosen(string key)

    model: root.choice.items
    textRole: "title"
    valueRole: "key"
    currentIndex: root.choice.currentIndex
    displayText: root.currentIndex < 0 ? root.hint : root.currentText
    activeFocusOnTab: true
    Accessible.name: root.accessibleName
    Accessible.description: root.displayText
    onActivated: index => root.chosen(root.choice.items[index].key)

    contentItem: PlainLabel {
        objectName: "dropdownText"
        leftPadding: 16
        rightPadding: root.indicator ? root.indicator.width : 0
        text: root.displayText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 16
        color: root.currentIndex < 0 ? root.theme.faintText : root.theme.textColor
    }

    background: FieldOutline {
        focused: root.activeFocus
    }

    delegate: ItemDelegate {
        id: item
        required property var modelData
        required property int index
        objectName: "item_" + modelData.key
        width: ListView.view ? ListView.view.width : implicitWidth
        highlighted: root.highlightedIndex === index
        Accessible.name: modelData.title
        contentItem: PlainLabel {
            text: item.modelData.title
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
}
