import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// A day, typed or picked. The field shows the value as "Mar 1, 2025" when it is an ISO 8601 date
// or date-time, else stays empty under the hint "Select date". Typed text is read when the broker
// leaves the field or presses Enter ("2027-02-01", "Feb 1, 2027" or the locale's short form) and
// reported as "yyyy-MM-dd"; text that is no day shows an error under the field and reports
// nothing. The calendar button (or Alt+Down) opens our picker on the shown day (or today), moved
// into its range; a cancelled picker reports nothing. The clear button reports null.
FocusScope {
    id: root

    property var value
    property string accessibleName
    property string questionTitle
    readonly property string shownDate: FieldLogic.displayDate(root.value)
    readonly property bool hasValue: FieldLogic.text(root.value) !== ""
    // Why the typed text was not taken; "" when it was.
    property string error
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal edited(var newValue)

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    function showValue() {
        root.error = ""
        input.text = root.shownDate
    }

    function commit() {
        const typed = input.text.trim()
        if (typed === root.shownDate) {
            root.error = ""
            return
        }
        if (typed === "") {
            root.error = ""
            if (root.hasValue)
                root.edited(null)
            return
        }
        const day = FieldLogic.typedDay(typed)
        if (day === "") {
            root.error = qsTr("\"%1\" is not a date. Type it as 2027-02-01, Feb 1, 2027 or %2, or pick it from the calendar.")
                .arg(typed).arg(FieldLogic.shortDateExample())
            return
        }
        if (!FieldLogic.isPickableDay(day)) {
            root.error = qsTr("Choose a date between Jan 1, 2000 and Jan 1, 2100.")
            return
        }
        root.error = ""
        input.text = FieldLogic.displayDate(day)
        if (day !== FieldLogic.text(root.value))
            root.edited(day)
    }

    function openPicker() {
        picker.openAt(FieldLogic.pickerInitialDay(root.value))
    }

    Component.onCompleted: root.showValue()
    onShownDateChanged: root.showValue()

    ColumnLayout {
        id: column
        width: root.width
        spacing: 4

        TextField {
            id: input
            objectName: "dateInput"
            Layout.fillWidth: true
            focus: true
            activeFocusOnTab: true
            selectByMouse: true
            placeholderText: qsTr("Select date")
            color: root.theme.textColor
            font.pixelSize: 16
            leftPadding: 16
            rightPadding: 8 + calendar.width + (clear.visible ? clear.width : 0)
            topPadding: 12
            bottomPadding: 12
            Accessible.name: root.accessibleName
            Accessible.description: root.error !== "" ? root.error : root.shownDate
            background: FieldOutline { focused: input.activeFocus }
            onEditingFinished: root.commit()
            Keys.onPressed: event => {
                if ((event.key === Qt.Key_Down && (event.modifiers & Qt.AltModifier)) || event.key === Qt.Key_F4) {
                    root.openPicker()
                    event.accepted = true
                }
            }

            ClearButton {
                id: clear
                visible: root.hasValue
                questionTitle: root.questionTitle !== "" ? root.questionTitle : root.accessibleName
                anchors.right: calendar.left
                anchors.verticalCenter: parent.verticalCenter
                onClicked: {
                    root.error = ""
                    input.text = ""
                    root.edited(null)
                }
            }

            ToolButton {
                id: calendar
                objectName: "dateButton"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                icon.source: AppTheme.icon("calendar")
                icon.color: root.theme.subtle
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Pick %1 from a calendar")
                    .arg(root.questionTitle !== "" ? root.questionTitle : root.accessibleName)
                onClicked: root.openPicker()
            }
        }

        PlainLabel {
            objectName: "dateError"
            visible: root.error !== ""
            text: root.error
            color: AppTheme.error
            font.pixelSize: 12
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    DatePickerDialog {
        id: picker
        onPicked: day => {
            root.error = ""
            input.text = FieldLogic.displayDate(day)
            if (day !== FieldLogic.text(root.value))
                root.edited(day)
        }
    }
}
