pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The quotes tab: every quote of the office as cards, newest first.
AppPage {
    id: root
    objectName: "quoteListScreen"
    title: qsTr("Quotes")

    readonly property AllQuotesView quotesView: AllQuotesView {
        // The filter's Clear and "Clear filters" empty the search field too.
        onFilterChanged: {
            if (search.text !== searchText)
                search.text = searchText
        }
    }

    header: AppTopBar {
        title: qsTr("Quotes")
        actions: [
            ToolButton {
                objectName: "filterButton"
                icon.source: AppTheme.icon("filter")
                icon.color: root.quotesView.filtered ? root.theme.filterActive : root.theme.topBarForeground
                Accessible.name: qsTr("Filter")
                ToolTip.text: qsTr("Filter")
                ToolTip.visible: hovered
                onClicked: filterPopup.open()
            }
        ]
    }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: root.visible && root.StackView.status === StackView.Active
        onActivated: root.quotesView.refresh()
    }
    Shortcut {
        sequences: ["Ctrl+F"]
        enabled: root.visible && root.StackView.status === StackView.Active
        onActivated: search.field.forceActiveFocus()
    }

    ProductSelectorSheet { id: productSelector }
    QuoteFilterPopup {
        id: filterPopup
        quotesView: root.quotesView
        x: (root.width - width) / 2
        y: 16
    }

    BusyIndicator {
        objectName: "quotesSpinner"
        anchors.centerIn: parent
        visible: root.quotesView.loading
        running: visible
    }

    ErrorView {
        objectName: "quotesError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: root.quotesView.errorText !== ""
        text: qsTr("Failed to load quotes: %1").arg(root.quotesView.errorText)
        onRetry: root.quotesView.refresh()
    }

    ColumnLayout {
        anchors.fill: parent
        visible: root.quotesView.hasValue
        spacing: 0

        AppTextField {
            id: search
            objectName: "quoteSearch"
            label: qsTr("Search by insured or quote id")
            leadingIcon: "search"
            trailingIcon: text !== "" ? "close" : ""
            trailingToolTip: qsTr("Clear search")
            Layout.fillWidth: true
            Layout.maximumWidth: 720
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 16
            Layout.bottomMargin: 4
            onEdited: text => root.quotesView.searchText = text
            onTrailingClicked: root.quotesView.searchText = ""
        }

        RowLayout {
            visible: root.quotesView.filtered
            Layout.fillWidth: true
            Layout.maximumWidth: 720
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            PlainLabel {
                objectName: "filterSummary"
                text: qsTr("Showing %1 of %2").arg(root.quotesView.shownCount).arg(root.quotesView.totalCount)
                color: root.theme.subtle
                Layout.fillWidth: true
            }
            Button {
                text: qsTr("Clear filters")
                flat: true
                Accessible.name: text
                onClicked: root.quotesView.clearFilter()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "quoteList"
                anchors.fill: parent
                anchors.topMargin: 8
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.DragOverBounds
                spacing: 12
                clip: true
                model: root.quotesView.quotes
                ScrollBar.vertical: ScrollBar {}
                bottomMargin: 88 // room above the floating button
                delegate: QuoteCard {
                    width: Math.min(ListView.view.width - 32, 720)
                    x: (ListView.view.width - width) / 2
                    onClicked: root.quotesView.openQuote(index)
                }
            }

            PlainLabel {
                objectName: "emptyText"
                anchors.centerIn: parent
                visible: root.quotesView.shownCount === 0
                text: root.quotesView.totalCount === 0 ? qsTr("No quotes yet. Create your first quote!")
                                                       : qsTr("No quotes match the filter")
                color: root.theme.subtle
            }

            PullToRefresh {
                objectName: "quotesPull"
                flickable: list
                onRefresh: root.quotesView.refresh()
            }
        }
    }

    Button {
        id: fab
        objectName: "newQuoteButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        text: qsTr("New Quote")
        icon.source: AppTheme.icon("add")
        highlighted: true
        Material.elevation: 6
        Accessible.name: text
        leftPadding: 16
        rightPadding: 20
        topInset: 0
        bottomInset: 0
        implicitHeight: 56
        background: Rectangle {
            radius: 16
            color: fab.down ? Qt.darker(AppTheme.primary, 1.1) : AppTheme.primary
        }
        onClicked: productSelector.open()
    }
}
