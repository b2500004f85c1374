import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// One possible sanctions match: its name, its address when it has one, and "Select".
ItemDelegate {
    id: root

    required property var modelData
    required property int index
    required property var theme
    property bool last: false

    signal selectClicked()

    objectName: "sanctionsRow_" + index
    // The name field keeps the keyboard; "Select" is the row's own stop for Tab.
    focusPolicy: Qt.NoFocus
    topPadding: 4
    bottomPadding: 4
    leftPadding: 12
    rightPadding: 4
    Accessible.name: root.modelData.address !== ""
                     ? qsTr("%1, %2").arg(root.modelData.name).arg(root.modelData.address)
                     : root.modelData.name

    contentItem: RowLayout {
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            PlainLabel {
                Layout.fillWidth: true
                text: root.modelData.name
                elide: Text.ElideRight
                color: root.theme.textColor
            }
            PlainLabel {
                objectName: "sanctionsAddress"
                Layout.fillWidth: true
                visible: root.modelData.address !== ""
                text: root.modelData.address
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: 12
                color: root.theme.subtle
            }
        }

        Button {
            objectName: "selectButton_" + root.index
            text: qsTr("Select")
            flat: true
            Accessible.name: qsTr("Select %1").arg(root.modelData.name)
            onClicked: root.selectClicked()
        }
    }

    Rectangle {
        visible: !root.last
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: root.theme.divider
    }
}
