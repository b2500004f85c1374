#pragma once
// Deployment environment and the service's base URL, fixed once at start.

#include <QSslConfiguration>
#include <QString>

#include <optional>

namespace tarnwell::config {

enum class Environment { staging };

class EnvironmentConfig {
public:
    // Fixes the environment and the build's base URL ("https://" + host + "/api/v1").
    static void init();
    // Tests point the client at a sandbox on a port picked at run time.
    static void initWithBaseUrl(const QString& baseUrl);

    static Environment environment();
    static QString baseUrl();
    // https://host[:port] without the API path: the origin of pages such as quote slips.
    static QString serviceOrigin();

    // System CAs plus, in the sandbox build, the sandbox CA; peers are always verified. The first
    // call also makes it the process's default configuration.
    static QSslConfiguration tlsConfiguration();

private:
    static std::optional<Environment> s_environment;
    static std::optional<QString> s_baseUrl;
};

} // namespace tarnwell::config
