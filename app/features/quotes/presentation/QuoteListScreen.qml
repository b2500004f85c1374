import QtQuick
import QtQuick.Controls
import Tarnwell

// The quotes tab's root screen.
AppPage {
    id: root
    objectName: "quoteListScreen"
    header: AppTopBar { title: qsTr("Quotes") }
}
