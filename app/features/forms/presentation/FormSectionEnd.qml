import QtQuick
import Tarnwell

// The bottom of a section's card and the gap before the next card.
Item {
    id: root

    implicitHeight: 12 + 16

    CardSlice {
        edge: CardSlice.Bottom
        width: root.width
        height: 12
    }
}
