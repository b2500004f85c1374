import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtWebEngine
import Tarnwell

// An underwriter's quote slip (or VRI document) as the service renders it.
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
                onClicked: root.reloadPage()
            }
        ]
    }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: root.visible && root.StackView.status === StackView.Active
        onActivated: root.reloadPage()
    }
    Shortcut {
        sequences: ["Esc", "Alt+Left"]
        enabled: root.visible && root.StackView.status === StackView.Active
        onActivated: root.StackView.view.pop()
    }

    // The token travels in the page address: nothing of these pages is kept on disk.
    readonly property WebEngineProfile privateProfile: WebEngineProfile { offTheRecord: true }

    Component {
        id: webViewComponent
        WebEngineView {
            objectName: "slipWebView"
            backgroundColor: "white"
            settings.javascriptEnabled: true
            Component.onCompleted: {
                // qmllint disable
                profile = root.privateProfile
                userScripts.collection = [{ name: "resourceWatch", sourceCode: root.slip.resourceWatchScript(),
                                            injectionPoint: WebEngineScript.DocumentCreation,
                                            worldId: WebEngineScript.MainWorld }]
                // qmllint enable
                url = root.slip.pageUrl
            }
            onLoadingChanged: info => {
                switch (info.status) {
                case WebEngineView.LoadStartedStatus:
                    root.slip.pageStarted()
                    break
                case WebEngineView.LoadFailedStatus:
                    root.slip.mainFrameFailed(info.errorString, info.errorCode, info.errorDomain, info.url)
                    break
                default:
                    root.slip.pageFinished()
                }
            }
            onJavaScriptConsoleMessage: (level, message, lineNumber, sourceID) => {
                root.slip.consoleMessage(level, message)
            }
            onCertificateError: error => root.slip.certificateError(error)
        }
    }

    function reloadPage() {
        const view = webLoader.item as WebEngineView
        if (view)
            view.reload()
    }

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
