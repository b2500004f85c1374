import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// A product's questionnaire, new or being edited: fill it, save it as a draft, or submit it for
// pricing.
AppPage {
    id: root
    objectName: "quoteFormScreen"
    title: root.form.title

    readonly property QuoteFormScreenState form: QuoteFormScreenState {
        product: root.params.product || ""
        quoteId: root.params.id || ""
        from: root.params.from || ""
        onMessage: (text, milliseconds, error) => snackbar.show(text, milliseconds, error)
        onScrollRequested: fraction => formView.scrollByWindowShare(fraction, root.Window.height)
    }
    readonly property bool active: root.visible && root.StackView.status === StackView.Active

    // Leaving with unsaved changes asks first; then runs leave.
    function leave(then) {
        if (root.form.shouldConfirmLeave()) {
            discardDialog.then = then
            discardDialog.open()
        } else {
            then()
        }
    }

    function focusError(backwards) {
        const current = formView.rowOf(Window.activeFocusItem)
        const row = root.form.nextErrorRow(current, backwards)
        if (row >= 0)
            formView.focusRow(row)
    }

    header: FormTopBar {
        form: root.form
        onBackClicked: root.leave(() => root.router.back())
    }

    Shortcut {
        sequence: "Ctrl+S"
        enabled: root.active
        onActivated: if (!root.form.isSubmitting) root.form.save()
    }
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.active
        onActivated: if (!root.form.isSubmitting) root.form.submit()
    }
    Shortcut {
        sequence: "Ctrl+Z"
        enabled: root.active
        onActivated: root.form.undo()
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Z", "Ctrl+Y"]
        enabled: root.active
        onActivated: root.form.redo()
    }
    Shortcut {
        sequence: "Ctrl+L"
        enabled: root.active
        onActivated: root.form.toggleListening()
    }
    Shortcut {
        sequence: "F8"
        enabled: root.active
        onActivated: root.focusError(false)
    }
    Shortcut {
        sequence: "Shift+F8"
        enabled: root.active
        onActivated: root.focusError(true)
    }
    Shortcut {
        sequences: ["Esc", "Alt+Left"]
        enabled: root.active && !discardDialog.visible
        onActivated: root.leave(() => root.router.back())
    }
    Connections {
        target: root.Window.window
        enabled: root.active
        function onClosing(close) {
            if (root.form.shouldConfirmLeave()) {
                close.accepted = false
                root.leave(() => Qt.quit())
            }
        }
    }

    BusyIndicator {
        objectName: "formSpinner"
        anchors.centerIn: parent
        visible: root.form.loading
        running: visible
    }

    ErrorView {
        objectName: "formError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: root.form.errorText !== ""
        text: qsTr("Failed to load form: %1").arg(root.form.errorText)
        onRetry: root.form.retry()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: root.form.loaded

        Pane {
            id: draftOffer
            objectName: "draftOffer"
            readonly property var theme: AppTheme.of(draftOffer.Material.theme === Material.Dark)
            visible: root.form.draftOffered
            padding: 8
            leftPadding: 16
            Layout.fillWidth: true
            Accessible.role: Accessible.AlertMessage
            Accessible.name: root.form.draftQuestion
            background: Rectangle {
                color: draftOffer.theme.choiceSelectedFill
            }

            RowLayout {
                width: parent.width
                spacing: 8

                PlainLabel {
                    objectName: "draftQuestion"
                    text: root.form.draftQuestion
                    color: draftOffer.theme.choiceSelectedText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "dismissDraftButton"
                    text: qsTr("Discard")
                    flat: true
                    Accessible.name: text
                    onClicked: root.form.dismissDraft()
                }
                Button {
                    objectName: "restoreDraftButton"
                    text: qsTr("Restore")
                    highlighted: true
                    Accessible.name: text
                    onClicked: root.form.restoreDraft()
                }
            }
        }

        DynamicFormWidget {
            id: formView
            objectName: "formView"
            formModel: root.form.displayModel
            topMargin: 16
            bottomMargin: 16
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The list builds its header outside this file's context, which a bound component
            // refuses (the card would never show): this file stays unbound.
            // qmllint disable unqualified
            header: FormHeaderCard {
                form: root.form
                width: formView.contentWidth
                x: (formView.width - width) / 2
            }
            // qmllint enable unqualified
            onAnswerChanged: (questionId, value) => root.form.answerChanged(questionId, value)
            onSearchStateChanged: (questionId, term, results, isOpen) =>
                                      root.form.searchStateChanged(questionId, term, results, isOpen)
            onLimitToggled: (amount, selected) => root.form.limitToggled(amount, selected)
            onTargetPriceEdited: text => root.form.targetPriceEdited(text)
            onUploadRequested: root.form.uploadDocuments()
        }

        VoiceTranscript {
            form: root.form
            Layout.fillWidth: true
        }

        FormBottomBar {
            form: root.form
            Layout.fillWidth: true
        }
    }

    Dialog {
        id: discardDialog
        objectName: "discardDialog"
        property var then: null
        anchors.centerIn: parent
        modal: true
        title: qsTr("Discard unsaved changes?")
        footer: Row {
            spacing: 8
            layoutDirection: Qt.RightToLeft
            padding: 8
            Button {
                objectName: "discardButton"
                text: qsTr("Discard")
                flat: true
                Accessible.name: text
                onClicked: discardDialog.accept()
            }
            Button {
                objectName: "keepEditingButton"
                text: qsTr("Keep editing")
                flat: true
                Accessible.name: text
                onClicked: discardDialog.reject()
            }
        }
        onAccepted: {
            const then = discardDialog.then
            discardDialog.then = null
            root.form.discardChanges()
            if (then)
                then()
        }
        onRejected: discardDialog.then = null
    }

    // Over the form, never over the bottom bar's buttons.
    Snackbar {
        id: snackbar
        objectName: "snackbar"
        parent: formView
    }
}
