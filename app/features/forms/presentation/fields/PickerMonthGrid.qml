import QtQuick
import QtQuick.Controls
import Tarnwell

// The date picker's days of one month. Kept apart from the dialog, unbound: the grid hands its
// delegates their roles through the context, which a bound component refuses with a warning per
// day.
MonthGrid {
    id: root

    property var picker

    // qmllint disable unqualified
    delegate: PickerDay {
        picker: root.picker
        shownMonth: root.month
    }
    // qmllint enable unqualified
}
