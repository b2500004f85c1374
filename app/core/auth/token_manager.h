#pragma once
// The broker's credentials in the secure store, the access token's expiry bookkeeping and the
// one-shot timer that asks for a refresh shortly before the token expires.

#include "core/async/async_mutex.h"
#include "core/platform/secure_storage.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace tarnwell::auth {

namespace keys {
inline const QString accessToken = QStringLiteral("access_token");
inline const QString refreshToken = QStringLiteral("refresh_token");
inline const QString tokenExpiry = QStringLiteral("token_expiry");
inline const QString refreshTokenExpiry = QStringLiteral("refresh_token_expiry");
inline const QString userId = QStringLiteral("user_id");
inline const QString username = QStringLiteral("username");
inline const QString deviceId = QStringLiteral("device_id");
inline const QString rememberEmail = QStringLiteral("remember_email");
} // namespace keys

class TokenManager : public QObject {
    Q_OBJECT
public:
    explicit TokenManager(platform::SecureStorage storage, QObject* parent = nullptr);
    ~TokenManager() override;

    QCoro::Task<std::optional<QString>> accessToken() const;
    QCoro::Task<std::optional<QString>> refreshToken() const;
    QCoro::Task<std::optional<QString>> userId() const;
    QCoro::Task<std::optional<QString>> username() const;
    // Who signed in, from the access token's subject: unlike the display name it survives a rename,
    // and unlike the user id (the office) it tells two brokers of one office apart.
    QCoro::Task<std::optional<QString>> accountSubject() const;
    QCoro::Task<std::optional<QDateTime>> refreshTokenExpiry() const;

    QCoro::Task<> saveTokens(QString accessToken, std::optional<QString> refreshToken = std::nullopt,
                             std::optional<QDateTime> refreshTokenExpiry = std::nullopt,
                             std::optional<QString> userId = std::nullopt,
                             std::optional<QString> username = std::nullopt);
    QCoro::Task<> saveRefreshTokenExpiry(QDateTime expiry);
    QCoro::Task<bool> isTokenExpired() const;
    QCoro::Task<bool> hasValidToken() const;
    QCoro::Task<bool> isRefreshTokenExpired() const;
    QCoro::Task<> initializeRefreshTimer();
    QCoro::Task<> clearTokens();
    QCoro::Task<QString> getOrCreateDeviceId();
    void dispose();

    static std::optional<QDateTime> _parseJwtExpiry(const QString& token);
    static std::optional<QString> _parseJwtSubject(const QString& token);
    void _scheduleTokenRefresh(const QDateTime& expiry);

    std::function<void()> onRefreshNeeded;

    // The armed refresh timer's interval, absent when none is armed.
    std::optional<std::chrono::milliseconds> refreshTimerInterval() const;

private:
    QCoro::Task<std::optional<QDateTime>> readInstant(QString key) const;

    platform::SecureStorage _storage;
    QTimer* _refreshTimer = nullptr;
    // Two saves (or a save and a clear) never interleave their writes.
    AsyncMutex m_writeLock;
    AsyncMutex m_deviceIdLock;
};

} // namespace tarnwell::auth
