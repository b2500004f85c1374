import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// One day cell of the date picker; days of the neighbouring months and days outside the
// pickable range are shown faint and cannot be chosen.
AbstractButton {
    id: root

    property var picker
    property int shownMonth
    // The grid hands each day its roles through the context: a required property here would
    // stop it from doing so.
    // qmllint disable unqualified
    readonly property int day: model.day
    readonly property int month: model.month
    readonly property int year: model.year
    readonly property bool today: model.today
    // qmllint enable unqualified
    readonly property bool inMonth: month === shownMonth
    readonly property bool chosen: inMonth && picker.year === year && picker.month === month + 1 && picker.day === day
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    objectName: inMonth ? "day_" + day : ""
    enabled: inMonth && FieldLogic.isPickable(year, month + 1, day)
    implicitWidth: 40
    implicitHeight: 40
    focusPolicy: Qt.NoFocus
    text: String(day)
    // The whole date: a day's number alone tells a screen reader user nothing about the month.
    Accessible.name: root.picker ? qsTr("%1 %2, %3").arg(root.picker.enLocale.standaloneMonthName(root.month))
                                                 .arg(root.day).arg(root.year)
                                 : root.text
    Accessible.checked: chosen
    onClicked: root.picker.select(year, month + 1, day)

    contentItem: PlainLabel {
        text: root.inMonth ? root.text : ""
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: root.chosen ? root.theme.daySelectedText
             : root.enabled ? root.theme.textColor : root.theme.faintText
    }

    background: Rectangle {
        visible: root.inMonth
        radius: width / 2
        color: root.chosen ? root.theme.navSelected : root.hovered && root.enabled ? root.theme.divider : "transparent"
        border.width: root.today && !root.chosen ? 1 : 0
        border.color: root.theme.navSelected
    }
}
