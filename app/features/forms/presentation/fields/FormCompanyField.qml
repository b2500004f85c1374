pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The company question's control: the name field and, when the sanctions search lists possible
// matches, a warning panel where the broker confirms one or declines them all. Up and Down move
// through the matches, Enter selects the highlighted one, Escape closes the panel.
ColumnLayout {
    id: root

    property string name
    property string accessibleName
    readonly property alias fieldState: companyState
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)
    // The match that Enter takes; -1 for none.
    property int highlightedIndex: -1
    readonly property bool panelOpen: companyState.showResults && companyState.results.length > 0

    // {name, "sanctions-declined": "0" or "1", data}
    signal edited(var newValue)

    spacing: 4
    // Escape closes the open panel only, also from its buttons; the screen around must not take it
    // as leaving.
    Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Escape && root.panelOpen
    Keys.onEscapePressed: event => {
        event.accepted = root.panelOpen
        if (!root.panelOpen)
            return
        companyState.close()
        field.forceActiveFocus()
    }

    function highlight(index) {
        root.highlightedIndex = index
        list.positionViewAtIndex(index, ListView.Contain)
    }

    CompanyFieldState {
        id: companyState
        name: root.name
        onEdited: change => root.edited(change)
    }

    TextField {
        id: field
        objectName: "companyInput"
        Layout.fillWidth: true
        text: companyState.text
        placeholderText: qsTr("Enter company name...")
        Accessible.name: root.accessibleName
        activeFocusOnTab: true
        selectByMouse: true
        leftPadding: 12
        rightPadding: 40
        topPadding: 8
        bottomPadding: 8
        color: root.theme.textColor
        onTextEdited: companyState.edit(text)

        Keys.onPressed: event => {
            if (!root.panelOpen)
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
                companyState.select(root.highlightedIndex)
                break
            case Qt.Key_Escape:
                companyState.close()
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
            objectName: "companySpinner"
            // From the first keystroke of a name to the service's answer: a pending screening
            // must not look like a clean one.
            visible: companyState.screening === SanctionsScreening.InProgress
            running: visible
            width: 20
            height: 20
            padding: 0
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
        }

        IconImage {
            objectName: "companyIcon"
            visible: companyState.screening !== SanctionsScreening.InProgress
            source: AppTheme.icon("business")
            sourceSize.width: 20
            sourceSize.height: 20
            color: root.theme.subtle
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    RowLayout {
        objectName: "screeningUnavailable"
        visible: companyState.screening === SanctionsScreening.Unavailable
        Layout.fillWidth: true
        spacing: 8

        IconImage {
            source: AppTheme.icon("warning")
            sourceSize.width: 18
            sourceSize.height: 18
            color: AppTheme.error
        }
        PlainLabel {
            objectName: "screeningUnavailableText"
            text: qsTr("Sanctions screening unavailable")
            color: AppTheme.error
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Button {
            objectName: "screeningRetryButton"
            text: qsTr("Retry")
            flat: true
            Accessible.name: text
            onClicked: companyState.retry()
        }
    }

    Rectangle {
        objectName: "sanctionsPanel"
        visible: root.panelOpen
        Layout.fillWidth: true
        implicitHeight: panel.implicitHeight + 2
        radius: 8
        color: root.theme.surface
        border.color: root.theme.sanctionsBorder

        ColumnLayout {
            id: panel
            x: 1
            y: 1
            width: parent.width - 2
            spacing: 0

            SanctionsHeader {
                Layout.fillWidth: true
                theme: root.theme
                onCloseClicked: companyState.close()
            }

            ListView {
                id: list
                objectName: "sanctionsList"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(200, contentHeight)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: companyState.results
                onModelChanged: root.highlightedIndex = -1
                ScrollBar.vertical: ScrollBar {}

                delegate: SanctionsMatchRow {
                    id: matchRow
                    width: ListView.view.width
                    theme: root.theme
                    highlighted: matchRow.index === root.highlightedIndex
                    last: matchRow.index === list.count - 1
                    onSelectClicked: companyState.select(matchRow.index)
                }
            }

            Button {
                id: noneMatch
                objectName: "noneMatchButton"
                Layout.alignment: Qt.AlignRight
                Layout.margins: 8
                text: qsTr("None of these match")
                flat: true
                Accessible.name: text
                onClicked: companyState.declineSanctions()
                background: Rectangle {
                    implicitHeight: 36
                    radius: 4
                    color: "transparent"
                    border.width: noneMatch.activeFocus ? 2 : 1
                    border.color: noneMatch.activeFocus ? AppTheme.primary : root.theme.lookupBorder
                }
            }
        }
    }
}
