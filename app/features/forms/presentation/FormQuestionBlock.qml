pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// One displayed question inside its section's card: number, title, mandatory mark and help, the
// control for its field type, and the required-field line after a failed submit.
CardSlice {
    id: root

    required property int index
    required property string questionId
    required property string number
    required property string title
    required property bool mandatory
    required property string tooltip
    required property string control
    required property var value
    required property var props
    required property bool indented
    required property bool error
    required property bool highlighted
    property var countries: []
    property var currencies: []
    // What a screen reader says for the question: its number, title and whether it is required.
    readonly property string accessibleName: {
        const named = root.number !== "" ? qsTr("%1. %2").arg(root.number).arg(root.title) : root.title
        return root.mandatory ? qsTr("%1, required").arg(named) : named
    }

    readonly property Item fieldItem: fieldControl

    signal edited(string questionId, var value)
    signal searchStateChanged(string questionId, string term, var results, bool isOpen)

    objectName: "question_" + questionId
    implicitHeight: column.implicitHeight + 12
    Accessible.role: Accessible.Grouping
    Accessible.name: root.accessibleName
    Accessible.description: root.tooltip

    // Voice-filled questions are tinted; the tint fades in and out.
    Rectangle {
        objectName: "highlight"
        x: 8
        y: 2
        width: root.width - 16
        height: root.height - 4
        radius: 8
        color: root.theme.highlightTint
        border.color: root.theme.highlightBorder
        opacity: root.highlighted ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 8
        width: root.width - 32
        spacing: 6

        RowLayout {
            spacing: 0
            Layout.fillWidth: true

            PlainLabel {
                objectName: "questionNumber"
                visible: root.number !== ""
                text: root.number + "."
                color: root.error ? AppTheme.error : root.theme.textColor
                font.weight: Font.Medium
                Layout.preferredWidth: 36
                Layout.alignment: Qt.AlignTop
            }
            PlainLabel {
                objectName: "questionTitle"
                text: root.title
                color: root.error ? AppTheme.error : root.theme.textColor
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                Layout.fillWidth: root.tooltip === "" && !root.mandatory
                Layout.maximumWidth: column.width - 36 - 48
            }
            PlainLabel {
                objectName: "mandatoryMark"
                visible: root.mandatory
                text: " *"
                color: AppTheme.error
                font.weight: Font.Bold
                Layout.alignment: Qt.AlignTop
            }
            ToolButton {
                id: helpButton
                objectName: "helpIcon"
                visible: root.tooltip !== ""
                icon.source: AppTheme.icon("help_outline")
                icon.width: 18
                icon.height: 18
                icon.color: root.theme.secondaryText
                padding: 2
                implicitWidth: 28
                implicitHeight: 28
                // Reachable by Tab so that keyboard users can read the help too.
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Help for %1").arg(root.title)
                Accessible.description: root.tooltip
                // The help text comes from the service: shown literally, never as markup.
                PlainToolTip {
                    objectName: "helpToolTip"
                    visible: helpButton.hovered || helpButton.visualFocus
                    text: root.tooltip
                    delay: 300
                }
                Layout.leftMargin: 2
                Layout.topMargin: -4
                Layout.alignment: Qt.AlignTop
            }
            Item { Layout.fillWidth: true }
        }

        FormFieldControl {
            id: fieldControl
            objectName: "fieldControl"
            control: root.control
            value: root.value
            props: root.props
            accessibleName: root.accessibleName
            questionTitle: root.title
            countries: root.countries
            currencies: root.currencies
            Layout.fillWidth: true
            Layout.leftMargin: root.indented ? 36 : 0
            onEdited: newValue => root.edited(root.questionId, newValue)
            onSearchStateChanged: (term, results, isOpen) => root.searchStateChanged(root.questionId, term, results, isOpen)
        }

        PlainLabel {
            objectName: "requiredText"
            visible: root.error
            text: qsTr("This field is required")
            color: AppTheme.error
            font.pixelSize: 12
            Layout.leftMargin: root.indented ? 36 : 0
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
