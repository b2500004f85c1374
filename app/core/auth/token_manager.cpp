/*
 * Stores tokens, their expiry and the user's details as text, and keeps at most one timer that
 * asks for a refresh. Saving writes the given values, reads the expiry out of the access token's
 * own claims, stores it and arms the timer; initializeRefreshTimer arms it again from the stored
 * expiry. When the timer fires it only calls onRefreshNeeded, so the owner must set that callback
 * and do the refresh itself. Clearing stops the timer and removes the credentials.
 */
#include "core/auth/token_manager.h"

#include <QStringDecoder>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tarnwell::auth {

namespace {
QString millisText(const QDateTime& instant)
{
    return QString::number(instant.toMSecsSinceEpoch());
}

QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}
} // namespace

TokenManager::TokenManager(platform::SecureStorage storage, QObject* parent)
    : QObject(parent)
    , _storage(std::move(storage))
{}

TokenManager::~TokenManager()
{
    dispose();
}

QCoro::Task<std::optional<QString>> TokenManager::accessToken() const
{
    return _storage.read(keys::accessToken);
}

QCoro::Task<std::optional<QString>> TokenManager::refreshToken() const
{
    return _storage.read(keys::refreshToken);
}

QCoro::Task<std::optional<QString>> TokenManager::userId() const
{
    return _storage.read(keys::userId);
}

QCoro::Task<std::optional<QString>> TokenManager::accountSubject() const
{
    // Decoded from the stored token on each call rather than kept under a key of its own, so the
    // two cannot disagree.
    const auto token = co_await accessToken();
    co_return token ? _parseJwtSubject(*token) : std::nullopt;
}

QCoro::Task<std::optional<QString>> TokenManager::username() const
{
    return _storage.read(keys::username);
}

// Absent text gives no instant, but malformed text throws, so callers can tell a missing expiry
// from a damaged one.
QCoro::Task<std::optional<QDateTime>> TokenManager::readInstant(QString key) const
{
    const auto text = co_await _storage.read(key);
    if (!text) co_return std::nullopt;
    bool ok = false;
    const qint64 ms = text->toLongLong(&ok);
    // toLongLong alone would accept a sign or surrounding blanks: "-5" parses, but the digit check
    // refuses it.
    if (!ok || text->isEmpty() || !std::all_of(text->begin(), text->end(), [](QChar c) { return c.isDigit(); }))
        throw std::runtime_error(("Stored " + key + " is not a count of milliseconds").toStdString());
    co_return QDateTime::fromMSecsSinceEpoch(ms);
}

QCoro::Task<std::optional<QDateTime>> TokenManager::refreshTokenExpiry() const
{
    return readInstant(keys::refreshTokenExpiry);
}

QCoro::Task<> TokenManager::saveTokens(QString accessToken, std::optional<QString> refreshToken,
                                       std::optional<QDateTime> refreshTokenExpiry, std::optional<QString> userId,
                                       std::optional<QString> username)
{
    auto guard = co_await m_writeLock.lock();
    co_await _storage.write(keys::accessToken, accessToken);
    // An absent argument leaves the stored value as it is, so a save with only a new access token
    // keeps the refresh token.
    if (refreshToken) co_await _storage.write(keys::refreshToken, *refreshToken);
    if (refreshTokenExpiry) co_await saveRefreshTokenExpiry(*refreshTokenExpiry);
    if (userId) co_await _storage.write(keys::userId, *userId);
    if (username) co_await _storage.write(keys::username, *username);
    if (const auto expiry = _parseJwtExpiry(accessToken)) {
        co_await _storage.write(keys::tokenExpiry, millisText(*expiry));
        _scheduleTokenRefresh(*expiry);
    }
}

// Takes no lock itself, which lets saveTokens call it while holding the write lock.
QCoro::Task<> TokenManager::saveRefreshTokenExpiry(QDateTime expiry)
{
    return _storage.write(keys::refreshTokenExpiry, millisText(expiry));
}

// A missing expiry counts as not expired here and as valid in hasValidToken, whereas
// isRefreshTokenExpired treats it as expired.
QCoro::Task<bool> TokenManager::isTokenExpired() const
{
    const auto expiry = co_await readInstant(keys::tokenExpiry);
    co_return expiry&& now() > *expiry;
}

QCoro::Task<bool> TokenManager::hasValidToken() const
{
    if (!(co_await accessToken())) co_return false;
    const auto expiry = co_await readInstant(keys::tokenExpiry);
    co_return !expiry || now() < *expiry;
}

QCoro::Task<bool> TokenManager::isRefreshTokenExpired() const
{
    const auto expiry = co_await refreshTokenExpiry();
    co_return !expiry || now() > *expiry;
}

QCoro::Task<> TokenManager::initializeRefreshTimer()
{
    const auto expiry = co_await readInstant(keys::tokenExpiry);
    if (expiry && now() < *expiry) _scheduleTokenRefresh(*expiry);
}

