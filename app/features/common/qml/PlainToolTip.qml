import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A tooltip whose text shows literally. The default tooltip guesses the format and would render
// markup in a text from the service, loading any image it names.
ToolTip {
    id: root

    contentItem: PlainLabel {
        text: root.text
        font: root.font
        wrapMode: Text.Wrap
        color: root.Material.foreground
    }
}
