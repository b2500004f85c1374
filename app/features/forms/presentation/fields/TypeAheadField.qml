pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// A text field that offers suggestions ([{key, title}], computed by the owner from the typed
// text) in a list under it. Choosing one reports its key; typing alone reports nothing. While the
// owner holds a value, a clear button removes it.
TextField {
    id: root

    property var suggestions: []
    property string accessibleName
    property bool hasValue: false
    property string questionTitle
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)
    readonly property alias suggestionView: suggestionList

    signal chosen(string key)
    signal cleared()

    function choose(index) {
        if (index < 0 || index >= root.suggestions.length)
            return
        const suggestion = root.suggestions[index]
        root.text = suggestion.title
        list.close()
        root.chosen(suggestion.key)
    }

    selectByMouse: true
    activeFocusOnTab: true
    color: theme.textColor
    font.pixelSize: 16
    leftPadding: 16
    rightPadding: 48 + (clear.visible ? clear.width : 0)
    topPadding: 12
    bottomPadding: 12
    Accessible.name: root.accessibleName
    background: FieldOutline { focused: root.activeFocus }

    onTextEdited: {
        suggestionList.currentIndex = -1
        list.open()
    }
    Keys.onDownPressed: {
        if (!list.opened)
            list.open()
        else if (suggestionList.currentIndex < suggestionList.count - 1)
            suggestionList.currentIndex += 1
    }
    Keys.onUpPressed: {
        if (suggestionList.currentIndex > 0)
            suggestionList.currentIndex -= 1
    }
    Keys.onReturnPressed: event => {
        if (list.opened)
            root.choose(Math.max(suggestionList.currentIndex, 0))
        else
            event.accepted = false
    }
    Keys.onEscapePressed: event => {
        event.accepted = list.opened
        list.close()
    }

    ToolButton {
        objectName: "suggestionsButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        icon.source: AppTheme.icon("arrow_drop_down")
        icon.color: root.theme.subtle
        focusPolicy: Qt.NoFocus
        Accessible.name: qsTr("Show suggestions")
        onClicked: list.opened ? list.close() : list.open()
    }

    ClearButton {
        id: clear
        visible: root.hasValue
        questionTitle: root.questionTitle !== "" ? root.questionTitle : root.accessibleName
        anchors.right: parent.right
        anchors.rightMargin: 44
        anchors.verticalCenter: parent.verticalCenter
        onClicked: {
            list.close()
            root.text = ""
            root.cleared()
        }
    }

    Popup {
        id: list
        objectName: "suggestions"
        y: root.height
        width: root.width
        height: Math.min(suggestionList.contentHeight + topPadding + bottomPadding, 300)
        padding: 0
        focus: false
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        ListView {
            id: suggestionList
            anchors.fill: parent
            objectName: "suggestionList"
            clip: true
            model: root.suggestions
            currentIndex: -1
            delegate: ItemDelegate {
                id: suggestion
                required property var modelData
                required property int index
                objectName: "suggestion_" + modelData.key
                width: ListView.view.width
                highlighted: ListView.isCurrentItem
                focusPolicy: Qt.NoFocus
                Accessible.name: modelData.title
                onClicked: root.choose(suggestion.index)
                contentItem: PlainLabel {
                    text: suggestion.modelData.title
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
