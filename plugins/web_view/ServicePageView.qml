import QtQuick
import QtWebEngine
import Tarnwell.WebView

// A page of the underwriting service in the web engine: scripts on, white behind the page, the
// service's own certificates trusted, and the engine's load events in plain terms.
WebEngineView {
    id: root

    // Loaded once the view is complete; later loads go through url or reload().
    property url pageUrl
    property WebEngineProfile pageProfile
    // Runs in the page's main world before the page's own scripts.
    property string watchScript

    signal pageStarted
    signal pageFinished
    signal pageFailed(string description, int code, string type, url failingUrl)
    signal consoleLine(int level, string message)

    backgroundColor: "white"
    settings.javascriptEnabled: true

    Component.onCompleted: {
        // qmllint disable
        if (root.pageProfile)
            profile = root.pageProfile
        if (root.watchScript !== "")
            userScripts.collection = [{ name: "watch", sourceCode: root.watchScript,
                                        injectionPoint: WebEngineScript.DocumentCreation,
                                        worldId: WebEngineScript.MainWorld }]
        // qmllint enable
        url = root.pageUrl
    }
    onLoadingChanged: info => {
        switch (info.status) {
        case WebEngineView.LoadStartedStatus:
            root.pageStarted()
            break
        case WebEngineView.LoadFailedStatus:
            root.pageFailed(info.errorString, info.errorCode, WebViewGuard.errorType(info.errorDomain), info.url)
            break
        default:
            root.pageFinished()
        }
    }
    onJavaScriptConsoleMessage: (level, message, lineNumber, sourceID) => root.consoleLine(level, message)
    onCertificateError: error => WebViewGuard.certificateError(error)
}
