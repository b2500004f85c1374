/*
 * Sets up one HttpClient with the service's address, JSON headers and an AuthInterceptor, then
 * forwards get and post to it. Tokens, refreshes and logout are thus handled beneath this class,
 * and callers see only a response or an exception.
 */
#include "core/api/api_client.h"

#include "config/environment.h"

namespace tarnwell::api {

ApiClient::ApiClient(AuthInterceptor::LogoutCallback onLogout, AuthInterceptor::RefreshCallback onRefreshToken,
                     auth::TokenManager* tokenManager, QObject* parent)
    : QObject(parent)
    , _tokenManager(tokenManager)
    , _onRefreshToken(std::move(onRefreshToken))
    , _onLogout(std::move(onLogout))
{
    BaseOptions options;
    // Read once here, so EnvironmentConfig must be initialised before a client is built, or the
    // constructor throws.
    options.baseUrl = config::EnvironmentConfig::baseUrl();
    options.connectTimeout = std::chrono::seconds(30);
    options.receiveTimeout = std::chrono::seconds(30);
    options.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                       {QStringLiteral("Accept"), QStringLiteral("application/json")}};
    _dio = new HttpClient(std::move(options), this);
    // The interceptor keeps the raw token manager pointer, so the manager has to outlive any hook
    // still running.
    _dio->addInterceptor(std::make_shared<AuthInterceptor>(_onLogout, _onRefreshToken, _tokenManager));
}

QCoro::Task<Response> ApiClient::get(QString path, QueryParameters queryParameters,
                                     std::optional<qint64> maxResponseBytes)
{
    return _dio->get(std::move(path), std::move(queryParameters), maxResponseBytes);
}

QCoro::Task<Response> ApiClient::post(QString path, Json body, std::optional<qint64> maxResponseBytes)
{
    return _dio->post(std::move(path), std::move(body), maxResponseBytes);
}

} // namespace tarnwell::api
