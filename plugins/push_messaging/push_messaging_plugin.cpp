/*
 * Connects the push relay client to the app's messaging channel. Method calls go to handle(),
 * which works out the notification permission from the session bus and passes token requests to
 * the relay. In the other direction the relay's callbacks feed incoming messages and refreshed
 * tokens into Sinks, which pass them to each stream subscriber. Subscribing to or cancelling the
 * message stream also starts or stops the relay's receiving. All handlers share one PushMessaging
 * object.
 */
#include "push_messaging_plugin.h"

#include "core/platform/channels.h"
#include "push_relay_client.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QHash>

#include <qcoro/qcorodbuspendingcall.h>

#include <memory>

namespace tarnwell::plugins {

namespace {

using platform::PlatformException;

const QString kNotificationService = QStringLiteral("org.freedesktop.Notifications");
const QString kAuthorized = QStringLiteral("authorized");
const QString kDenied = QStringLiteral("denied");
const QString kNameHasOwner = QStringLiteral("NameHasOwner");
const QString kListActivatableNames = QStringLiteral("ListActivatableNames");

// Calls a method of the bus daemon itself and returns its first result. Errors are not thrown:
// they give an invalid QVariant, which the callers read as false or as an empty list, so a failed
// query counts as no service found.
QCoro::Task<QVariant> busCall(QString method, QVariantList args)
{
    auto message =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(args);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message);
    co_await qCoro(pending).waitForFinished();
    const QDBusMessage reply = pending.reply();
    co_return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0) : QVariant();
}

// The desktop asks nobody: notifications can be shown when a notification service runs or can be
// started on the session bus. Without one there is nothing to ask later either, so "denied".
QCoro::Task<QString> authorizationStatus()
{
    // Without a connection neither query below could be answered, so the result is settled here.
    if (!QDBusConnection::sessionBus().isConnected()) co_return kDenied;
    QVariantList args;
    args << kNotificationService;
    // A service that is already running settles the question; the longer list of startable names
    // is fetched only when none is.
    if ((co_await busCall(kNameHasOwner, args)).toBool()) co_return kAuthorized;
    const QStringList names = (co_await busCall(kListActivatableNames, QVariantList())).toStringList();
    co_return names.contains(kNotificationService) ? kAuthorized : kDenied;
}

// Subscribers of one stream; cancelling drops them all, which is what the single app-side
// subscriber does when it goes away.
struct Sinks {
    // Keyed by a running number so that several subscribers can coexist; the number is not used
    // for anything else.
    QHash<int, platform::EventSink> sinks;
    int next = 1;
    void send(const QVariant& value) const
    {
        // The copy shares its data until one side changes. Clearing the original in the middle of
        // the loop therefore leaves the copy, and the iteration over it, intact.
        const auto copy = sinks; // a sink may cancel the stream
        for (const auto& sink : copy)
            sink(value);
    }
};

// State shared by the method and stream handlers, which keep it alive through shared pointers.
struct PushMessaging {
    explicit PushMessaging(QString configResource)
        : relay(std::move(configResource))
    {}
    PushRelayClient relay;
    Sinks messages, tokens, opened;
};

// The parameters are held by value because the permission and token branches suspend; the copied
// pointer keeps the relay alive until they resume.
QCoro::Task<QVariant> handle(std::shared_ptr<PushMessaging> push, QString method, QVariant)
{
    // Both are accepted without doing any work and answer with a null value.
    if (method == QLatin1String("registerBackgroundHandler") || method == QLatin1String("getInitialMessage"))
        co_return QVariant();
    // No prompt is shown. The status is worked out afresh on each call, so it follows a
    // notification service that appears or goes away.
    if (method == QLatin1String("requestPermission")) {
        const QString status = co_await authorizationStatus();
        co_return QVariantMap{{QStringLiteral("authorizationStatus"), status}};
    }
    if (method == QLatin1String("getToken")) {
        const QString token = co_await push->relay.token();
        co_return QVariant(token);
    }
    if (method == QLatin1String("deleteToken")) {
        // Receiving ends before the token is dropped. Message subscribers stay in their list; the
        // next call to startReceiving() here comes with a new onMessage subscription.
        push->relay.stopReceiving();
        push->relay.forgetToken();
        co_return QVariant();
    }
    throw PlatformException(QStringLiteral("not-implemented"),
                            QStringLiteral("Unknown push messaging method ") + method);
}

} // namespace

void registerPushMessaging(platform::ChannelRegistry& registry, QString configResource)
{
    auto push = std::make_shared<PushMessaging>(std::move(configResource));
    // The callbacks are stored inside the relay, which is part of this object. Capturing the
    // shared pointer there would make the object own itself and never be freed; the plain pointer
    // is valid for as long as the relay exists.
    PushMessaging* raw = push.get();
    raw->relay.onMessage = [raw](const QVariantMap& message) { raw->messages.send(message); };
    raw->relay.onTokenRefresh = [raw](const QString& token) { raw->tokens.send(token); };

    const QString channel = QString::fromLatin1(platform::channel::pushMessaging);
    // The lambda receives references, and handle() copies them into its own parameters before it
    // can suspend.
    registry.setMethodHandler(
        channel, [push](const QString& method, const QVariant& arguments) { return handle(push, method, arguments); });
    registry.setStreamHandler(channel + QStringLiteral("/tokenRefresh"),
                              {[push](const QVariant&, platform::EventSink events, platform::ErrorSink) {
                                   push->tokens.sinks.insert(push->tokens.next++, std::move(events));
                               },
                               [push] { push->tokens.sinks.clear(); }});
    // Messages are received only while someone listens, so nothing arrives that nobody would see.
    registry.setStreamHandler(channel + QStringLiteral("/onMessage"),
                              {[push](const QVariant&, platform::EventSink events, platform::ErrorSink) {
                                   // The sink is added before receiving starts, so even the first
                                   // message finds a subscriber.
                                   push->messages.sinks.insert(push->messages.next++, std::move(events));
                                   push->relay.startReceiving();
                               },
                               [push] {
                                   // Cancelling drops all message subscribers together, so the
                                   // relay can stop without counting who is left.
                                   push->messages.sinks.clear();
                                   push->relay.stopReceiving();
                               }});
    registry.setStreamHandler(channel + QStringLiteral("/onMessageOpenedApp"),
                              {[push](const QVariant&, platform::EventSink events, platform::ErrorSink) {
                                   push->opened.sinks.insert(push->opened.next++, std::move(events));
                               },
                               [push] { push->opened.sinks.clear(); }});
}

} // namespace tarnwell::plugins
