#pragma once
// Sign-in, refresh and sign-out against the three authentication endpoints, through a client of
// its own so that the authorization interceptor never sees these calls.

#include "core/api/http_client.h"
#include "core/async/deferred.h"
#include "core/auth/token_manager.h"

#include <QObject>

#include <functional>
#include <optional>

namespace tarnwell::auth {

class AuthService : public QObject {
    Q_OBJECT
public:
    using StateCallback =
        std::function<void(bool authenticated, std::optional<QString> userId, std::optional<QString> name)>;

    AuthService(StateCallback onAuthStateChanged, TokenManager* tokenManager, QObject* parent = nullptr);

    // True when signed in; raises api::ApiException with a message for the broker on refusal.
    QCoro::Task<bool> login(QString username, QString password);
    // True when a new access token was stored; never raises. Overlapping calls share one request.
    QCoro::Task<bool> refreshToken();
    QCoro::Task<> logout();
    QCoro::Task<bool> checkAuthStatus();

    api::HttpClient* client() const { return _dio; }

private:
    QCoro::Task<bool> runRefresh();

    TokenManager* _tokenManager;
    StateCallback _onAuthStateChanged;
    api::HttpClient* _dio;
    std::optional<Deferred<bool>> m_refreshInFlight;
};

} // namespace tarnwell::auth
