import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// Shown for a location that matches no route.
AppPage {
    id: root
    title: qsTr("Page not found")

    header: AppTopBar { title: qsTr("Page not found") }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16
        PlainLabel {
            objectName: "routeError"
            text: root.params.message || ""
            Layout.alignment: Qt.AlignHCenter
        }
        Button {
            text: qsTr("Go to Dashboard")
            Accessible.name: text
            highlighted: true
            Layout.alignment: Qt.AlignHCenter
            onClicked: root.router.go("/dashboard")
        }
    }
}
