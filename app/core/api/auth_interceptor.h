#pragma once
// Adds the bearer token to every request and, on a 401 with an expired token, refreshes once,
// replays the request and settles the calls that failed meanwhile.

#include "core/api/http_client.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwell::auth {
class TokenManager;
}

namespace tarnwell::api {

class AuthInterceptor : public Interceptor {
public:
    using LogoutCallback = std::function<QCoro::Task<>()>;
    using RefreshCallback = std::function<QCoro::Task<bool>()>;

    AuthInterceptor(LogoutCallback onLogout, RefreshCallback onRefreshToken, auth::TokenManager* tokenManager);

    QCoro::Task<> onRequest(RequestOptions& options) override;
    QCoro::Task<> onError(RequestError error, ErrorHandler handler) override;

    static bool _isAuthEndpoint(const QString& path);

private:
    QCoro::Task<> _processPendingRequests(bool success);
    QCoro::Task<> handleExpired(RequestError error, ErrorHandler handler);
    QCoro::Task<Response> replay(RequestOptions options, QString token);

    auth::TokenManager* _tokenManager;
    RefreshCallback _onRefreshToken;
    LogoutCallback _onLogout;
    bool _isRefreshing = false;
    std::vector<std::pair<ErrorHandler, RequestOptions>> _pendingRequests;
    std::optional<QDateTime> _lastRefreshFailure;
};

} // namespace tarnwell::api
