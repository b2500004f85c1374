#include "push_relay_client.h"

#include "config/environment.h"
#include "core/api/reply_finished.h"
#include "core/log/log.h"
#include "core/platform/channels.h"
#include "push_core_plugin.h"
#include "relay_answers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace tarnwell::plugins {

namespace {

using log::Tag;
using platform::PlatformException;

// The relay answers a poll after at most this long; a silent connection is dead well after it.
constexpr int kPollWaitSeconds = 25;
constexpr int kPollTimeoutMs = (kPollWaitSeconds + 15) * 1000;
// Retry pauses are slept in steps this long, so a stop ends the loop soon rather than after a
// pause of up to a minute (and no loop is left waiting behind a client that is gone).
constexpr int kPauseStepMs = 250;
constexpr int kTokenTimeoutMs = 15000;
constexpr int kFirstRetryMs = 500;
constexpr int kMaxRetryMs = 60000;

struct LaterDelete {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using ReplyHolder = std::unique_ptr<QNetworkReply, LaterDelete>;

int statusOf(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isRedirect(int status)
{
    return status >= 300 && status <= 399;
}

QNetworkRequest relayRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(config::EnvironmentConfig::tlsConfiguration());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

} // namespace

PushRelayClient::PushRelayClient(QString configResource, QObject* parent)
    : QObject(parent)
    , _configResource(std::move(configResource))
{
    // A redirect would hand the push token, or the project id, to whatever host it names.
    _network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

PushRelayClient::~PushRelayClient()
{
    stopReceiving();
}

QString PushRelayClient::_endpoint(const QString& path)
{
    if (!_config) _config = loadPushConfig(_configResource);
    QString base = _config->value(QStringLiteral("relayUrl")).toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

QCoro::Task<QString> PushRelayClient::token()
{
    QPointer<PushRelayClient> self(this);
    // One request at a time: a second caller takes the token the first one gets.
    while (_fetching) {
        co_await qCoro(this, &PushRelayClient::tokenSettled);
        if (!self) throw PlatformException(QStringLiteral("token-unavailable"), QStringLiteral("Push stopped"));
    }
    if (_token) co_return QString(*_token);
    _fetching = true;
    std::exception_ptr failure;
    QString fresh;
    try {
        fresh = co_await _fetchToken();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) throw PlatformException(QStringLiteral("token-unavailable"), QStringLiteral("Push stopped"));
    _fetching = false;
    if (!failure) {
        _token = fresh;
        _cursor = 0;
    }
    Q_EMIT tokenSettled();
    if (failure) std::rethrow_exception(failure);
    co_return fresh;
}

QCoro::Task<QString> PushRelayClient::_fetchToken()
{
    QNetworkRequest request = relayRequest(QUrl(_endpoint(QStringLiteral("/token"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(kTokenTimeoutMs);
    const QJsonObject body{{QStringLiteral("projectId"), _config->value(QStringLiteral("projectId")).toString()}};
    ReplyHolder reply(_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    api::ReplyFinished wait(reply.get());
    const bool finished = co_await wait;
    if (!finished) {
        // Deleted with this client: nothing is left to delete, or to wait for.
        reply.release();
        throw PlatformException(QStringLiteral("token-unavailable"), QStringLiteral("Push stopped"));
    }
    const int status = statusOf(reply.get());
    if (isRedirect(status))
        throw PlatformException(QStringLiteral("token-unavailable"),
                                QStringLiteral("The push relay gave no token: Unexpected redirect"));
    if (reply->error() != QNetworkReply::NoError || status / 100 != 2)
        throw PlatformException(QStringLiteral("token-unavailable"),
                                QStringLiteral("The push relay gave no token: ") + reply->errorString());
    const QString token = relay::readToken(reply->readAll());
    if (token.isEmpty())
        throw PlatformException(QStringLiteral("token-unavailable"),
                                QStringLiteral("The push relay answered without a token"));
    co_return token;
}

void PushRelayClient::startReceiving()
{
    if (_receiving) return;
    _receiving = true;
    _receiveLoop(++_run);
}

void PushRelayClient::stopReceiving()
{
    if (!_receiving) return;
    _receiving = false;
    ++_run;
    if (_poll) _poll->abort();
}

void PushRelayClient::forgetToken()
{
    _token.reset();
    _cursor = 0;
}

QCoro::Task<> PushRelayClient::_receiveLoop(quint64 run)
{
    QPointer<PushRelayClient> self(this);
    const auto running = [&] { return self && self->_run == run; };
    int retryMs = 0;
    int refusedInARow = 0;
    while (running()) {
        QString problem;
        try {
            const QString current = co_await token();
            if (!running()) co_return;
            QUrl url(_endpoint(QStringLiteral("/messages")));
            url.setQuery(QUrlQuery{{QStringLiteral("after"), QString::number(_cursor)},
                                   {QStringLiteral("wait"), QString::number(kPollWaitSeconds)}});
            QNetworkRequest request = relayRequest(url);
            // A credential: in a header, never in the address (addresses reach logs).
            request.setRawHeader("X-Push-Token", current.toUtf8());
            request.setTransferTimeout(kPollTimeoutMs);
            ReplyHolder reply(_network.get(request));
            _poll = reply.get();
            api::ReplyFinished wait(reply.get());
            const bool finished = co_await wait;
            if (!finished) {
                reply.release();
                co_return;
            }
            if (!running()) co_return;
            _poll = nullptr;
            const int status = statusOf(reply.get());
            if (status == 401 || status == 410) {
                // The relay forgot this token (it restarted or expired it): take a new one, and
                // tell the app so it registers the new one with the service.
                if (_token == current) _token.reset();
                // A relay that refuses fresh tokens as well is not merely restarted: each new
                // token, and each registration of it with the service, waits longer.
                if (refusedInARow++ > 0) {
                    retryMs = std::clamp(retryMs * 2, kFirstRetryMs, kMaxRetryMs);
                    log::line(Tag::Push,
                              QStringLiteral("Push relay refused the new token too, retrying in %1 ms").arg(retryMs));
                    for (int left = retryMs; left > 0 && running(); left -= kPauseStepMs)
                        co_await QCoro::sleepFor(std::chrono::milliseconds(std::min(left, kPauseStepMs)));
                    if (!running()) co_return;
                }
                const QString fresh = co_await token();
                if (!running()) co_return;
                log::line(Tag::Push, QStringLiteral("Push relay issued a new token"));
                if (onTokenRefresh) onTokenRefresh(fresh);
                continue;
            }
            refusedInARow = 0;
            if (isRedirect(status)) {
                problem = QStringLiteral("Unexpected redirect");
            } else if (reply->error() != QNetworkReply::NoError || status / 100 != 2) {
                problem = reply->errorString();
            } else {
                _deliver(reply->readAll());
                retryMs = 0;
            }
        } catch (const std::exception& e) {
            if (!running()) co_return;
            problem = QString::fromUtf8(e.what());
        }
        if (problem.isEmpty()) continue;
        retryMs = std::clamp(retryMs * 2, kFirstRetryMs, kMaxRetryMs);
        log::line(Tag::Push, QStringLiteral("Push relay unavailable, retrying in %1 ms: %2").arg(retryMs).arg(problem));
        for (int left = retryMs; left > 0 && running(); left -= kPauseStepMs)
            co_await QCoro::sleepFor(std::chrono::milliseconds(std::min(left, kPauseStepMs)));
    }
}

void PushRelayClient::_deliver(const QByteArray& body)
{
    const auto batch = relay::readBatch(body);
    if (!batch) {
        log::line(Tag::Push, QStringLiteral("Push relay answer without messages, ignored"));
        return;
    }
    _cursor = std::max<qint64>(_cursor, batch->cursor);
    QPointer<PushRelayClient> self(this);
    for (const QVariantMap& message : batch->messages) {
        if (onMessage) onMessage(message);
        if (!self) return;
    }
}

} // namespace tarnwell::plugins
