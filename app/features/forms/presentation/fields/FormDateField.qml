import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// A day: shown as "Mar 1, 2025" when the value is an ISO 8601 date or date-time, else the grey
// hint "Select date". Opens our picker on the shown day (or today), moved into its range; a
// confirmed day is reported as "yyyy-MM-dd", a cancelled picker reports nothing.
FocusScope {
    id: root

    property var value
    property string accessibleName
    readonly property string shownDate: FieldLogic.displayDate(root.value)
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal edited(var newValue)

    implicitWidth: box.implicitWidth
    implicitHeight: box.implicitHeight

    AbstractButton {
        id: box
        objectName: "dateButton"
        width: root.width
        focus: true
        activeFocusOnTab: true
        focusPolicy: Qt.StrongFocus
        leftPadding: 16
        rightPadding: 4
        Accessible.role: Accessible.Button
        Accessible.name: root.accessibleName
        Accessible.description: root.shownDate !== "" ? root.shownDate : qsTr("Select date")
        Keys.onReturnPressed: box.clicked()
        Keys.onEnterPressed: box.clicked()
        onClicked: picker.openAt(FieldLogic.pickerInitialDay(root.value))

        contentItem: RowLayout {
            spacing: 8
            PlainLabel {
                objectName: "dateText"
                Layout.fillWidth: true
                text: root.shownDate !== "" ? root.shownDate : qsTr("Select date")
                color: root.shownDate !== "" ? root.theme.textColor : root.theme.faintText
                font.pixelSize: 16
                elide: Text.ElideRight
            }
            ToolButton {
                icon.source: AppTheme.icon("calendar")
                icon.color: root.theme.subtle
                focusPolicy: Qt.NoFocus
                Accessible.ignored: true
                onClicked: box.clicked()
            }
        }

        background: FieldOutline { focused: box.activeFocus }
    }

    DatePickerDialog {
        id: picker
        onPicked: day => root.edited(day)
    }
}
