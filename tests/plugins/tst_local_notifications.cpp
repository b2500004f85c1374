// Desktop notifications against a real notification server (dunst) on the session's private bus:
// the notification reaches the server with its title and body, and opening it hands back the
// payload it was shown with.

#include "core/platform/channels.h"
#include "local_notifications_plugin.h"
#include "notification_server.h"
#include "test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;

// Sends requests through a method channel to the registered notification service and checks the
// outcome from the other side, by asking the notification server what it displays and what its
// history holds. The server has to be running before the tests and stays up for all of them. The
// tap comes back on a separate event channel, so the second test listens there before it shows
// anything.
class LocalNotificationsTest : public QObject {
    Q_OBJECT

    NotificationServer server;
    // Declared before the channel below, which keeps a pointer to it and so must be destroyed
    // first.
    platform::ChannelRegistry registry;
    platform::MethodChannel notifications{&registry, QString::fromLatin1(platform::channel::localNotifications)};

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        plugins::registerLocalNotifications(registry);
    }

    void cleanupTestCase() { server.stop(); }

    void initializeNamesTheServer()
    {
        const QVariantMap info = await(notifications.invokeMethod(QStringLiteral("initialize"))).toMap();
        QCOMPARE(info.value(QStringLiteral("server")).toString(), QStringLiteral("dunst"));
    }

    void shownNotificationReachesTheServerAndOpeningItGivesThePayload()
    {
        QStringList taps;
        // The callback writes to the local list by reference, so the subscription is cancelled
        // before the test returns.
        const int subscription = registry.listen(QStringLiteral("tarnwell/local_notifications/taps"), {},
                                                 [&](const QVariant& payload) { taps << payload.toString(); }, {});
        const QVariantMap args{{QStringLiteral("id"), 12345},
                               {QStringLiteral("title"), QStringLiteral("Quote Q-000123 priced")},
                               {QStringLiteral("body"), QStringLiteral("Harbour Freight Ltd: 3 options ready")},
                               {QStringLiteral("payload"), QStringLiteral("42")}};
        const uint id = await(notifications.invokeMethod(QStringLiteral("show"), args)).toUInt();
        // The desktop notification standard never uses 0 as an id, and toUInt() also gives 0 for
        // an answer that is not a number.
        QVERIFY(id > 0);
        QTRY_COMPARE_WITH_TIMEOUT(NotificationServer::displayed(), QStringLiteral("1"), 5000);

        // Opening it (the default action) hands back the payload it was shown with.
        NotificationServer::control({QStringLiteral("action"), QStringLiteral("0")});
        QTRY_COMPARE_WITH_TIMEOUT(taps, QStringList{QStringLiteral("42")}, 5000);
        registry.cancel(subscription);

        // dunst lists a notification in its history once it is closed.
        NotificationServer::control({QStringLiteral("close-all")});
        const QString history = NotificationServer::control({QStringLiteral("history")});
        QVERIFY2(history.contains(QStringLiteral("Quote Q-000123 priced")), qPrintable(history));
        QVERIFY(history.contains(QStringLiteral("Harbour Freight Ltd: 3 options ready")));
    }
};

TARNWELL_TEST_MAIN(LocalNotificationsTest, QGuiApplication)
#include "tst_local_notifications.moc"
