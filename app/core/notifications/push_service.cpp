/*
 * Runs push messaging for one session over the platform channels. initialize() asks for
 * permission, fetches a token into _fcmToken and opens four streams whose ids go into
 * _subscriptions; registerWithServer() needs that token and sends it to the service. Incoming
 * messages leave as messageReceived, plus a desktop notification when they carry one, while taps
 * end in notificationOpened. stop() raises _session, which a start still waiting on the platform
 * compares with the value it began with. The registry and API client are held as raw pointers, so
 * both must outlive the service.
 */
#include "core/notifications/push_service.h"

#include "core/api/api_client.h"
#include "core/json/json_text.h"
#include "core/log/log.h"
#include "core/notifications/notification_payload.h"
#include "core/platform/channels.h"

#include <QJsonDocument>
#include <QPointer>

#include <utility>

namespace tarnwell::notifications {

using log::Tag;

namespace {
// Compact JSON for the log. Only a map or list makes a document, so a missing data value comes out
// as empty text.
QString describe(const QVariant& value)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}
} // namespace

void _firebaseMessagingBackgroundHandler(const QVariantMap& message)
{
    log::line(Tag::Push,
              QStringLiteral("Handling background message: ") + message.value(QStringLiteral("messageId")).toString());
}

PushService::PushService(api::ApiClient* apiClient, std::function<QCoro::Task<QString>()> getDeviceId,
                         platform::ChannelRegistry* channels, QObject* parent)
    : QObject(parent)
    , _apiClient(apiClient)
    , _getDeviceId(std::move(getDeviceId))
    , _channels(channels)
{}

// Drops the streams only. Deleting the platform's token is left to stop(), so destroying the
// service without it keeps the token valid.
PushService::~PushService()
{
    for (int id : _subscriptions)
        _channels->cancel(id);
}

QCoro::Task<QString> PushService::_getDeviceName()
{
    co_return QStringLiteral("Unknown Device");
}

// A failure here is not caught: it passes through initialize() to its caller, and no token is
// requested.
QCoro::Task<> PushService::_initializeLocalNotifications()
{
    const platform::MethodChannel notifications(_channels, QString::fromLatin1(platform::channel::localNotifications));
    const QString method = QStringLiteral("initialize");
    co_await notifications.invokeMethod(method);
}

void PushService::stop()
{
    // Raised even when nothing has started yet, so an initialize() still waiting for permission or
    // a token gives up at its next check.
    ++_session;
    // Must be worked out before the next lines empty both members. It is false for a service that
    // never got a token or a stream, and then the platform is not asked to delete anything.
    const bool started = _fcmToken || !_subscriptions.empty();
    for (int id : std::exchange(_subscriptions, {}))
        _channels->cancel(id);
    _fcmToken.reset();
    if (!started) return;
    log::line(Tag::Push, QStringLiteral("Push notifications stopped"));
    const platform::MethodChannel messaging(_channels, QString::fromLatin1(platform::channel::pushMessaging));
    // The channel is a parameter, not a capture: a coroutine copies its parameters into its own
    // frame, while captures would die with this temporary lambda at the end of the statement. The
    // task is not awaited, so stop() returns at once and a failure can only be logged.
    [](platform::MethodChannel channel) -> QCoro::Task<> {
        try {
            const QString method = QStringLiteral("deleteToken");
            co_await channel.invokeMethod(method);
        } catch (const std::exception& e) {
            log::line(Tag::Push, QStringLiteral("Could not delete the push token: ") + QString::fromUtf8(e.what()));
        }
    }(messaging);
}