QCoro::Task<> TokenManager::clearTokens()
{
    // Stops the current timer before waiting for the lock, so that it cannot fire during the wait.
    dispose();
    auto guard = co_await m_writeLock.lock();
    dispose(); // a save that held the lock may have armed a new timer
    // All six deletions start together; wait for every one, then report the first failure.
    std::vector<QCoro::Task<>> deletions;
    // The device id is not in this list and so outlives the clearing.
    for (const QString& key : {keys::accessToken, keys::refreshToken, keys::tokenExpiry, keys::refreshTokenExpiry,
                               keys::userId, keys::username})
        deletions.push_back(_storage.remove(key));
    std::exception_ptr firstError;
    for (auto& d : deletions) {
        try {
            co_await d;
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
    }
    if (firstError) std::rethrow_exception(firstError);
}

QCoro::Task<QString> TokenManager::getOrCreateDeviceId()
{
    // Covers both the read and the write: without it two first calls could each find nothing and
    // return different ids.
    auto guard = co_await m_deviceIdLock.lock();
    if (const auto stored = co_await _storage.read(keys::deviceId)) co_return *stored;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    co_await _storage.write(keys::deviceId, id);
    co_return id;
}

void TokenManager::dispose()
{
    if (_refreshTimer) {
        _refreshTimer->stop();
        delete _refreshTimer;
        _refreshTimer = nullptr;
    }
}

namespace {

// The claims of a JWT as the service issued them; nothing here is trusted beyond reading.
std::optional<nlohmann::json> jwtClaims(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3) return std::nullopt;
    QByteArray payload = parts[1].toLatin1();
    // JWT segments come without padding, which is restored up to a multiple of four: 6 characters
    // gain two '=' signs.
    while (payload.size() % 4 != 0)
        payload.append('=');
    // Without the abort flag the decoder would skip invalid characters and return altered bytes.
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding
                                                                     | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError()) return std::nullopt;
    auto json = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

} // namespace

std::optional<QString> TokenManager::_parseJwtSubject(const QString& token)
{
    const auto claims = jwtClaims(token);
    if (!claims) return std::nullopt;
    const auto sub = claims->find("sub");
    if (sub == claims->end() || !sub->is_string() || sub->get_ref<const std::string&>().empty()) return std::nullopt;
    return QString::fromStdString(sub->get<std::string>());
}

std::optional<QDateTime> TokenManager::_parseJwtExpiry(const QString& token)
{
    const auto claims = jwtClaims(token);
    if (!claims) return std::nullopt;
    const auto& json = *claims;
    auto exp = json.find("exp");
    if (exp == json.end() || !exp->is_number_integer()) return std::nullopt;
    // Seconds beyond the year 275760 do not fit an instant.
    const auto seconds = exp->is_number_unsigned() ? static_cast<long double>(exp->get<std::uint64_t>())
                                                   : static_cast<long double>(exp->get<std::int64_t>());
    // The limit also keeps the multiplication by 1000 in range: at most 8.64e15 ms, well inside 64
    // bits.
    if (std::fabs(seconds) > 8.64e12L) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds) * 1000, Qt::UTC);
}

void TokenManager::_scheduleTokenRefresh(const QDateTime& expiry)
{
    dispose();
    const qint64 leftMs = now().msecsTo(expiry);
    // The old timer is already gone here, so an expired token leaves none armed.
    if (leftMs < 0) return;
    // Fires after 80% of the remaining life: 3,600,000 ms left gives 2,880,000 ms, or 48 minutes.
    qint64 delay = std::llround(0.8 * static_cast<double>(leftMs));
    // Whole seconds are compared, so 9,999 ms counts as 9 and is raised to 10,000.
    if (delay / 1000 < 10) delay = 10'000;
    delay = std::min<qint64>(delay, std::numeric_limits<int>::max()); // QTimer's range: fire early, not never
    _refreshTimer = new QTimer(this);
    _refreshTimer->setSingleShot(true);
    _refreshTimer->setTimerType(Qt::PreciseTimer);
    connect(_refreshTimer, &QTimer::timeout, this, [this] {
        // Deletion is deferred because the timer is still emitting, and the pointer is cleared
        // before the callback so that scheduling again from there does not delete this timer
        // mid-signal.
        _refreshTimer->deleteLater();
        _refreshTimer = nullptr;
        if (onRefreshNeeded) onRefreshNeeded();
    });
    _refreshTimer->start(std::chrono::milliseconds(delay));
}

std::optional<std::chrono::milliseconds> TokenManager::refreshTimerInterval() const
{
    // The interval is the full delay the timer was started with, not the time left.
    if (!_refreshTimer || !_refreshTimer->isActive()) return std::nullopt;
    return std::chrono::milliseconds(_refreshTimer->interval());
}

} // namespace tarnwell::auth
