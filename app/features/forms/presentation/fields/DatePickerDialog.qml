pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// Our own day picker: a month grid with month and year navigation over 2000-01-01 to 2100-01-01.
// OK or Enter reports the chosen day as "yyyy-MM-dd"; Cancel and Escape report nothing.
Dialog {
    id: root

    property int year: 2000
    property int month: 1
    property int day: 1
    property int shownYear: 2000
    property int shownMonth: 1
    property bool choosingYear: false
    readonly property var first: FieldLogic.firstPickableDay()
    readonly property var last: FieldLogic.lastPickableDay()
    readonly property var enLocale: Qt.locale("en_US")
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal picked(string day)

    // day: {year, month (1-12), day}, already inside the range.
    function openAt(start) {
        root.year = start.year
        root.month = start.month
        root.day = start.day
        root.shownYear = start.year
        root.shownMonth = start.month
        root.choosingYear = false
        root.open()
    }

    function select(y, m, d) {
        if (!FieldLogic.isPickable(y, m, d))
            return
        root.year = y
        root.month = m
        root.day = d
        root.shownYear = y
        root.shownMonth = m
    }

    // Moves the chosen day by days (arrow keys) within the range.
    function moveBy(days) {
        const next = new Date(root.year, root.month - 1, root.day + days)
        root.select(next.getFullYear(), next.getMonth() + 1, next.getDate())
    }

    function showMonth(delta) {
        const index = root.shownYear * 12 + root.shownMonth - 1 + delta
        const lowest = root.first.year * 12 + root.first.month - 1
        const highest = root.last.year * 12 + root.last.month - 1
        const clamped = Math.max(lowest, Math.min(highest, index))
        root.shownYear = Math.floor(clamped / 12)
        root.shownMonth = clamped % 12 + 1
    }

    objectName: "datePicker"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 16
    title: qsTr("Select date")
    standardButtons: Dialog.Ok | Dialog.Cancel
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onAccepted: root.picked(FieldLogic.isoDay(root.year, root.month, root.day))

    header: ColumnLayout {
        spacing: 4
        PlainLabel {
            text: root.title
            color: root.theme.subtle
            font.pixelSize: 12
            Layout.topMargin: 16
            Layout.leftMargin: 24
        }
        PlainLabel {
            objectName: "pickedDay"
            text: FieldLogic.displayDate(FieldLogic.isoDay(root.year, root.month, root.day))
            color: root.theme.textColor
            font.pixelSize: 24
            Layout.leftMargin: 24
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        focus: true
        Keys.onLeftPressed: root.moveBy(-1)
        Keys.onRightPressed: root.moveBy(1)
        Keys.onUpPressed: root.moveBy(-7)
        Keys.onDownPressed: root.moveBy(7)
        Keys.onReturnPressed: root.accept()
        Keys.onEnterPressed: root.accept()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
                root.showMonth(event.key === Qt.Key_PageUp ? -1 : 1)
                event.accepted = true
            }
        }

        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "previousMonth"
                icon.source: AppTheme.icon("chevron_left")
                icon.color: root.theme.textColor
                enabled: !root.choosingYear && root.shownYear * 12 + root.shownMonth > root.first.year * 12 + root.first.month
                Accessible.name: qsTr("Previous month")
                onClicked: root.showMonth(-1)
            }
            Button {
                objectName: "yearButton"
                Layout.fillWidth: true
                flat: true
                text: root.enLocale.standaloneMonthName(root.shownMonth - 1) + " " + root.shownYear
                Accessible.name: qsTr("Choose year, showing %1").arg(text)
                onClicked: root.choosingYear = !root.choosingYear
            }
            ToolButton {
                objectName: "nextMonth"
                icon.source: AppTheme.icon("chevron_right")
                icon.color: root.theme.textColor
                enabled: !root.choosingYear && root.shownYear * 12 + root.shownMonth < root.last.year * 12 + root.last.month
                Accessible.name: qsTr("Next month")
                onClicked: root.showMonth(1)
            }
        }

        DayOfWeekRow {
            visible: !root.choosingYear
            Layout.fillWidth: true
            delegate: PlainLabel {
                required property string shortName
                text: shortName.charAt(0)
                horizontalAlignment: Text.AlignHCenter
                color: root.theme.subtle
            }
        }

        PickerMonthGrid {
            id: grid
            objectName: "monthGrid"
            visible: !root.choosingYear
            Layout.fillWidth: true
            implicitWidth: 7 * 40
            month: root.shownMonth - 1
            year: root.shownYear
            picker: root
        }

        GridView {
            id: years
            objectName: "yearList"
            visible: root.choosingYear
            Layout.fillWidth: true
            Layout.preferredHeight: 6 * 40
            clip: true
            cellWidth: width / 4
            cellHeight: 40
            model: root.last.year - root.first.year + 1
            function showChosenYear() {
                if (visible && width > 0)
                    positionViewAtIndex(root.shownYear - root.first.year, GridView.Center)
            }
            onVisibleChanged: showChosenYear()
            onWidthChanged: showChosenYear()
            delegate: ChoiceChip {
                required property int index
                readonly property int year: root.first.year + index
                objectName: "year_" + year
                width: years.cellWidth - 8
                text: String(year)
                selected: year === root.shownYear
                onClicked: {
                    root.shownYear = year
                    root.showMonth(0)
                    root.choosingYear = false
                }
            }
        }
    }
}
