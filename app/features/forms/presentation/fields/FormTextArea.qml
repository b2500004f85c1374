import QtQuick
import QtQuick.Controls.Material
import Tarnwell

// Free text over four lines, line breaks included; every edit reports the whole text. Takes over
// outside values as the single-line fields do.
FocusScope {
    id: root

    property var value: ""
    property string accessibleName
    property string previousValue
    property bool takingOver: false
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal edited(var newValue)

    // Width comes from the parent: wrapped text has no width of its own.
    implicitHeight: area.implicitHeight

    Component.onCompleted: {
        root.previousValue = FieldLogic.text(root.value)
        root.takingOver = true
        area.text = root.previousValue
        root.takingOver = false
    }
    onValueChanged: {
        const next = FieldLogic.text(root.value)
        if (next === root.previousValue)
            return
        root.previousValue = next
        if (next !== area.text) {
            root.takingOver = true
            area.text = next
            root.takingOver = false
        }
    }

    PlainTextArea {
        id: area
        objectName: "textAreaInput"
        width: root.width
        // Four lines high whatever it holds; longer text scrolls inside.
        implicitHeight: 4 * fontMetrics.lineSpacing + topPadding + bottomPadding
        height: implicitHeight
        clip: true
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        activeFocusOnTab: true
        color: root.theme.textColor
        font.pixelSize: 16
        leftPadding: 16
        rightPadding: 16
        topPadding: 12
        bottomPadding: 12
        Accessible.name: root.accessibleName
        background: FieldOutline { focused: area.activeFocus }
        // Tab moves on to the next control rather than into the text.
        Keys.onTabPressed: event => {
            const next = area.nextItemInFocusChain(true)
            if (next)
                next.forceActiveFocus(Qt.TabFocusReason)
            event.accepted = true
        }
        onTextChanged: {
            if (!root.takingOver)
                root.edited(area.text)
        }

        FontMetrics {
            id: fontMetrics
            font: area.font
        }
    }
}
