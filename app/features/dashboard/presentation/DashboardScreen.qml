import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The dashboard tab: the office's quotes counted by status, and the quick actions.
AppPage {
    id: root
    objectName: "dashboardScreen"
    title: qsTr("Dashboard")
    header: AppTopBar { title: qsTr("Dashboard") }

    readonly property AllQuotesView quotesView: AllQuotesView {}

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: root.visible && root.StackView.status === StackView.Active
        onActivated: root.quotesView.refresh()
    }

    ProductSelectorSheet { id: productSelector }

    Flickable {
        id: flick
        objectName: "dashboardFlick"
        anchors.fill: parent
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        contentHeight: Math.max(content.implicitHeight + 32, height)
        ScrollBar.vertical: ScrollBar {}

        BusyIndicator {
            objectName: "dashboardSpinner"
            visible: root.quotesView.loading
            running: visible
            x: (flick.width - width) / 2
            y: (flick.height - height) / 2
        }

        ErrorView {
            objectName: "dashboardError"
            visible: root.quotesView.errorText !== ""
            text: qsTr("Failed to load: %1").arg(root.quotesView.errorText)
            width: Math.min(flick.width - 32, 480)
            x: (flick.width - width) / 2
            y: (flick.height - height) / 2
            onRetry: root.quotesView.refresh()
        }

        ColumnLayout {
            id: content
            visible: root.quotesView.hasValue
            width: Math.min(flick.width - 32, 720)
            x: (flick.width - width) / 2
            y: 16
            spacing: 12

            Image {
                source: root.theme.logo
                sourceSize.height: 80
                Layout.preferredHeight: 80
                fillMode: Image.PreserveAspectFit
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 8
                Accessible.ignored: true
            }

            SummaryCard {
                objectName: "quotedCard"
                label: qsTr("Quoted")
                count: root.quotesView.quotedCount
                countLine: root.quotesView.countText(count)
                accent: AppTheme.quoteStatusColor(root.theme, QuoteStatus.Quoted)
                iconName: "check_circle_outline"
                Layout.fillWidth: true
                onClicked: root.quotesView.go("/quotes")
            }
            SummaryCard {
                objectName: "pendingReviewCard"
                label: qsTr("Pending Review")
                count: root.quotesView.pendingReviewCount
                countLine: root.quotesView.countText(count)
                accent: AppTheme.quoteStatusColor(root.theme, QuoteStatus.ForStamping)
                iconName: "hourglass_empty"
                Layout.fillWidth: true
                onClicked: root.quotesView.go("/quotes")
            }
            SummaryCard {
                objectName: "boundCard"
                label: qsTr("Bound")
                count: root.quotesView.boundCount
                countLine: root.quotesView.countText(count)
                accent: AppTheme.quoteStatusColor(root.theme, QuoteStatus.Bound)
                iconName: "verified"
                Layout.fillWidth: true
                onClicked: root.quotesView.go("/quotes")
            }

            PlainLabel {
                text: qsTr("Quick Actions")
                font.pixelSize: 18
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
                Layout.topMargin: 12
            }

            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                QuickActionCard {
                    objectName: "newQuoteAction"
                    text: qsTr("New Quote")
                    iconName: "add_circle_outline"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: productSelector.open()
                }
                QuickActionCard {
                    objectName: "viewAllAction"
                    text: qsTr("View All")
                    iconName: "list"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    onClicked: root.quotesView.go("/quotes")
                }
            }
        }
    }

    PullToRefresh {
        objectName: "dashboardPull"
        flickable: flick
        onRefresh: root.quotesView.refresh()
    }
}
