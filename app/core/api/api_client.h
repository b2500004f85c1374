#pragma once
// The one client for every service call except the three authentication endpoints.

#include "core/api/auth_interceptor.h"
#include "core/api/http_client.h"

#include <QObject>

namespace tarnwell::auth {
class TokenManager;
}

namespace tarnwell::api {

class ApiClient : public QObject {
    Q_OBJECT
public:
    ApiClient(AuthInterceptor::LogoutCallback onLogout, AuthInterceptor::RefreshCallback onRefreshToken,
              auth::TokenManager* tokenManager, QObject* parent = nullptr);

    // maxResponseBytes, when given, replaces the default limit on the answer's size for this call.
    QCoro::Task<Response> get(QString path, QueryParameters queryParameters = {},
                              std::optional<qint64> maxResponseBytes = std::nullopt);
    QCoro::Task<Response> post(QString path, Json body, std::optional<qint64> maxResponseBytes = std::nullopt);

    HttpClient* dio() const { return _dio; }

private:
    auth::TokenManager* _tokenManager;
    AuthInterceptor::RefreshCallback _onRefreshToken;
    AuthInterceptor::LogoutCallback _onLogout;
    HttpClient* _dio = nullptr;
};

} // namespace tarnwell::api
