// Push follows the signed-in session, with the real push messaging and desktop notification
// services, the sandbox as service and relay, the real keyring and a real notification server:
// it starts for a session restored at start, stops at sign-out, and never shows one office's
// messages to the next broker.

#include "app_container.h"
#include "core/auth/auth_service.h"
#include "core/auth/auth_state.h"
#include "core/auth/token_manager.h"
#include "core/di/container.h"
#include "local_notifications_plugin.h"
#include "main.h"
#include "notification_server.h"
#include "push_core_plugin.h"
#include "push_messaging_plugin.h"
#include "test_env.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;

namespace {
const QString secondEmail = QStringLiteral("second@tarnwell.test");

QJsonObject message(const QString& id, const QString& title)
{
    return {{QStringLiteral("messageId"), id},
            {QStringLiteral("notification"),
             QJsonObject{{QStringLiteral("title"), title}, {QStringLiteral("body"), QStringLiteral("body")}}},
            {QStringLiteral("data"), QJsonObject()}};
}
} // namespace

class PushSessionTest : public QObject {
    Q_OBJECT

    SandboxProcess sandbox;
    NotificationServer server;
    QTemporaryDir dir;
    QString config;
    // A fresh set of platform services per run of the app, as after a restart.
    std::unique_ptr<platform::ChannelRegistry> registry;
    std::unique_ptr<di::Container> container;
    QString deviceId;
    QStringList tokensSeen;

    void startApp()
    {
        container.reset();
        registry = std::make_unique<platform::ChannelRegistry>();
        plugins::registerPushCore(*registry, config);
        plugins::registerPushMessaging(*registry, config);
        plugins::registerLocalNotifications(*registry);
        registerRealSecureStore(*registry);
        await(app::_initializeFirebase(registry.get()));
        container.reset(app::makeContainer(registry.get(), app::firebaseInitialized()));
    }

    // This device's registration as the sandbox stored it.
    QJsonObject registration()
    {
        for (const auto& r : sandbox.pushRegistrations()) {
            const QJsonObject o = r.toObject();
            if (o.value(QStringLiteral("device_id")).toString() != deviceId) continue;
            const QString token = o.value(QStringLiteral("token")).toString();
            if (!token.isEmpty() && !tokensSeen.contains(token)) tokensSeen << token;
            return o;
        }
        return {};
    }

