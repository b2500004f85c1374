import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// One quote: its information, the underwriters' priced options and what can be done with it.
AppPage {
    id: root
    objectName: "quoteDetailScreen"
    title: root.detail.title

    readonly property QuoteDetailScreenState detail: QuoteDetailScreenState {
        quoteId: root.params.id || ""
        product: root.params.product || ""
        onMessage: (text, milliseconds) => snackbar.show(text, milliseconds)
    }
    readonly property bool wide: pricing.width >= 600

    header: AppTopBar {
        title: root.detail.title
        showBack: true
        onBackClicked: root.router.back()
        actions: [
            ToolButton {
                objectName: "editAction"
                visible: root.detail.showEditAction
                icon.source: AppTheme.icon("edit")
                icon.color: root.theme.topBarForeground
                Accessible.name: qsTr("Edit Quote")
                ToolTip.text: qsTr("Edit Quote")
                ToolTip.visible: hovered
                onClicked: root.detail.editQuote()
            }
        ]
    }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: root.visible && root.StackView.status === StackView.Active
        onActivated: root.detail.refresh()
    }
    Shortcut {
        sequences: ["Esc", "Alt+Left"]
        enabled: root.visible && root.StackView.status === StackView.Active
        onActivated: root.router.back()
    }

    // By address: naming the type here would load the web engine with this screen.
    function openSlip(option) {
        if (root.detail.canOpenSlip(option))
            root.StackView.view.push(Qt.resolvedUrl("SlipViewerScreen.qml"), root.detail.slipArguments(option))
    }

    BusyIndicator {
        objectName: "detailSpinner"
        anchors.centerIn: parent
        visible: root.detail.loading
        running: visible
    }

    ErrorView {
        objectName: "detailError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: root.detail.errorText !== ""
        text: qsTr("Failed to load quote: %1").arg(root.detail.errorText)
        onRetry: root.detail.refresh()
    }

    Flickable {
        id: flick
        objectName: "detailFlick"
        anchors.fill: parent
        visible: root.detail.hasQuote
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        contentHeight: Math.max(page.implicitHeight + 32, height + 1) // always scrollable
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: page
            width: Math.min(flick.width - 32, 1100)
            x: (flick.width - width) / 2
            y: 16
            spacing: 16

            QuoteInfoCard {
                detail: root.detail
                Layout.fillWidth: true
            }

            Item {
                id: pricing
                objectName: "pricingSection"
                visible: root.detail.options.length > 0
                Layout.fillWidth: true
                implicitHeight: root.wide ? table.implicitHeight : cards.implicitHeight
                PricingTable {
                    id: table
                    visible: root.wide
                    width: parent.width
                    options: root.wide ? root.detail.options : []
                    onOpenSlip: option => root.openSlip(option)
                }
                PricingCards {
                    id: cards
                    visible: !root.wide
                    width: parent.width
                    options: root.wide ? [] : root.detail.options
                    onOpenSlip: option => root.openSlip(option)
                }
            }

            QuoteActions {
                detail: root.detail
                Layout.fillWidth: true
            }
        }
    }

    PullToRefresh {
        objectName: "detailPull"
        flickable: flick
        onRefresh: root.detail.refresh()
    }

    Snackbar {
        id: snackbar
        objectName: "snackbar"
    }
}
