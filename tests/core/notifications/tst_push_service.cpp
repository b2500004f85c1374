// The push service with the push platform faked at its channel, against the real sandbox (for the
// registration), the real keyring (for the device id) and a real notification server (dunst).

#include "core/api/api_client.h"
#include "core/async/deferred.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_manager.h"
#include "core/di/container.h"
#include "core/notifications/push_service.h"
#include "local_notifications_plugin.h"
#include "notification_server.h"
#include "test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;
using notifications::PushService;

namespace {
// The push platform as a test drives it: a permission answer, a token, and streams to push into.
struct FakePushPlatform {
    QString permission = QStringLiteral("authorized");
    QString token = QStringLiteral("push-token-initial-7f3a9c");
    // Holds a sink only while something listens on that channel: the listen handler adds it and
    // the cancel handler erases it. Its size is therefore the number of open listeners, which the
    // stop tests rely on.
    std::map<QString, platform::EventSink> streams;
    QStringList calls;
    // When set, getToken answers only once the test completes it.
    std::optional<Deferred<bool>> tokenGate;

    void install(platform::ChannelRegistry& registry)
    {
        // The handlers installed here capture this, so the fake has to stay at one address for as
        // long as the registry may call them.
        registry.setMethodHandler(QString::fromLatin1(platform::channel::pushMessaging),
                                  [this](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
                                      // Recorded before any answer is given, so a test can wait
                                      // for getToken to appear here while the gate still holds
                                      // back its reply.
                                      calls << method;
                                      if (method == QLatin1String("requestPermission"))
                                          co_return QVariantMap{{QStringLiteral("authorizationStatus"), permission}};
                                      if (method == QLatin1String("getToken")) {
                                          // The coroutine awaits its own copy, so clearing the
                                          // optional does not destroy what it is waiting on. The
                                          // test completes the original and counts on that
                                          // reaching the copy.
                                          if (tokenGate) co_await Deferred<bool>(*tokenGate);
                                          co_return token;
                                      }
                                      // Every other method, deleteToken among them, succeeds with
                                      // a null value and leaves its trace only in calls.
                                      co_return QVariant();
                                  });
        for (const char* name : {notifications::push::tokenRefresh, notifications::push::onMessage,
                                 notifications::push::onMessageOpenedApp}) {
            const QString channel = QString::fromLatin1(name);
            // The first function runs on listen and the second on cancel. Listening again on the
            // same channel replaces the stored sink.
            registry.setStreamHandler(channel, {[this, channel](const QVariant&, platform::EventSink sink,
                                                                platform::ErrorSink) { streams[channel] = sink; },
                                                [this, channel] { streams.erase(channel); }});
        }
    }
    // Throws std::out_of_range when nobody listens on the channel, so a test must await
    // initialize() with permission granted before it pushes anything.
    void send(const char* stream, const QVariant& value) { streams.at(QString::fromLatin1(stream))(value); }
};

// Records each registration body the app sends.
struct BodyRecorder : api::Interceptor {
    std::vector<api::Json> bodies;
    QCoro::Task<> onRequest(api::RequestOptions& o) override
    {
        // Records the request as it goes out, so a registration the server then refuses is
        // recorded too. Requests without a body are skipped because data would have nothing to
        // dereference.
        if (o.path == QLatin1String("/notifications/register") && o.data) bodies.push_back(*o.data);
        co_return;
    }
};
} // namespace

// The sandbox, notification server, registry and signed-in container are set up once and shared,
// while each test builds its own PushService on top of them. init() puts the shared parts back to
// a known state before every test and every data row, so no test depends on one that ran earlier.
class PushServiceTest : public QObject {
    Q_OBJECT

    SandboxProcess sandbox;
    NotificationServer server;
    platform::ChannelRegistry registry;
    FakePushPlatform pushPlatform;
    std::unique_ptr<di::Container> container;
    std::shared_ptr<BodyRecorder> recorder = std::make_shared<BodyRecorder>();

