import QtQuick
import QtQuick.Controls
import Tarnwell

// The dashboard tab's root screen.
AppPage {
    id: root
    objectName: "dashboardScreen"
    header: AppTopBar { title: qsTr("Dashboard") }
}
