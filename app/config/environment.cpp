/*
 * Keeps one base URL for the whole process in static optionals that stay empty until an init call
 * fills them. The readers throw std::logic_error before that, so init has to run ahead of the
 * first client that asks for the URL. The TLS configuration does not depend on that state and is
 * built on its first request.
 */
#include "config/environment.h"

#include <QFile>
#include <QSslCertificate>
#include <QUrl>

#include <stdexcept>

namespace tarnwell::config {

std::optional<Environment> EnvironmentConfig::s_environment;
std::optional<QString> EnvironmentConfig::s_baseUrl;

void EnvironmentConfig::init()
{
    initWithBaseUrl(QStringLiteral("https://") + QStringLiteral(TARNWELL_SERVICE_HOST) + QStringLiteral("/api/v1"));
}

void EnvironmentConfig::initWithBaseUrl(const QString& baseUrl)
{
    // Checked before either static is written, so a refused second call leaves the first values
    // standing.
    if (s_baseUrl) throw std::logic_error("EnvironmentConfig::init called twice");
    s_environment = Environment::staging;
    QString url = baseUrl;
    // Drops every trailing slash: "host/api//" is stored as "host/api".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    s_baseUrl = url;
}

Environment EnvironmentConfig::environment()
{
    if (!s_environment) throw std::logic_error("EnvironmentConfig read before init");
    return *s_environment;
}

QString EnvironmentConfig::baseUrl()
{
    if (!s_baseUrl) throw std::logic_error("EnvironmentConfig read before init");
    return *s_baseUrl;
}

QString EnvironmentConfig::serviceOrigin()
{
    const QUrl url(baseUrl());
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QSslConfiguration EnvironmentConfig::tlsConfiguration()
{
    // A function-local static runs the lambda once, so the process default is also set once.
    static const QSslConfiguration config = [] {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setPeerVerifyMode(QSslSocket::VerifyPeer);
        QFile ca(QStringLiteral(":/tls/extra-ca.pem"));
        // Without this resource the open fails and the default configuration's CAs stand alone.
        if (ca.open(QIODevice::ReadOnly)) c.addCaCertificates(QSslCertificate::fromData(ca.readAll(), QSsl::Pem));
        // Certificate checks outside our own client (the web view's pages) trust the same CAs.
        // Built on first use, not at start: loading TLS and the system's CAs costs the first frame.
        QSslConfiguration::setDefaultConfiguration(c);
        return c;
    }();
    return config;
}

} // namespace tarnwell::config