    static QString shownHistory()
    {
        NotificationServer::control({QStringLiteral("close-all")});
        return NotificationServer::control({QStringLiteral("history")});
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY(server.start());
        QVERIFY2(sandbox.start(), qPrintable(sandbox.error()));
        useSandbox(sandbox);
        config = dir.filePath(QStringLiteral("push-config.json"));
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("projectId"), QStringLiteral("tarnwell-test")},
                                          {QStringLiteral("relayUrl"), sandbox.origin() + QStringLiteral("/push/v1")}})
                    .toJson());
        f.close();
        startApp();
        wipeSecureStore(*registry);
    }

    void init()
    {
        NotificationServer::control({QStringLiteral("close-all")});
        LogCapture::clear();
    }

    void cleanupTestCase()
    {
        container.reset();
        // A receive loop in a retry pause ends at its next step: let it end before the process does.
        QTest::qWait(500);
        const QStringList leaks = leakedSecrets(sandbox, tokensSeen);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
        server.stop();
    }

    void pushStartsForASessionRestoredAtStart()
    {
        QVERIFY(
            await(container->authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)));
        deviceId = await(container->tokenManagerProvider()->getOrCreateDeviceId());
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains(QStringLiteral("Push registration successful")), 10000);

        // A restart: the stored session is restored, and push starts without a sign-in.
        startApp();
        LogCapture::clear();
        container->routerProvider();
        QTRY_VERIFY_WITH_TIMEOUT(container->authStateProvider()->isAuthenticated(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains(QStringLiteral("Push registration successful")), 10000);
        const QString token = registration().value(QStringLiteral("token")).toString();
        QVERIFY(!token.isEmpty());
        QJsonObject m = message(QStringLiteral("m-restored"), QStringLiteral("After a restart"));
        m.insert(QStringLiteral("token"), token);
        QCOMPARE(sandbox.sendPush(m), 1);
        QTRY_COMPARE_WITH_TIMEOUT(NotificationServer::displayed(), QStringLiteral("1"), 10000);
    }

    void signOutStopsPushAndTheNextBrokerSeesNoneOfItsMessages()
    {
        QVERIFY(container->authStateProvider()->isAuthenticated());
        const QString before = registration().value(QStringLiteral("token")).toString();
        await(container->authServiceProvider()->logout());
        QVERIFY(LogCapture::contains(QStringLiteral("Push notifications stopped")));
        const int polls = sandbox.count(QStringLiteral("/push/v1/messages"));

        // Sent to this device while nobody is signed in: it is neither received nor shown.
        QJsonObject m = message(QStringLiteral("m-signed-out"), QStringLiteral("For the previous office"));
        m.insert(QStringLiteral("token"), before);
        QCOMPARE(sandbox.sendPush(m), 1);
        QTest::qWait(1500);
        QVERIFY(!LogCapture::contains(QStringLiteral("Foreground message received: m-signed-out")));
        QCOMPARE(NotificationServer::displayed(), QStringLiteral("0"));
        QCOMPARE(sandbox.count(QStringLiteral("/push/v1/messages")), polls);

        // The next broker gets a token of their own; what waited for the old one never arrives.
        QVERIFY(await(container->authServiceProvider()->login(secondEmail, SandboxProcess::demoPassword)));
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains(QStringLiteral("Push registration successful")), 10000);
        const QJsonObject now = registration();
        QVERIFY(now.value(QStringLiteral("token")).toString() != before);
        QCOMPARE(now.value(QStringLiteral("broker")).toString(), secondEmail);
        QVERIFY(sandbox.setQuoteStatus(QStringLiteral("Q-000015"), 6));
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains(QStringLiteral("Foreground message received: quote-status-")),
                                 10000);
        QTRY_COMPARE_WITH_TIMEOUT(NotificationServer::displayed(), QStringLiteral("1"), 5000);
        QTest::qWait(500);
        QVERIFY(!LogCapture::contains(QStringLiteral("Foreground message received: m-signed-out")));
        const QString history = shownHistory();
        QVERIFY(history.contains(QStringLiteral("Q-000015")));
        QVERIFY(!history.contains(QStringLiteral("For the previous office")));
    }

    void relayRefusingEveryTokenIsAskedLessAndLessOften()
    {
        QVERIFY(container->authStateProvider()->isAuthenticated());
        QVERIFY(sandbox.reset());
        QVERIFY(sandbox.addFault({{QStringLiteral("path"), QStringLiteral("/push/v1/messages")},
                                  {QStringLiteral("mode"), QStringLiteral("status")},
                                  {QStringLiteral("status"), 401},
                                  {QStringLiteral("body"), QStringLiteral("Unknown push token")},
                                  {QStringLiteral("count"), 1000}}));
        // The open poll answers this message; every poll after it is refused.
        QJsonObject m = message(QStringLiteral("m-before-refusals"), QStringLiteral("Before"));
        m.insert(QStringLiteral("token"), registration().value(QStringLiteral("token")).toString());
        QCOMPARE(sandbox.sendPush(m), 1);
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.count(QStringLiteral("/push/v1/token")) >= 1, 10000);
        QTest::qWait(3000);
        // At once, then after 0.5, 1 and 2 seconds: no more than four in three seconds.
        const int tokens = sandbox.count(QStringLiteral("/push/v1/token"));
        QVERIFY2(tokens <= 4, qPrintable(QString::number(tokens)));
        QVERIFY(sandbox.count(QStringLiteral("/api/v1/notifications/register")) <= 4);
        QVERIFY(sandbox.reset());
        registration();
    }
};

TARNWELL_TEST_MAIN(PushSessionTest, QGuiApplication)
#include "tst_push_session.moc"
