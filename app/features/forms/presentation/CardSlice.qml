import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// One horizontal slice of a section's card: the card is drawn across several list rows, so each
// row draws its part of the outline (the top with its corners, the sides, or the bottom).
Item {
    id: root

    enum Edge { Top, Middle, Bottom }
    property int edge: CardSlice.Middle
    property color fill: theme.surface
    property color border: theme.fieldBorder
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)
    readonly property int radius: 12

    clip: true

    Rectangle {
        x: 0
        width: root.width
        y: root.edge === CardSlice.Top ? 0 : -2 * root.radius
        height: root.height + (root.edge === CardSlice.Middle ? 4 : 2) * root.radius
        radius: root.radius
        color: root.fill
        border.color: root.border
        border.width: 1
    }
}
