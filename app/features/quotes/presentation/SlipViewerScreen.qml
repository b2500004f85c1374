pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtWebEngine
import Tarnwell

// An underwriter's quote slip (or VRI document) as the service renders it.
AppPage {
    id: root
    objectName: "slipViewerScreen"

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
                Repeater {
                    model: ["en", "es"]
                    delegate: Button {
                        id: segment
                        required property string modelData
                        objectName: "language_" + segment.modelData
                        text: segment.modelData.toUpperCase()
                        readonly property bool selected: root.slip.selectedLanguage === segment.modelData
                        enabled: root.slip.offers(segment.modelData)
                        flat: !selected
                        highlighted: selected
                        Material.accent: "white"
                        Material.foreground: selected ? AppTheme.primary : "white"
                        Accessible.checked: selected
                        Accessible.name: text
                        implicitWidth: 56
                        onClicked: root.slip._onLanguageChanged(segment.modelData)
                    }
                }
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
    WebEngineProfile {
        id: privateProfile
        offTheRecord: true
    }

    Component {
        id: webViewComponent
        WebEngineView {
            objectName: "slipWebView"
            profile: privateProfile
            backgroundColor: "white"
            settings.javascriptEnabled: true
            Component.onCompleted: url = root.slip.pageUrl
            onLoadingChanged: info => {
                switch (info.status) {
                case WebEngineView.LoadStartedStatus:
                    root.slip.pageStarted()
                    break
                case WebEngineView.LoadFailedStatus:
                    root.slip.resourceError(info.errorString, info.errorCode, root.domainName(info.errorDomain),
                                            info.url, true)
                    break
                default:
                    root.slip.pageFinished()
                }
            }
            onJavaScriptConsoleMessage: (level, message, lineNumber, sourceID) => {
                root.slip.consoleMessage(level, message, sourceID)
            }
            onCertificateError: error => root.slip.certificateError(error)
        }
    }

    function reloadPage() {
        const view = webLoader.item as WebEngineView
        if (view)
            view.reload()
    }

    function domainName(domain) {
        switch (domain) {
        case WebEngineView.InternalErrorDomain: return "internal"
        case WebEngineView.ConnectionErrorDomain: return "connection"
        case WebEngineView.CertificateErrorDomain: return "certificate"
        case WebEngineView.HttpErrorDomain: return "http"
        case WebEngineView.FtpErrorDomain: return "ftp"
        case WebEngineView.DnsErrorDomain: return "dns"
        default: return "unknown"
        }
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
