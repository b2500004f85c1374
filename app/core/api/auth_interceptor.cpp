/*
 * Attaches the stored access token to outgoing requests and decides what a 401 leads to. onError()
 * hands other failures straight on; a 401 is replayed with a newer token, handed back, parked, or
 * given to handleExpired(), which refreshes and then settles the parked calls. HttpClient::fetch()
 * waits for the handler's outcome, so a path that never settles it would leave the caller hanging.
 * The refresh flag, the queue and the failure time are shared between calls without a lock, so the
 * hooks have to run on one thread.
 */
#include "core/api/auth_interceptor.h"

#include "core/auth/token_manager.h"
#include "core/log/log.h"

namespace tarnwell::api {

using log::Tag;

namespace {
const QString kAuthorization = QStringLiteral("Authorization");

QString bearer(const QString& token)
{
    return QStringLiteral("Bearer ") + token;
}
} // namespace

AuthInterceptor::AuthInterceptor(LogoutCallback onLogout, RefreshCallback onRefreshToken,
                                 auth::TokenManager* tokenManager)
    : _tokenManager(tokenManager)
    , _onRefreshToken(std::move(onRefreshToken))
    , _onLogout(std::move(onLogout))
{}

// Matches anywhere in the path, so a prefix before it makes no difference. These calls go out
// without a token, and a 401 from them never starts a refresh.
bool AuthInterceptor::_isAuthEndpoint(const QString& path)
{
    return path.contains(QLatin1String("/auth/login")) || path.contains(QLatin1String("/auth/token/refresh"))
           || path.contains(QLatin1String("/auth/logout"));
}

QCoro::Task<> AuthInterceptor::onRequest(RequestOptions& options)
{
    if (!_isAuthEndpoint(options.path)) {
        if (const auto token = co_await _tokenManager->accessToken()) options.headers[kAuthorization] = bearer(*token);
    }
}

QCoro::Task<Response> AuthInterceptor::replay(RequestOptions options, QString token)
{
    options.headers[kAuthorization] = bearer(token);
    BaseOptions base;
    base.baseUrl = options.baseUrl;
    base.connectTimeout = options.connectTimeout;
    base.receiveTimeout = options.receiveTimeout;
    // A client without interceptors: a second 401 comes back as a plain error instead of starting
    // another round, and the replay does not wait for the error queue that the failed call still
    // holds.
    HttpClient fresh(base);
    co_return co_await fresh.fetch(std::move(options));
}

QCoro::Task<> AuthInterceptor::onError(RequestError error, ErrorHandler handler)
{
    const auto status = error.statusCode();
    const QString path = error.requestOptions().path;
    // A failure without any status also differs from 401 and is passed on here.
    if (status != 401 || _isAuthEndpoint(path)) {
        handler.next(std::move(error));
        co_return;
    }
    log::line(Tag::AuthInterceptor, QStringLiteral("Got 401 on ") + path);

    try {
        if (!(co_await _tokenManager->isTokenExpired())) {
            // A call sent before a refresh finished carries the old token: it deserves the new
            // one, not a refusal.
            const QString sent = error.requestOptions().headers.value(kAuthorization);
            const auto current = co_await _tokenManager->accessToken();
            // If the request went out with token A and the store now holds B, it is replayed with
            // B. If both are the same, a new token would not help and the 401 stands.
            if (!sent.isEmpty() && current && sent != bearer(*current)) {
                log::line(Tag::AuthInterceptor, QStringLiteral("Token was refreshed meanwhile, retrying request"));
                try {
                    handler.resolve(co_await replay(error.requestOptions(), *current));
                } catch (const RequestError& replayError) {
                    log::line(Tag::AuthInterceptor,
                              QStringLiteral("Retry failed after successful refresh: ") + replayError.toString());
                    // The caller gets the original 401, not the error of the replay.
                    handler.next(std::move(error));
                }
                co_return;
            }
            log::line(Tag::AuthInterceptor, QStringLiteral("Token not expired, 401 is likely authorization issue"));
            handler.next(std::move(error));
            co_return;
        }
    } catch (const std::exception& storeError) {
        // An unreadable store leaves nothing to refresh with.
        log::line(Tag::AuthInterceptor,
                  QStringLiteral("Could not read the stored token: ") + QString::fromUtf8(storeError.what()));
        handler.next(std::move(error));
        co_return;
    }

    // secsTo() counts whole seconds, so 4.9 seconds after a failure gives 4 and is skipped, while
    // 5 seconds allows a new attempt. This keeps a burst of failing calls from each triggering a
    // refresh and a logout.
    if (_lastRefreshFailure && _lastRefreshFailure->secsTo(QDateTime::currentDateTimeUtc()) < 5) {
        log::line(Tag::AuthInterceptor, QStringLiteral("Skipping refresh, recent failure"));
        handler.next(std::move(error));
        co_return;
    }
    if (_isRefreshing) {
        log::line(Tag::AuthInterceptor, QStringLiteral("Refresh in progress, queueing request"));
        // The call stays unsettled when this returns; _processPendingRequests() settles it through
        // the stored copy of the handler.
        _pendingRequests.emplace_back(handler, error.requestOptions());
        co_return;
    }
    co_await handleExpired(std::move(error), std::move(handler));
}

QCoro::Task<> AuthInterceptor::handleExpired(RequestError error, ErrorHandler handler)
{
    // Set before the first co_await, so a 401 that arrives during the refresh finds it and queues.
    _isRefreshing = true;
    log::line(Tag::AuthInterceptor, QStringLiteral("Starting token refresh"));
    // Empty means that the callback threw, false that it reported failure. Both end in logout and
    // differ only in the log.
    std::optional<bool> refreshed;
    QString refreshError;
    try {
        refreshed = co_await _onRefreshToken();
    } catch (const std::exception& e) {
        refreshError = QString::fromUtf8(e.what());
    }

    try {
        if (refreshed && *refreshed) {
            log::line(Tag::AuthInterceptor, QStringLiteral("Refresh succeeded, retrying request"));
            _lastRefreshFailure.reset();
            const auto token = co_await _tokenManager->accessToken();
            try {
                handler.resolve(co_await replay(error.requestOptions(), token.value_or(QString())));
            } catch (const RequestError& replayError) {
                log::line(Tag::AuthInterceptor,
                          QStringLiteral("Retry failed after successful refresh: ") + replayError.toString());
                handler.next(error);
            }
            // The flag is still up here, so calls that fail during these replays join the queue
            // and are drained by the same loop.
            co_await _processPendingRequests(true);
        } else {
            if (refreshed)
                log::line(Tag::AuthInterceptor, QStringLiteral("Refresh failed, logging out"));
            else
                log::line(Tag::AuthInterceptor, QStringLiteral("Refresh error: ") + refreshError);
            _lastRefreshFailure = QDateTime::currentDateTimeUtc();
            // A QCoro task starts running when it is called, so logout proceeds without the await.
            _onLogout(); // not awaited: the caller gets its 401 at once
            handler.next(error);
            co_await _processPendingRequests(false);
        }
    } catch (...) {
        // Left set, the flag would make every later expired call queue with nobody to drain it.
        _isRefreshing = false;
        if (!handler.isSettled()) handler.next(error);
        throw;
    }
    _isRefreshing = false;
}

QCoro::Task<> AuthInterceptor::_processPendingRequests(bool success)
{
    while (!_pendingRequests.empty()) {
        // The batch is moved out because a replay suspends, and a call queued meanwhile would
        // invalidate the iteration. The outer loop picks up such late arrivals.
        auto batch = std::move(_pendingRequests);
        _pendingRequests.clear();
        for (auto& [handler, options] : batch) {
            if (!success) {
                handler.reject(RequestError(RequestErrorKind::unknown, QStringLiteral("Token refresh failed"), options,
                                            QStringLiteral("Token refresh failed")));
                continue;
            }
            try {
                // Read anew for each call, since the token may change while earlier replays run.
                const auto token = co_await _tokenManager->accessToken();
                handler.resolve(co_await replay(options, token.value_or(QString())));
            } catch (const std::exception& e) {
                const QString text =
                    QStringLiteral("Replay after token refresh failed: ") + QString::fromUtf8(e.what());
                // A failed replay rejects only its own call, and the rest of the batch goes on.
                handler.reject(RequestError(RequestErrorKind::unknown, text, options, text));
            }
        }
    }
}

} // namespace tarnwell::api
