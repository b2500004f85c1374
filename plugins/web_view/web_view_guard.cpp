/*
 * Overrules or upholds the engine's certificate errors and puts its error domains into words; the
 * two methods share no state.
 */
#include "web_view_guard.h"

#include "config/environment.h"

#include <QSslCertificate>
#include <QUrl>
#include <QWebEngineLoadingInfo>

namespace tarnwell::plugins {

void WebViewGuard::certificateError(QWebEngineCertificateError error) const
{
    // The engine knows only the system's CAs; the sandbox build's CA is the application's own.
    const QUrl origin(config::EnvironmentConfig::serviceOrigin());
    const QUrl url = error.url();
    // A missing port counts as 443, so an origin written with :443 equals one written without. Any
    // difference in scheme, host or port ends in rejection.
    const bool ourService =
        url.scheme() == origin.scheme() && url.host() == origin.host() && url.port(443) == origin.port(443);
    const auto chain = error.certificateChain();
    // verify() reads the default configuration, which carries the build's CAs once this has run.
    config::EnvironmentConfig::tlsConfiguration();
    // Only an unknown authority can be overruled: other error types, such as an expired
    // certificate, are rejected whatever the chain says. verify() returns the errors it found, so
    // an empty list means the chain holds for this host.
    if (ourService && error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid && !chain.isEmpty()
        && QSslCertificate::verify(chain, url.host()).isEmpty()) {
        error.acceptCertificate();
        return;
    }
    error.rejectCertificate();
}

QString WebViewGuard::errorType(int domain) const
{
    switch (domain) {
    case QWebEngineLoadingInfo::InternalErrorDomain:
        return QStringLiteral("internal");
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
        return QStringLiteral("connection");
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return QStringLiteral("certificate");
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return QStringLiteral("http");
    case QWebEngineLoadingInfo::FtpErrorDomain:
        return QStringLiteral("ftp");
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return QStringLiteral("dns");
    // Also covers NoErrorDomain and numbers outside the enum.
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace tarnwell::plugins
