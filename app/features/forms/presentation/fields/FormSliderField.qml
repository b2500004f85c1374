import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// An integer between min and max in steps of the increment. The thumb stands at the stored value
// limited to the range; its label and the text under it show the stored value itself. Each move
// of the thumb reports its position taken to the nearest integer.
ColumnLayout {
    id: root

    property var value
    property real min: 0
    property real max: 100
    property real increment: 1
    property bool isCurrency: false
    property string accessibleName
    readonly property var config: FieldLogic.slider(root.value, root.min, root.max, root.increment, root.isCurrency)
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal edited(var newValue)

    spacing: 0

    Slider {
        id: slider
        objectName: "slider"
        Layout.fillWidth: true
        from: root.config.from
        to: root.config.to
        value: root.config.position
        stepSize: root.config.stepSize
        snapMode: root.config.stepSize > 0 ? Slider.SnapAlways : Slider.NoSnap
        activeFocusOnTab: true
        Accessible.name: root.accessibleName
        Accessible.description: root.config.label
        onMoved: root.edited(Math.round(slider.value))

        PlainToolTip {
            objectName: "sliderThumbLabel"
            parent: slider.handle
            visible: slider.pressed || slider.visualFocus
            text: root.config.label
        }
    }

    PlainLabel {
        objectName: "sliderValue"
        Layout.alignment: Qt.AlignHCenter
        text: root.config.label
        color: root.theme.textColor
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
}
