import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import Tarnwell

// Pull-to-refresh over a flickable, for the mouse as well as touch: drag the content down past
// its top and let go. The pull ends at once; the screen shows the new data when it arrives.
Item {
    id: root

    required property Flickable flickable
    property real threshold: 72
    property bool armed: false
    readonly property real pull: Math.max(0, -flickable.verticalOvershoot)
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal refresh()

    anchors.top: flickable.top
    anchors.horizontalCenter: flickable.horizontalCenter
    width: 40
    height: 40
    z: 10
    visible: pull > 0
    opacity: Math.min(1, pull / threshold)

    Connections {
        target: root.flickable
        function onVerticalOvershootChanged() {
            if (root.flickable.dragging && root.pull >= root.threshold)
                root.armed = true
        }
        function onDraggingChanged() {
            if (!root.flickable.dragging && root.armed) {
                root.armed = false
                root.refresh()
            }
        }
    }

    Rectangle {
        y: Math.min(root.pull, root.threshold) / 2
        width: 40
        height: 40
        radius: 20
        color: root.theme.surface
        border.color: root.theme.fieldBorder

        IconImage {
            anchors.centerIn: parent
            source: AppTheme.icon("refresh")
            sourceSize.width: 24
            sourceSize.height: 24
            color: root.armed ? AppTheme.primary : root.theme.secondaryText
            rotation: root.pull * 3
        }
    }
}