    // The service uses the container's API client, so its requests go out under the session opened
    // in initTestCase and pass through the recorder. The device id is fetched on demand from the
    // container's token manager, which lets a test compare it with the id it reads there itself.
    // The container must outlive the service.
    std::unique_ptr<PushService> makeService()
    {
        QPointer<auth::TokenManager> tokens(container->tokenManagerProvider());
        return std::make_unique<PushService>(
            container->apiClientProvider(),
            [tokens]() -> QCoro::Task<QString> { co_return co_await tokens->getOrCreateDeviceId(); }, &registry);
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY(server.start());
        QVERIFY2(sandbox.start(), qPrintable(sandbox.error()));
        useSandbox(sandbox);
        registerRealSecureStore(registry);
        plugins::registerLocalNotifications(registry);
        pushPlatform.install(registry);
        // Needs the secure store registered above, and must come before the login, which would
        // otherwise start with whatever an earlier run left in the keyring.
        wipeSecureStore(registry);
        // The services under test are made by each test; the container's own stays unstarted.
        container = std::make_unique<di::Container>(&registry, false);
        // No test signs in again, so this one session serves them all.
        QVERIFY(
            await(container->authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)));
        container->apiClientProvider()->dio()->addInterceptor(recorder);
    }

    void init()
    {
        QVERIFY(sandbox.reset());
        recorder->bodies.clear();
        pushPlatform.permission = QStringLiteral("authorized");
        pushPlatform.calls.clear();
        // A gate left uncompleted by a failed test would make the next test's getToken wait on it.
        pushPlatform.tokenGate.reset();
        // Tests compare the number of displayed notifications with 0 or 1, so none may remain from
        // the test before.
        NotificationServer::control({QStringLiteral("close-all")});
        LogCapture::clear();
    }

    void cleanupTestCase()
    {
        // Covers both tokens in use: the one getToken hands out and the one
        // registrationBodyAndTokenRefresh pushes. The second literal has to match that test's.
        const QStringList leaks =
            leakedSecrets(sandbox, {pushPlatform.token, QStringLiteral("push-token-refreshed-51be02")});
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
        // The container was built with a pointer to the registry, so it goes while the registry is
        // still alive.
        container.reset();
        server.stop();
    }

    void deniedPermissionRegistersNothing()
    {
        pushPlatform.permission = QStringLiteral("denied");
        auto service = makeService();
        await(service->initialize());
        QVERIFY(!await(service->registerWithServer()));
        QVERIFY(LogCapture::contains(QStringLiteral("Push notifications not authorized")));
        QVERIFY(LogCapture::contains(QStringLiteral("No FCM token available")));
        // A count of zero shows that the false came from having no token, not from a request the
        // server refused.
        QCOMPARE(sandbox.count(QStringLiteral("/api/v1/notifications/register")), 0);
    }

    void registrationBodyAndTokenRefresh()
    {
        auto service = makeService();
        await(service->initialize());
        QVERIFY(await(service->registerWithServer()));
        const QString deviceId = await(container->tokenManagerProvider()->getOrCreateDeviceId());
        QCOMPARE(recorder->bodies.size(), std::size_t(1));
        // The whole text is compared, so an extra key or a different key order fails as well. Both
        // placeholders are filled by one arg() call, so a percent sequence inside the device id
        // would not be taken for a placeholder.
        QCOMPARE(
            QString::fromStdString(recorder->bodies[0].dump()),
            QStringLiteral(R"({"device_id":"%1","token":"%2","platform":"android","device_name":"Unknown Device"})")
                .arg(deviceId, pushPlatform.token));

        // The test makes no second call to registerWithServer(): the refreshed token alone must
        // cause the second registration, with the same device id.
        pushPlatform.send(notifications::push::tokenRefresh, QStringLiteral("push-token-refreshed-51be02"));
        QTRY_COMPARE(recorder->bodies.size(), std::size_t(2));
        QCOMPARE(QString::fromStdString(recorder->bodies[1]["token"].get<std::string>()),
                 QStringLiteral("push-token-refreshed-51be02"));
        QCOMPARE(QString::fromStdString(recorder->bodies[1]["device_id"].get<std::string>()), deviceId);
        QVERIFY(LogCapture::contains(QStringLiteral("Push registration successful")));
    }

    void refusedRegistrationIsOneLineAndFalse()
    {
        QVERIFY(sandbox.addFault({{"mode", "status"}, {"path", "/api/v1/notifications/register"}, {"status", 503}}));
        auto service = makeService();
        await(service->initialize());
        QVERIFY(!await(service->registerWithServer()));
        // Exactly one line: the failure is neither silent nor logged again on its way up.
        QCOMPARE(LogCapture::linesContaining(QStringLiteral("Push registration failed: ")).size(), 1);
    }

    void stopEndsReceivingAndDropsTheToken()
    {
        auto service = makeService();
        await(service->initialize());
        // Shows that all three channels were open, without which the empty check after stop()
        // would prove nothing.
        QCOMPARE(pushPlatform.streams.size(), std::size_t(3));
        service->stop();
        // Checked without waiting, so stop() must cancel its listeners before it returns. Deleting
        // the token may finish later, hence the retrying check below.
        QVERIFY(pushPlatform.streams.empty());
        QTRY_VERIFY(pushPlatform.calls.contains(QStringLiteral("deleteToken")));
        QVERIFY(!service->hasToken());
        QVERIFY(!await(service->registerWithServer()));
        QCOMPARE(sandbox.count(QStringLiteral("/api/v1/notifications/register")), 0);
    }

    // A sign-out while push is still starting: the start gives up instead of listening.
    void stopDuringAStartLeavesNothingListening()
    {
        auto service = makeService();
        // The order matters: the gate exists before the start, the start is seen to reach
        // getToken, stop() runs, and only then does the token arrive. Completing the gate earlier
        // would test an ordinary stop instead.
        pushPlatform.tokenGate.emplace();
        auto start = service->initialize();
        QTRY_VERIFY(pushPlatform.calls.contains(QStringLiteral("getToken")));
        service->stop();
        pushPlatform.tokenGate->complete(true);
        await(std::move(start));
        QVERIFY(pushPlatform.streams.empty());
        // The fake did hand over a token after the gate opened, so this shows that a token
        // arriving after stop() is thrown away.
        QVERIFY(!service->hasToken());
    }

    void foregroundMessages_data()
    {
        QTest::addColumn<QVariantMap>("message");
        // Used both to choose the branch and as the expected count. When it is 0, payload is not
        // looked at.
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("payload");
        const QVariantMap notification{{QStringLiteral("title"), QStringLiteral("Quote Q-000042 priced")},
                                       {QStringLiteral("body"), QStringLiteral("3 options are ready")}};
        QTest::newRow("a number quote id becomes its text")
            << QVariantMap{{QStringLiteral("messageId"), QStringLiteral("m-1")},
                           {QStringLiteral("notification"), notification},
                           {QStringLiteral("data"), QVariantMap{{QStringLiteral("quote_id"), 42}}}}
            << 1 << "42";
        QTest::newRow("no notification part shows nothing")
            << QVariantMap{{QStringLiteral("messageId"), QStringLiteral("m-2")},
                           {QStringLiteral("data"), QVariantMap{{QStringLiteral("quote_id"), 43}}}}
            << 0 << "";
    }
    void foregroundMessages()
    {
        QFETCH(QVariantMap, message);
        QFETCH(int, shown);
        QFETCH(QString, payload);
        auto service = makeService();
        await(service->initialize());
        // Attached before the message is sent, so no signal can be missed.
        QSignalSpy opened(service.get(), &PushService::notificationOpened);
        pushPlatform.send(notifications::push::onMessage, message);
        if (shown) {
            QTRY_COMPARE_WITH_TIMEOUT(NotificationServer::displayed(), QString::number(shown), 5000);
            // Invokes the notification's action as a user would. The number 42 sent as quote_id
            // must come back as the text "42" in the signal's first argument.
            NotificationServer::control({QStringLiteral("action"), QStringLiteral("0")});
            QTRY_COMPARE(opened.count(), 1);
            QCOMPARE(opened.at(0).at(0).toString(), payload);
        } else {
            // An absence cannot be waited for, so a wrongly shown notification gets half a second
            // to appear before the count is read.
            QTest::qWait(500);
            QCOMPARE(NotificationServer::displayed(), QStringLiteral("0"));
        }
        // Holds for both rows: a message that shows nothing is still logged as received.
        QVERIFY(LogCapture::contains(QStringLiteral("Foreground message received: ")
                                     + message.value(QStringLiteral("messageId")).toString()));
    }

    // Qt writes a lone surrogate as an escape that strict JSON readers refuse; such an id from the
    // relay must still show its notification rather than take the app down.
    void quoteIdWithALoneSurrogateIsShown()
    {
        auto service = makeService();
        await(service->initialize());
        // 0xD800 is the first half of a surrogate pair, and the "-" after it cannot be the second
        // half, so it stays unpaired.
        const QString quoteId = QStringLiteral("Q-") + QChar(0xD800) + QStringLiteral("-7");
        pushPlatform.send(notifications::push::onMessage,
                          QVariantMap{{QStringLiteral("messageId"), QStringLiteral("m-3")},
                                      {QStringLiteral("notification"),
                                       QVariantMap{{QStringLiteral("title"), QStringLiteral("Quote priced")}}},
                                      {QStringLiteral("data"), QVariantMap{{QStringLiteral("quote_id"), quoteId}}}});
        QTRY_COMPARE_WITH_TIMEOUT(NotificationServer::displayed(), QStringLiteral("1"), 5000);
    }
};

TARNWELL_TEST_MAIN(PushServiceTest, QGuiApplication)
#include "tst_push_service.moc"
