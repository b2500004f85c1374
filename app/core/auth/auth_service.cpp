/*
 * Signs a user in and out, renews the access token and restores a stored session at start-up.
 * Requests go through a private HTTP client, tokens are kept by the TokenManager, and a callback
 * tells the rest of the program whether someone is signed in. Sign-in and session restore report
 * success only after the tokens are in the store. Refreshing by itself never calls the callback;
 * its caller decides what a failure means. The methods are coroutines that can outlive the
 * service, so they check a QPointer to it before using the callback after a wait.
 */
#include "core/auth/auth_service.h"

#include "config/environment.h"
#include "core/api/api_response.h"
#include "core/auth/request_logger.h"
#include "core/json/json_text.h"
#include "core/log/log.h"

#include <QCoreApplication>
#include <QPointer>

namespace tarnwell::auth {

using api::Json;
using log::Tag;

namespace {

// Whatever isn't set here keeps its BaseOptions default, such as the 8 MiB answer limit and the
// status check that accepts 200 to 299.
api::BaseOptions authClientOptions()
{
    api::BaseOptions o;
    o.baseUrl = config::EnvironmentConfig::baseUrl();
    o.connectTimeout = std::chrono::seconds(30);
    o.receiveTimeout = std::chrono::seconds(30);
    o.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
                 {QStringLiteral("Accept"), QStringLiteral("application/json")}};
    return o;
}

// Tries ISO 8601 with milliseconds, then without. Text that fits neither gives nullopt rather than
// an error, the same result as a missing field, so callers can't tell the two apart.
std::optional<QDateTime> parseExpiry(const Json& result)
{
    const auto text = json::optionalText(result, "refresh_token_expires_at");
    if (!text) return std::nullopt;
    QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(*text, Qt::ISODate);
    return t.isValid() ? std::optional(t) : std::nullopt;
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString loginFailed()
{
    return QCoreApplication::translate("tarnwell::auth::AuthService", "Login failed");
}

// Picks the text shown for a failed login. An object body decides alone: {"message": "Account
// locked"} gives that text, while a missing, null or blank message gives the generic one, and the
// request error's own message isn't consulted. A non-string message is turned into text first.
QString loginErrorMessage(const api::RequestError& e)
{
    if (const auto& r = e.response()) {
        if (r->data.is_object()) {
            auto m = r->data.find("message");
            if (m == r->data.end() || m->is_null()) return loginFailed();
            const QString text = m->is_string() ? QString::fromStdString(m->get<std::string>()) : json::textForm(*m);
            return text.trimmed().isEmpty() ? loginFailed() : text;
        }
        // A text body can be anything, tokens included (a JSON answer cut short or mislabelled):
        // the broker never sees it.
        if (r->data.is_string() && !QString::fromStdString(r->data.get<std::string>()).trimmed().isEmpty())
            return loginFailed();
    }
    // Reached when there is no response, or when its body is null, blank text, an array, a number
    // or a boolean. Only then is the request error's own message used.
    if (e.message() && !e.message()->trimmed().isEmpty()) return *e.message();
    return loginFailed();
}

} // namespace

// The client is a child of this object and is deleted with it, which also ends the calls still
// running on it.
AuthService::AuthService(StateCallback onAuthStateChanged, TokenManager* tokenManager, QObject* parent)
    : QObject(parent)
    , _tokenManager(tokenManager)
    , _onAuthStateChanged(std::move(onAuthStateChanged))
    , _dio(new api::HttpClient(authClientOptions(), this))
{
    _dio->addInterceptor(std::make_shared<RequestLogger>());
}

// Returns true once the tokens are saved, and false for an answer that isn't 200 or carries no
// result or token. A failed request is thrown as ApiException; other exceptions are logged and
// passed on, so a caller has to handle both false and a throw.
QCoro::Task<bool> AuthService::login(QString username, QString password)
{
    QPointer<AuthService> self(this);
    const QString deviceId = co_await _tokenManager->getOrCreateDeviceId();
    const QString baseUrl = config::EnvironmentConfig::baseUrl();
    log::line(Tag::Auth, QStringLiteral("===== LOGIN ATTEMPT ====="));
    log::line(Tag::Auth, QStringLiteral("Base URL: ") + baseUrl);
    log::line(Tag::Auth, QStringLiteral("Full URL: ") + baseUrl + QStringLiteral("/auth/login"));
    log::line(Tag::Auth, QStringLiteral("Username: ") + username);
    log::line(Tag::Auth, QStringLiteral("Device ID: ") + deviceId);
    log::line(Tag::Auth, QStringLiteral("Device Name: Unknown Device"));
    log::line(Tag::Auth, QStringLiteral("Platform: unknown"));

    // The password goes into this body only; the log lines of this method leave it out.
    Json body = Json::object();
    body["username"] = username.toStdString();
    body["password"] = password.toStdString();
    body["device_id"] = deviceId.toStdString();
    body["device_name"] = "Unknown Device";
    body["platform"] = "unknown";

    // Declared outside the try so that the parsing block below can use it. Keeping the two blocks
    // apart means that a request failure is translated once and isn't logged again as unexpected.
    api::Response response;
    try {
        response = co_await _dio->post(QStringLiteral("/auth/login"), body);
    } catch (const api::RequestError& e) {
        log::line(Tag::Auth, QStringLiteral("===== REQUEST ERROR ====="));
        log::line(Tag::Auth, QStringLiteral("Error type: ") + api::kindName(e.kind()));
        log::line(Tag::Auth, QStringLiteral("Error message: ") + e.message().value_or(QStringLiteral("null")));
        log::line(Tag::Auth, QStringLiteral("Response status: ")
                                 + (e.statusCode() ? QString::number(*e.statusCode()) : QStringLiteral("null")));
        log::line(Tag::Auth, QStringLiteral("Response data: ")
                                 + (e.response() ? log::bodySummary(e.response()->data) : QStringLiteral("null")));
        log::line(Tag::Auth, QStringLiteral("Request URI: ") + e.requestOptions().uri().toString());
        const QString message = loginErrorMessage(e);
        log::line(Tag::Auth, QStringLiteral("Throwing ApiException with message: ") + message);
        // The status is nullopt when the request failed without a response.
        throw api::ApiException(message, e.statusCode());
    }

    try {
        log::line(Tag::Auth, QStringLiteral("Response status: ") + QString::number(response.statusCode));
        log::line(Tag::Auth, QStringLiteral("Response data: ") + log::bodySummary(response.data));
        // Stricter than the client's default status check: a 204 passes that check but makes login
        // return false here.
        if (response.statusCode != 200) {
            log::line(Tag::Auth, QStringLiteral("Non-200 status code: ") + QString::number(response.statusCode));
            co_return false;
        }
        // Thrown inside the try, so the handler below logs it before the caller gets it.
        if (!response.data.is_object())
            throw api::ApiException(QStringLiteral("Unexpected login response (expected JSON object, got %1)")
                                        .arg(QString::fromLatin1(response.data.type_name())),
                                    response.statusCode);
        log::line(Tag::Auth, QStringLiteral("Login successful, parsing response..."));
        auto resultIt = response.data.find("result");
        if (resultIt == response.data.end() || resultIt->is_null()) {
            log::line(Tag::Auth, QStringLiteral("No result in response"));
            co_return false;
        }
        const Json& result = *resultIt;
        // Without this check a result such as "ok" would look like an object with no token,
        // because contains() and find() on a non-object find nothing. It throws a type error
        // naming the key instead.
        if (!result.is_object())
            throw Json::type_error::create(
                302, std::string("type must be object, but is ") + result.type_name() + " (key 'result')", nullptr);

        std::optional<QString> token, refresh;
        std::optional<QDateTime> expiry;
        // The presence of the key decides, not its value: when "jwt" is there, "token" isn't read
        // at all. The older format leaves refresh and expiry empty.
        if (result.contains("jwt")) {
            token = json::optionalText(result, "jwt");
            refresh = json::optionalText(result, "refresh_token");
            expiry = parseExpiry(result);
            log::line(Tag::Auth, QStringLiteral("Using new response format (jwt in result)"));
        } else {
            token = json::optionalText(result, "token");
            log::line(Tag::Auth, QStringLiteral("Using legacy response format (token in result)"));
        }
        const auto name = json::optionalText(result, "name");
        std::optional<QString> userId;
        // The company_id serves as the user id from here on, and may be any JSON type because it
        // is converted to text.
        if (auto c = result.find("company_id"); c != result.end() && !c->is_null()) userId = json::textForm(*c);

        log::line(Tag::Auth, QStringLiteral("Token present: ") + boolText(token.has_value()));
        log::line(Tag::Auth, QStringLiteral("Refresh token present: ") + boolText(refresh.has_value()));
        log::line(Tag::Auth, QStringLiteral("Refresh token expiry: ")
                                 + (expiry ? expiry->toString(Qt::ISODateWithMs) : QStringLiteral("null")));
        log::line(Tag::Auth, QStringLiteral("Name: ") + name.value_or(QStringLiteral("null")));
        log::line(Tag::Auth, QStringLiteral("Company ID: ") + userId.value_or(QStringLiteral("null")));
        // No token has been saved yet, so returning false here leaves those already stored as they
        // were.
        if (!token) {
            log::line(Tag::Auth, QStringLiteral("No token in response"));
            co_return false;
        }
        const QString displayName = name.value_or(username);
        co_await _tokenManager->saveTokens(*token, refresh, expiry, userId, displayName);
        // The tokens are stored even if the service was deleted during the save, so the login
        // still counts as successful; only the callback, a member of the deleted object, is
        // skipped.
        if (!self) co_return true;
        _onAuthStateChanged(true, userId, displayName);
        log::line(Tag::Auth, QStringLiteral("Auth state updated, login complete"));
        co_return true;
    } catch (const std::exception& e) {
        log::line(Tag::Auth, QStringLiteral("===== UNEXPECTED ERROR ====="));
        log::line(Tag::Auth, QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        log::line(Tag::Auth, QStringLiteral("Error type: ") + log::typeName(e));
        // A bare throw keeps the original exception type for the caller.
        throw;
    }
}

// The first caller runs the request; those arriving before it ends wait for the same result. For
// example, three overlapping calls send one request and all get its answer.
QCoro::Task<bool> AuthService::refreshToken()
{
    // A rotating refresh token is good for one use only, so overlapping callers share one request.
    if (m_refreshInFlight) {
        log::line(Tag::Auth, QStringLiteral("Token refresh already running, waiting for its result"));
        // A copy is needed because the member is reset before the waiters resume, and may be gone
        // with the service by then. The copy keeps the shared state alive.
        const Deferred<bool> running = *m_refreshInFlight;
        co_return co_await running;
    }
    QPointer<AuthService> self(this);
    Deferred<bool> mine;
    // Set before the first wait, so a second caller can't slip in and start its own request.
    m_refreshInFlight = mine;
    const bool ok = co_await runRefresh();
    // Cleared whether the refresh succeeded or not, so the next call starts a new request rather
    // than reusing an old result.
    if (self) m_refreshInFlight.reset();
    // Waiters stay suspended until this runs. It is reached after ordinary failures too, because
    // runRefresh() turns every std::exception into false. The local copy works even when the
    // service is gone.
    mine.complete(ok);
    co_return ok;
}

// Does one refresh and reports each failure as false, after logging it, instead of throwing as
// login() does. The stored tokens are replaced only when the answer holds a new access token.
QCoro::Task<bool> AuthService::runRefresh()
{
    log::line(Tag::Auth, QStringLiteral("===== TOKEN REFRESH ====="));
    try {
        // Checked first so that an expired refresh token costs no request.
        if (co_await _tokenManager->isRefreshTokenExpired()) {
            log::line(Tag::Auth, QStringLiteral("Refresh token expired, cannot refresh"));
            co_return false;
        }
        const auto refresh = co_await _tokenManager->refreshToken();
        if (!refresh) {
            log::line(Tag::Auth, QStringLiteral("No refresh token stored, cannot refresh"));
            co_return false;
        }
        log::line(Tag::Auth, QStringLiteral("Calling /auth/token/refresh with refresh token"));
        Json body = Json::object();
        body["refresh_token"] = refresh->toStdString();
        const api::Response response = co_await _dio->post(QStringLiteral("/auth/token/refresh"), body);
        log::line(Tag::Auth, QStringLiteral("Refresh response status: ") + QString::number(response.statusCode));
        if (response.statusCode == 200) {
            // Points into response, which lives in this coroutine's frame, so it stays valid while
            // the tokens are being saved.
            const Json* result = nullptr;
            if (response.data.is_object()) {
                auto it = response.data.find("result");
                if (it != response.data.end() && !it->is_null()) result = &*it;
            }
            if (!result) {
                log::line(Tag::Auth, QStringLiteral("No result object in refresh response"));
                co_return false;
            }
            const auto jwt = json::optionalText(*result, "jwt");
            const auto rotated = json::optionalText(*result, "refresh_token");
            const auto expiry = parseExpiry(*result);
            log::line(Tag::Auth, QStringLiteral("New access token present: ") + boolText(jwt.has_value()));
            log::line(Tag::Auth, QStringLiteral("Token rotation occurred: ") + boolText(rotated.has_value()));
            if (jwt) {
                co_await _tokenManager->saveTokens(*jwt, rotated, expiry);
                log::line(Tag::Auth, QStringLiteral("Token refreshed successfully"));
                co_return true;
            }
        }
        // Reached by a status other than 200, and by a 200 answer whose result has no jwt.
        log::line(Tag::Auth, QStringLiteral("Token refresh failed"));
        co_return false;
    } catch (const api::RequestError& e) {
        // RequestError derives from std::exception, so its handler has to stand before the general
        // one to be reached.
        log::line(Tag::Auth, QStringLiteral("Token refresh error: ") + e.toString());
    } catch (const std::exception& e) {
        log::line(Tag::Auth, QStringLiteral("Token refresh error: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

// Tells the server first, because that call needs the tokens which are then cleared. The server's
// part is optional: whatever happens there, the local sign-out goes on.
QCoro::Task<> AuthService::logout()
{
    QPointer<AuthService> self(this);
    // Taken before the first wait, because the member can't be read once the service is deleted.
    // The store is watched separately since it may still exist then.
    QPointer<TokenManager> tokens(_tokenManager);
    try {
        const auto access = co_await _tokenManager->accessToken();
        const auto refresh = co_await _tokenManager->refreshToken();
        // Without an access token no request is sent. Without a refresh token the request goes out
        // with no body.
        if (access) {
            auto options = _dio->makeRequest(QStringLiteral("POST"), QStringLiteral("/auth/logout"));
            if (refresh) {
                Json body = Json::object();
                body["refresh_token"] = refresh->toStdString();
                options.data = body;
            }
            options.headers[QStringLiteral("Authorization")] = QStringLiteral("Bearer ") + *access;
            co_await _dio->fetch(options);
        }
    } catch (...) {
        // The service may be unreachable; signing out locally must still happen.
    }
    // The call ends early if this service is deleted meanwhile (the program closing right after
    // Sign Out): the stored tokens still go while their store is there.
    if (!tokens) co_return;
    try {
        co_await tokens->clearTokens();
    } catch (const std::exception& e) {
        log::line(Tag::Auth, QStringLiteral("Could not clear stored tokens: ") + QString::fromUtf8(e.what()));
    }
    // Runs even when clearing failed, so the program shows the user as signed out in that case
    // too.
    if (self) _onAuthStateChanged(false, std::nullopt, std::nullopt);
}

// Restores the session from the stored tokens. A valid access token is used as it is, and an
// expired one is refreshed first. If that isn't possible, the tokens are cleared and the
// signed-out state is reported. With no stored token it returns false without a callback.
QCoro::Task<bool> AuthService::checkAuthStatus()
{
    QPointer<AuthService> self(this);
    // Nobody waits for the start-up check, so its failure would otherwise vanish.
    try {
        if (!(co_await _tokenManager->accessToken())) {
            log::line(Tag::Auth, QStringLiteral("No stored token, user not authenticated"));
            co_return false;
        }
        if (co_await _tokenManager->hasValidToken()) {
            const auto userId = co_await _tokenManager->userId();
            const auto name = co_await _tokenManager->username();
            // The service may have been deleted during the waits above, and the callback is its
            // member.
            if (!self) co_return false;
            if (userId || name) {
                _onAuthStateChanged(true, userId, name.value_or(QStringLiteral("User")));
                co_await _tokenManager->initializeRefreshTimer();
            }
            log::line(Tag::Auth, QStringLiteral("Access token valid, user authenticated"));
            co_return true;
        }
        log::line(Tag::Auth, QStringLiteral("Access token expired, attempting refresh"));
        // Asked here as well as in runRefresh(), so the log can tell an expired token from a
        // failed refresh.
        if (co_await _tokenManager->isRefreshTokenExpired()) {
            log::line(Tag::Auth, QStringLiteral("Refresh token also expired, user must re-login"));
        } else if (co_await refreshToken()) {
            const auto userId = co_await _tokenManager->userId();
            const auto name = co_await _tokenManager->username();
            if (!self) co_return false;
            _onAuthStateChanged(true, userId, name.value_or(QStringLiteral("User")));
            log::line(Tag::Auth, QStringLiteral("Token refreshed successfully, user authenticated"));
            co_return true;
        } else {
            log::line(Tag::Auth, QStringLiteral("Token refresh failed, user must re-login"));
        }
        // Both failed branches end here. refreshToken() also returns false for a network error, so
        // a server that can't be reached leads to cleared tokens just as a refused token does.
        co_await _tokenManager->clearTokens();
        if (self) _onAuthStateChanged(false, std::nullopt, std::nullopt);
        co_return false;
    } catch (const std::exception& e) {
        log::line(Tag::Auth, QStringLiteral("Session check failed: ") + QString::fromUtf8(e.what()));
    }
    // After an exception the result is false, but this path neither clears the tokens nor calls
    // the callback.
    co_return false;
}

} // namespace tarnwell::auth
