import QtQuick
import QtQuick.Controls

// Every multi-line input goes through this area: whatever is typed or pasted (markup included)
// stays literal text and never renders as rich text.
TextArea {
    textFormat: TextEdit.PlainText
}
