import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// The single-line field of the text, number and money controls. It takes over a new value only
// when it differs from the previous one and from what the field shows, so typing (which comes
// back as the same value) never moves the cursor while values set from outside show at once.
// Money shows its thousands grouped as typed; the grouping commas never reach the value.
TextField {
    id: root

    enum Filter { None, Digits, Money }

    property var value: ""
    property string prefix
    property int filter: OutlinedTextInput.Filter.None
    property string accessibleName
    property string previousValue
    property string lastText
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    signal edited(var newValue)

    // What an edit reports for the shown text.
    function reported(shown) {
        return root.filter === OutlinedTextInput.Filter.Money ? FieldLogic.moneyAmount(shown) : shown
    }
    // What the field shows for a value's text.
    function shown(value) {
        return root.filter === OutlinedTextInput.Filter.Money ? FieldLogic.groupedAmount(value) : value
    }

    function takeOver() {
        const next = FieldLogic.text(root.value)
        if (next === root.previousValue)
            return
        root.previousValue = next
        if (root.reported(next) !== root.reported(root.text)) {
            root.text = root.shown(next)
            root.lastText = root.text
        }
    }

    selectByMouse: true
    activeFocusOnTab: true
    color: theme.textColor
    font.pixelSize: 16
    leftPadding: 16 + (root.prefix !== "" ? prefixLabel.implicitWidth : 0)
    rightPadding: 16
    topPadding: 12
    bottomPadding: 12
    Accessible.name: root.accessibleName
    background: FieldOutline { focused: root.activeFocus }
    // Money refuses a second point, two commas in a row and a comma after the point.
    validator: root.filter === OutlinedTextInput.Filter.Money ? moneyValidator : null

    RegularExpressionValidator {
        id: moneyValidator
        regularExpression: /^(?!.*,,)(?!.*\.[^.,]*[.,]).*$/
    }

    Component.onCompleted: {
        root.previousValue = FieldLogic.text(root.value)
        root.text = root.shown(root.previousValue)
        root.lastText = root.text
    }
    onValueChanged: takeOver()

    onTextEdited: {
        if (root.filter === OutlinedTextInput.Filter.Money) {
            const cursor = FieldLogic.groupedCursor(root.text, root.cursorPosition)
            if (cursor < 0) {
                // Other characters between the marks hid them from the validator: refused as well.
                root.text = root.lastText
                return
            }
            const grouped = FieldLogic.groupedEdit(root.text)
            if (grouped !== root.text)
                root.text = grouped
            root.cursorPosition = cursor
        } else if (root.filter === OutlinedTextInput.Filter.Digits) {
            const kept = FieldLogic.digitsOnly(root.text)
            if (kept !== root.text) {
                const cursor = FieldLogic.filteredCursor(root.text, root.cursorPosition, false)
                root.text = kept
                root.cursorPosition = cursor
            }
        }
        // A keystroke the filter refused changes nothing and reports nothing.
        if (root.text === root.lastText)
            return
        root.lastText = root.text
        root.edited(root.reported(root.text))
    }

    PlainLabel {
        id: prefixLabel
        objectName: "prefix"
        visible: root.prefix !== ""
        text: root.prefix
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        font: root.font
        color: root.theme.subtle
    }
}
