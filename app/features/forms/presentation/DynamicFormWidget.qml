pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Qt.labs.qmlmodels
import Tarnwell

// The questionnaire: the display model's rows as section cards, the document card and the
// coverage limits. Only rows on screen (and a margin) exist; Tab and F8 move through questions in
// display order, bringing rows into view as they go.
ListView {
    id: root

    required property var formModel // FormDisplayModel
    // Reports of the controls, for the screen to apply.
    signal answerChanged(string questionId, var value)
    signal searchStateChanged(string questionId, string term, var results, bool isOpen)
    signal limitToggled(var amount, bool selected)
    signal targetPriceEdited(string text)
    signal uploadRequested()

    readonly property int contentWidth: Math.min(width - 32, 900)

    model: root.formModel
    clip: true
    reuseItems: false
    cacheBuffer: 1200
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    keyNavigationEnabled: false

    NumberAnimation {
        id: voiceScroll
        target: root
        property: "contentY"
        duration: 250
        easing.type: Easing.OutCubic
    }

    // Scrolls by a share of the window's height (negative: up), within the list's bounds.
    function scrollByWindowShare(fraction, windowHeight) {
        const top = root.originY - root.topMargin
        const bottom = Math.max(top, root.originY + root.contentHeight + root.bottomMargin - root.height)
        const from = voiceScroll.running ? voiceScroll.to : root.contentY
        voiceScroll.stop()
        voiceScroll.from = root.contentY
        voiceScroll.to = Math.max(top, Math.min(bottom, from + windowHeight * fraction))
        voiceScroll.start()
    }

    // The first focusable control of a row's item, or null.
    function firstFocusable(item) {
        if (!item)
            return null
        const next = item.nextItemInFocusChain(true)
        let parent = next
        while (parent && parent !== item)
            parent = parent.parent
        return parent === item ? next : null
    }

    // Focuses a row's control (inOrder: its first focusable item, such as the help button, as Tab
    // goes).
    function focusRow(row, inOrder) {
        if (row < 0 || row >= root.count)
            return false
        root.positionViewAtIndex(row, ListView.Contain)
        const item = root.itemAtIndex(row)
        const control = !inOrder && item && item.fieldItem ? root.firstFocusable(item.fieldItem) : null
        const target = control || root.firstFocusable(item)
        if (!target)
            return false
        target.forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    // Tab leaving the last control of a row goes to the next row with a control, in display order.
    function moveFocus(fromRow, backwards) {
        for (let row = fromRow + (backwards ? -1 : 1); row >= 0 && row < root.count; row += backwards ? -1 : 1) {
            if (root.focusRow(row, true))
                return true
        }
        return false
    }

    function rowOf(item) {
        for (let p = item; p; p = p.parent) {
            if (p.parent === root.contentItem)
                return root.indexAt(p.x + 1, p.y + 1)
        }
        return -1
    }

    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab)
            return
        const focused = Window.activeFocusItem
        const row = root.rowOf(focused)
        if (row < 0)
            return
        const backwards = event.key === Qt.Key_Backtab
        const rowItem = root.itemAtIndex(row)
        const next = focused.nextItemInFocusChain(!backwards)
        let inside = next
        while (inside && inside !== rowItem)
            inside = inside.parent
        if (inside === rowItem && next !== focused)
            return // the chain stays within this row: the default move is right
        if (root.moveFocus(row, backwards))
            event.accepted = true
    }

    delegate: DelegateChooser {
        role: "kind"

        DelegateChoice {
            roleValue: "sectionHeader"
            FormSectionHeader {
                width: root.contentWidth
                x: (root.width - width) / 2
            }
        }
        DelegateChoice {
            roleValue: "question"
            FormQuestionBlock {
                width: root.contentWidth
                x: (root.width - width) / 2
                countries: root.formModel.countries
                currencies: root.formModel.currencies
                onEdited: (questionId, value) => root.answerChanged(questionId, value)
                onSearchStateChanged: (questionId, term, results, isOpen) =>
                                          root.searchStateChanged(questionId, term, results, isOpen)
            }
        }
        DelegateChoice {
            roleValue: "sectionEnd"
            FormSectionEnd {
                width: root.contentWidth
                x: (root.width - width) / 2
            }
        }
        DelegateChoice {
            roleValue: "documents"
            DocumentUploadCard {
                width: root.contentWidth
                x: (root.width - width) / 2
                onUploadRequested: root.uploadRequested()
            }
        }
        DelegateChoice {
            roleValue: "limits"
            LimitSelector {
                width: root.contentWidth
                x: (root.width - width) / 2
                onToggled: (amount, selected) => root.limitToggled(amount, selected)
                onTargetPriceEdited: text => root.targetPriceEdited(text)
            }
        }
    }
}
