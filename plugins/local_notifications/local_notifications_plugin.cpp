/*
 * Sends notifications to the desktop service and reports back which of them the user opened. A
 * "show" call goes through call() to the bus, and the id in the answer is stored with the payload
 * in a Notifier. When the service later signals that the default action was invoked, the Notifier
 * looks the payload up by that id and passes it to the tap listeners. Bus signals and method
 * answers can arrive in either order, so the Notifier handles both. One Notifier is shared by the
 * method handler and the tap stream.
 */
#include "local_notifications_plugin.h"

#include "core/platform/channels.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>
#include <QSet>

#include <qcoro/qcorodbuspendingcall.h>

#include <memory>

namespace tarnwell::plugins {

namespace {

using platform::PlatformException;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// Remembers each shown notification's payload until the user opens or dismisses it: the
// service itself carries no payload.
class Notifier : public QObject {
    Q_OBJECT
public:
    Notifier()
    {
        // The slots are named as strings and matched to the signals at run time, so their
        // parameter types must keep fitting the signals' D-Bus types.
        auto bus = QDBusConnection::sessionBus();
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onClosed(uint, uint)));
    }

    // Keyed by the id the service assigned, not by an id from the caller.
    QHash<uint, QString> payloads;
    // Ids whose click came in before remember() was called for them.
    QSet<uint> openedEarly;
    QHash<int, platform::EventSink> tapListeners;
    int nextListener = 1;

public Q_SLOTS:
    void onActionInvoked(uint id, const QString& action)
    {
        // The default action is the one that "show" offers; other action keys are ignored.
        if (action != kDefaultAction) return;
        // A quick click can beat the answer to Notify that tells us this id.
        if (!payloads.contains(id)) {
            openedEarly.insert(id);
            return;
        }
        opened(payloads.take(id));
    }

    void remember(uint id, const QString& payload)
    {
        // If a click on id 7 arrives first, openedEarly holds 7; remember(7, payload) then removes
        // it and reports the payload at once instead of storing it.
        if (openedEarly.remove(id))
            opened(payload);
        else
            payloads.insert(id, payload);
    }

    // Payloads are not queued: one that is opened while no listener is subscribed goes nowhere.
    void opened(const QString& payload)
    {
        for (const auto& sink : std::as_const(tapListeners))
            sink(payload);
    }
    // The server closes an opened notification too, possibly before Notify's answer reaches us,
    // so an early opening is kept until its payload arrives.
    void onClosed(uint id, uint) { payloads.remove(id); }
};

// Takes its parameters by value because the coroutine suspends while waiting, and references to
// the caller's strings might not last that long. The result is the list of reply arguments wrapped
// in a QVariant, which callers unpack with toList().
QCoro::Task<QVariant> call(QString method, QVariantList args)
{
    QDBusInterface iface(kService, kPath, kInterface, QDBusConnection::sessionBus());
    QDBusPendingCall pending = iface.asyncCallWithArgumentList(method, args);
    co_await qCoro(pending).waitForFinished();
    const QDBusMessage reply = pending.reply();
    // Turns a bus error, such as a missing service or a timeout, into the exception that
    // "initialize" and "show" pass on to their caller.
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw PlatformException(QStringLiteral("notifications-unavailable"),
                                QStringLiteral("The desktop notification service did not answer: ")
                                    + reply.errorMessage());
    co_return reply.arguments();
}

// The shared pointer is held by value, so the Notifier stays alive while a call is suspended.
QCoro::Task<QVariant> handle(std::shared_ptr<Notifier> notifier, QString method, QVariant arguments)
{
    if (method == QLatin1String("initialize")) {
        // The service answers with name, vendor and version in this order; value() yields an
        // invalid QVariant where the list is too short.
        const QVariantList info = (co_await call(QStringLiteral("GetServerInformation"), {})).toList();
        co_return QVariantMap{{QStringLiteral("server"), info.value(0)},
                              {QStringLiteral("vendor"), info.value(1)},
                              {QStringLiteral("version"), info.value(2)}};
    }
    if (method == QLatin1String("show")) {
        const QVariantMap a = arguments.toMap();
        // Actions are a flat list of key and label pairs; the key is what comes back in
        // ActionInvoked.
        const QStringList actions{kDefaultAction, QStringLiteral("Open")};
        // Notify takes its arguments by position and type, which is why the numbers are written as
        // uint and int. The 0 asks for a new notification rather than replacing one, and -1 leaves
        // the display time to the service.
        const QVariantList args{QStringLiteral("Tarnwell"),
                                uint(0),
                                QString(),
                                a.value(QStringLiteral("title")).toString(),
                                a.value(QStringLiteral("body")).toString(),
                                actions,
                                QVariantMap(),
                                int(-1)};
        const uint id = (co_await call(QStringLiteral("Notify"), args)).toList().value(0).toUInt();
        const QVariant payload = a.value(QStringLiteral("payload"));
        if (payload.isValid() && !payload.isNull()) notifier->remember(id, payload.toString());
        co_return QVariant(id);
    }
    throw PlatformException(QStringLiteral("not-implemented"),
                            QStringLiteral("Unknown notifications method ") + method);
}

} // namespace

void registerLocalNotifications(platform::ChannelRegistry& registry)
{
    // The registered handlers share ownership of the Notifier, so it lives as long as any of them
    // does.
    auto notifier = std::make_shared<Notifier>();
    const QString channel = QString::fromLatin1(platform::channel::localNotifications);
    registry.setMethodHandler(channel, [notifier](const QString& method, const QVariant& arguments) {
        return handle(notifier, method, arguments);
    });
    // Listeners are told apart by the order they subscribed; cancelling drops every one, which is
    // what the single app-side subscriber does when it goes away.
    registry.setStreamHandler(channel + QStringLiteral("/taps"),
                              {[notifier](const QVariant&, platform::EventSink events, platform::ErrorSink) {
                                   // The growing number only has to be unique, so that a new
                                   // subscription never replaces an earlier one.
                                   notifier->tapListeners.insert(notifier->nextListener++, std::move(events));
                               },
                               [notifier] { notifier->tapListeners.clear(); }});
}

} // namespace tarnwell::plugins

#include "local_notifications_plugin.moc"
