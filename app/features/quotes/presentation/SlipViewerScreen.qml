import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell
import Tarnwell.WebView

// An underwriter's quote slip (or VRI document) as the service renders it. Other screens open it by
// its address and never name its type, so the web engine loads with the first slip, not at start-up.
AppPage {
    id: root
    objectName: "slipViewerScreen"
    title: root.slip.title

    property string quoteId
    property string product
    property int underwriterId
    property string underwriterName
    property bool isVri

    readonly property SlipViewerScreenState slip: SlipViewerScreenState {
        quoteId: root.quoteId
        product: root.product
        underwriterId: root.underwriterId
        underwriterName: root.underwriterName
        isVri: root.isVri
        onPageChanged: {
            webLoader.active = false
            webLoader.active = hasWebView
        }
        onReloadRequested: {
            const view = webLoader.item as ServicePageView
            if (view)
                view.reload()
        }
        onRenewRequested: address => {
            const view = webLoader.item as ServicePageView
            if (view)
                view.url = address
        }
    }

    header: AppTopBar {
        title: root.slip.title
        showBack: true
        onBackClicked: root.StackView.view.pop()
        actions: [
            Row {
                objectName: "languageSelector"
                visible: root.slip.availableLanguages.length > 1
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                spacing: 0
                LanguageSegment { language: "en"; slip: root.slip }
                LanguageSegment { language: "es"; slip: root.slip }
            },
            ToolButton {
                objectName: "reloadButton"
                visible: root.slip.hasWebView && !root.slip.hasError
                icon.source: AppTheme.icon("refresh")
                icon.color: root.theme.topBarForeground
                Accessible.name: qsTr("Reload")
                ToolTip.text: qsTr("Reload")
                ToolTip.visible: hovered
                onClicked: root.slip.reload()
            }
        ]
    }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: root.visible && root.StackView.status === StackView.Active
        onActivated: root.slip.reload()
    }
    Shortcut {
        sequences: ["Esc", "Alt+Left"]
        enabled: root.visible && root.StackView.status === StackView.Active
        onActivated: root.StackView.view.pop()
    }

    // The token travels in the page address: nothing of these pages is kept on disk.
    readonly property PrivateProfile privateProfile: PrivateProfile {}

    // qmllint disable unqualified
    Component {
        id: webViewComponent
        ServicePageView {
            objectName: "slipWebView"
            pageUrl: root.slip.pageUrl
            pageProfile: root.privateProfile
            watchScript: root.slip.resourceWatchScript()
            onPageStarted: root.slip.pageStarted()
            onPageFinished: root.slip.pageFinished()
            onPageFailed: (description, code, type, failingUrl) => {
                root.slip.mainFrameFailed(description, code, type, failingUrl)
            }
            onConsoleLine: (level, message) => root.slip.consoleMessage(level, message)
        }
    }
    // qmllint enable unqualified

    // A new web view for every load of the slip; leaving the screen drops it.
    Loader {
        id: webLoader
        anchors.fill: parent
        visible: !root.slip.hasError
        active: false
        sourceComponent: webViewComponent
    }

    Rectangle {
        objectName: "loadingCover"
        anchors.fill: parent
        visible: !root.slip.hasError && root.slip.hasWebView && root.slip.loading
        color: "white"
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
        }
    }

    BusyIndicator {
        objectName: "slipSpinner"
        anchors.centerIn: parent
        visible: !root.slip.hasError && !root.slip.hasWebView
        running: visible
    }

    ErrorView {
        objectName: "slipError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        visible: root.slip.hasError
        heading: qsTr("Failed to load slip")
        text: root.slip.errorText
        filledRetry: true
        onRetry: root.slip.retry()
    }
}
