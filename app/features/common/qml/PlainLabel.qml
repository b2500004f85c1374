import QtQuick
import QtQuick.Controls

// Every text on screen goes through this label: whatever it holds (an insured name, a message
// from the service, typed input) shows literally and never turns into markup, a link or an image.
Label {
    textFormat: Text.PlainText
}
