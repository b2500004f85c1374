#pragma once
// What pages in the web view may trust, and the engine's failures in words for the log. Lives in
// the Tarnwell.WebView QML module, so it loads with the web engine and never at start-up.

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QtWebEngineCore/qwebenginecertificateerror.h>

namespace tarnwell::plugins {

class WebViewGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Trusts only the service's own origin, with a chain that the build's CAs verify for its host.
    Q_INVOKABLE void certificateError(QWebEngineCertificateError error) const;
    // The load's error domain (WebEngineLoadingInfo.errorDomain) as one word.
    Q_INVOKABLE QString errorType(int domain) const;
};

} // namespace tarnwell::plugins