QCoro::Task<> PushService::initialize()
{
    QPointer<PushService> self(this);
    // Each step may outlast the session (a sign-out meanwhile): then nothing more is started.
    const quint64 session = _session;
    // Tests self first because the service may have been destroyed during an await, and only a
    // living one has a _session to read. Call it after an await and before touching members.
    const auto ended = [&] { return !self || self->_session != session; };
    const platform::MethodChannel messaging(_channels, QString::fromLatin1(platform::channel::pushMessaging));
    const QString registerMethod = QStringLiteral("registerBackgroundHandler");
    co_await messaging.invokeMethod(registerMethod);

    const QString permissionMethod = QStringLiteral("requestPermission");
    const QVariantMap wanted{
        {QStringLiteral("alert"), true},        {QStringLiteral("badge"), true},
        {QStringLiteral("sound"), true},        {QStringLiteral("announcement"), false},
        {QStringLiteral("carPlay"), false},     {QStringLiteral("criticalAlert"), false},
        {QStringLiteral("provisional"), false}, {QStringLiteral("providesAppNotificationSettings"), false}};
    const QString status = (co_await messaging.invokeMethod(permissionMethod, wanted))
                               .toMap()
                               .value(QStringLiteral("authorizationStatus"))
                               .toString();
    if (ended()) co_return;
    log::line(Tag::Push, QStringLiteral("Push permission status: ") + status);
    // Any other text ends the start without raising, including the empty text that results when
    // the answer lacks authorizationStatus. No token is fetched and no stream is opened.
    if (status != QLatin1String("authorized")) {
        log::line(Tag::Push, QStringLiteral("Push notifications not authorized"));
        co_return;
    }

    co_await _initializeLocalNotifications();
    if (ended()) co_return;
    const QString tokenMethod = QStringLiteral("getToken");
    const QVariant token = co_await messaging.invokeMethod(tokenMethod);
    if (ended()) co_return;
    // An invalid, null or empty answer leaves _fcmToken as it was. The streams are opened either
    // way, so a later tokenRefresh event can still supply a token.
    if (token.isValid() && !token.isNull() && !token.toString().isEmpty()) _fcmToken = token.toString();
    // The token itself is a credential of this device: never logged.
    log::line(Tag::Push, _fcmToken ? QStringLiteral("Push token obtained") : QStringLiteral("Push token unavailable"));

    // A second sign-in in the same run starts again: without this every message would be shown
    // once per sign-in.
    for (int id : std::exchange(_subscriptions, {}))
        _channels->cancel(id);
    // The sinks capture the QPointer instead of this, so an event that arrives after destruction
    // does nothing. The last argument is an empty error sink: stream errors are not received here.
    _subscriptions.push_back(_channels->listen(QString::fromLatin1(push::tokenRefresh), {},
                                               [self](const QVariant& t) {
                                                   if (self) self->_handleTokenRefresh(t.toString());
                                               },
                                               {}));
    _subscriptions.push_back(_channels->listen(QString::fromLatin1(push::onMessage), {},
                                               [self](const QVariant& m) {
                                                   if (self) self->_handleForegroundMessage(m.toMap());
                                               },
                                               {}));
    _subscriptions.push_back(_channels->listen(QString::fromLatin1(push::onMessageOpenedApp), {},
                                               [self](const QVariant& m) {
                                                   if (self) self->_handleNotificationTap(m.toMap());
                                               },
                                               {}));
    // Desktop notifications the broker opens lead to their quote.
    _subscriptions.push_back(_channels->listen(QString::fromLatin1(push::notificationTaps), {},
                                               [self](const QVariant& payload) {
                                                   if (self) Q_EMIT self->notificationOpened(payload.toString());
                                               },
                                               {}));

    // Asks for a message that was already waiting when the app started. It takes the same path as
    // a live tap, so it too ends in notificationOpened if it has a quote_id.
    const QString initialMethod = QStringLiteral("getInitialMessage");
    const QVariant initial = co_await messaging.invokeMethod(initialMethod);
    if (!ended() && initial.isValid() && !initial.isNull()) _handleNotificationTap(initial.toMap());
}

