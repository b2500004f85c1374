pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The industry question's control: a search field and, under it, the matches with their codes.
// Up and Down move through the matches, Enter takes the highlighted one, Escape closes the list.
ColumnLayout {
    id: root

    property string code
    property string name
    property string accessibleName
    property string questionTitle
    readonly property alias fieldState: industryState
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)
    // The match that Enter takes; -1 for none.
    property int highlightedIndex: -1
    readonly property bool listOpen: industryState.showResults && industryState.results.length > 0

    // {code: integer, name}; null when the broker clears the answer
    signal selected(var industry)
    signal searchStateChanged(string term, var results, bool isOpen)

    spacing: 4
    // Escape closes the open list only: the screen around must not take it as leaving.
    Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Escape && root.listOpen

    function highlight(index) {
        root.highlightedIndex = index
        list.positionViewAtIndex(index, ListView.Contain)
    }

    IndustryFieldState {
        id: industryState
        code: root.code
        name: root.name
        onSelected: industry => root.selected(industry)
        onSearchStateChanged: (term, results, isOpen) => root.searchStateChanged(term, results, isOpen)
        onFocusRequested: field.forceActiveFocus()
    }

    TextField {
        id: field
        objectName: "industryInput"
        Layout.fillWidth: true
        text: industryState.text
        placeholderText: qsTr("Search industry (e.g., software, retail)...")
        Accessible.name: root.accessibleName
        activeFocusOnTab: true
        selectByMouse: true
        leftPadding: 12
        rightPadding: 40 + (clear.visible ? clear.width : 0)
        topPadding: 8
        bottomPadding: 8
        color: root.theme.textColor
        onTextEdited: industryState.edit(text)
        onActiveFocusChanged: industryState.focusChanged(activeFocus)

        Keys.onPressed: event => {
            if (!root.listOpen)
                return
            switch (event.key) {
            case Qt.Key_Down:
                root.highlight(Math.min(list.count - 1, root.highlightedIndex + 1))
                break
            case Qt.Key_Up:
                root.highlight(Math.max(0, root.highlightedIndex - 1))
                break
            case Qt.Key_Return:
            case Qt.Key_Enter:
                if (root.highlightedIndex < 0)
                    return
                industryState.select(root.highlightedIndex)
                break
            case Qt.Key_Escape:
                industryState.dismiss()
                break
            default:
                return
            }
            event.accepted = true
        }

        background: Rectangle {
            implicitHeight: 40
            radius: 4
            color: "transparent"
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? AppTheme.primary : root.theme.fieldBorder
        }

        BusyIndicator {
            objectName: "industrySpinner"
            visible: industryState.searching
            running: visible
            width: 20
            height: 20
            padding: 0
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
        }

        ClearButton {
            id: clear
            visible: root.code !== ""
            questionTitle: root.questionTitle !== "" ? root.questionTitle : root.accessibleName
            anchors.right: parent.right
            anchors.rightMargin: 36
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.selected(null)
        }

        IconImage {
            objectName: "industrySearchIcon"
            visible: !industryState.searching
            source: AppTheme.icon("search")
            sourceSize.width: 20
            sourceSize.height: 20
            color: root.theme.subtle
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Item {
        objectName: "industryResults"
        visible: root.listOpen
        Layout.fillWidth: true
        implicitHeight: Math.min(200, list.contentHeight + 2)

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: 4
            color: root.theme.lookupShadow
        }

        Rectangle {
            anchors.fill: parent
            radius: 4
            color: root.theme.surface
            border.color: root.theme.lookupBorder

            ListView {
                id: list
                objectName: "industryList"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: industryState.results
                onModelChanged: root.highlightedIndex = -1
                ScrollBar.vertical: ScrollBar {}

                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "industryRow_" + row.index
                    width: ListView.view.width
                    highlighted: row.index === root.highlightedIndex
                    // The field keeps the keyboard; a click still selects.
                    focusPolicy: Qt.NoFocus
                    topPadding: 6
                    bottomPadding: 6
                    Accessible.name: qsTr("%1, code %2").arg(row.modelData.name).arg(row.modelData.code)
                    onClicked: industryState.select(row.index)

                    contentItem: ColumnLayout {
                        spacing: 0
                        PlainLabel {
                            Layout.fillWidth: true
                            text: row.modelData.name
                            elide: Text.ElideRight
                            color: root.theme.textColor
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            text: qsTr("Code: %1").arg(row.modelData.code)
                            font.pixelSize: 12
                            color: root.theme.subtle
                        }
                    }
                }
            }
        }
    }
}
