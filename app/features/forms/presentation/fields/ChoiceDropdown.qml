pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// A drop-down list over {items: [{key, title}], currentIndex}; the hint shows while nothing is
// selected. Titles come from the service and show as plain text, cut with an ellipsis. When
// clearable, a button (or Delete) removes the choice while there is one.
ComboBox {
    id: root

    property var choice: ({ items: [], currentIndex: -1 })
    property string hint
    property string accessibleName
    property bool clearable: false
    property string questionTitle
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal chosen(string key)
    signal cleared()

    model: root.choice.items
    textRole: "title"
    valueRole: "key"
    currentIndex: root.choice.currentIndex
    displayText: root.currentIndex < 0 ? root.hint : root.currentText
    activeFocusOnTab: true
    Accessible.name: root.accessibleName
    Accessible.description: root.displayText
    onActivated: index => root.chosen(root.choice.items[index].key)
    Keys.onDeletePressed: event => {
        event.accepted = clear.visible
        if (clear.visible)
            root.cleared()
    }

    contentItem: PlainLabel {
        objectName: "dropdownText"
        leftPadding: 16
        rightPadding: (root.indicator ? root.indicator.width : 0) + (clear.visible ? clear.width : 0)
        text: root.displayText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 16
        color: root.currentIndex < 0 ? root.theme.faintText : root.theme.textColor
    }

    ClearButton {
        id: clear
        visible: root.clearable && root.currentIndex >= 0
        questionTitle: root.questionTitle !== "" ? root.questionTitle : root.accessibleName
        anchors.right: parent.right
        anchors.rightMargin: root.indicator ? root.indicator.width : 0
        anchors.verticalCenter: parent.verticalCenter
        onClicked: root.cleared()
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