QCoro::Task<bool> PushService::registerWithServer()
{
    // Without a token there is nothing to register, so the caller gets false and no request is
    // sent.
    if (!_fcmToken) {
        log::line(Tag::Push, QStringLiteral("No FCM token available"));
        co_return false;
    }
    // Covers fetching the device id, building the body and the post, so a failure in any of them
    // is logged and becomes false.
    try {
        api::Json body = api::Json::object();
        body["device_id"] = (co_await _getDeviceId()).toStdString();
        body["token"] = _fcmToken->toStdString();
        body["platform"] = "android";
        body["device_name"] = (co_await _getDeviceName()).toStdString();
        const QString path = QStringLiteral("/notifications/register");
        co_await _apiClient->post(path, body);
        log::line(Tag::Push, QStringLiteral("Push registration successful"));
        co_return true;
    } catch (const std::exception& e) {
        log::line(Tag::Push, QStringLiteral("Push registration failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

// Stores the token first because registerWithServer() reads _fcmToken rather than taking an
// argument. The stream sink does not await this task; a failed registration is only logged, and
// the new token stays stored.
QCoro::Task<> PushService::_handleTokenRefresh(QString token)
{
    log::line(Tag::Push, QStringLiteral("Push token refreshed"));
    _fcmToken = token;
    co_await registerWithServer();
}

void PushService::_handleForegroundMessage(const QVariantMap& message)
{
    log::line(Tag::Push,
              QStringLiteral("Foreground message received: ") + message.value(QStringLiteral("messageId")).toString());
    // Emitted before the notification check, so a message that carries only data still reaches the
    // listeners.
    Q_EMIT messageReceived(message.value(QStringLiteral("data")).toMap());
    const QVariant notification = message.value(QStringLiteral("notification"));
    if (!notification.isValid() || notification.isNull()) return;
    const QVariantMap n = notification.toMap();
    // The mask clears the sign bit, keeping the id within 0 to 2147483647 whatever the hash: low
    // bits 0xffffffff become 0x7fffffff. The same messageId gives the same id again.
    QVariantMap args{
        {QStringLiteral("id"), int(qHash(message.value(QStringLiteral("messageId")).toString()) & 0x7fffffff)},
        {QStringLiteral("title"), n.value(QStringLiteral("title"))},
        {QStringLiteral("body"), n.value(QStringLiteral("body"))}};
    const QVariant quoteId = message.value(QStringLiteral("data")).toMap().value(QStringLiteral("quote_id"));
    // The payload is what comes back on the notificationTaps stream when the broker opens the
    // notification. Without a quote_id the key is left out altogether.
    if (quoteId.isValid() && !quoteId.isNull()) args.insert(QStringLiteral("payload"), notificationPayload(quoteId));
    const platform::MethodChannel notifications(_channels, QString::fromLatin1(platform::channel::localNotifications));
    // Shown without waiting: a failing desktop service costs the broker one notification.
    [](platform::MethodChannel channel, QVariantMap a) -> QCoro::Task<> {
        // Nobody awaits this task, so an exception leaving it would go unnoticed; it is logged
        // here instead.
        try {
            const QString method = QStringLiteral("show");
            co_await channel.invokeMethod(method, a);
        } catch (const std::exception& e) {
            log::line(Tag::Push, QStringLiteral("Could not show notification: ") + QString::fromUtf8(e.what()));
        }
    }(notifications, args);
}

// Serves both onMessageOpenedApp and the initial message. A message without a quote_id is logged
// and goes no further, unlike the notificationTaps stream, which emits whatever payload it gets,
// even an empty one.
void PushService::_handleNotificationTap(const QVariantMap& message)
{
    log::line(Tag::Push, QStringLiteral("Notification tapped: ") + describe(message.value(QStringLiteral("data"))));
    const QVariant quoteId = message.value(QStringLiteral("data")).toMap().value(QStringLiteral("quote_id"));
    if (quoteId.isValid() && !quoteId.isNull()) Q_EMIT notificationOpened(quoteId.toString());
}

} // namespace tarnwell::notifications
