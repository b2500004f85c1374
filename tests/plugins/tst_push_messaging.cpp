// Push messages end to end on the desktop: the real push messaging and desktop notification
// services, the real sandbox as both the underwriting service and the push relay, the real
// keyring, and a real notification server (dunst) on the session's private bus.

#include "app_container.h"
#include "config/routes.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_manager.h"
#include "core/di/container.h"
#include "core/notifications/push_service.h"
#include "features/quotes/data/models/quote.h"
#include "features/quotes/providers/quotes_provider.h"
#include "local_notifications_plugin.h"
#include "main.h"
#include "notification_server.h"
#include "push_core_plugin.h"
#include "push_messaging_plugin.h"
#include "test_env.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;
using notifications::PushService;

namespace {
// Drives one signed-in app through the whole class. Messages go into the sandbox's relay, are
// picked up by the push service, appear on the notification server, and come back as a payload
// when opened. initTestCase() builds that chain in a fixed order and the tests then share its
// session, device id and registration, while init() clears the screen and the log between them.
// Tokens can change along the way, so tests ask the sandbox for the current one instead of keeping
// it.
QString writeConfig(const QTemporaryDir& dir, const QString& relayUrl)
{
    // The name depends on the address, so the configuration for the unreachable relay gets a file
    // of its own beside the one the app uses.
    const QString path = dir.filePath(QStringLiteral("push-config-%1.json").arg(qHash(relayUrl)));
    QFile f(path);
    // The empty path tells the caller that nothing was written; initTestCase() checks for it.
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(QJsonDocument(QJsonObject{{QStringLiteral("projectId"), QStringLiteral("tarnwell-test")},
                                      {QStringLiteral("relayUrl"), relayUrl}})
                .toJson());
    return path;
}
} // namespace

class PushMessagingTest : public QObject {
    Q_OBJECT

    SandboxProcess sandbox;
    NotificationServer server;
    QTemporaryDir dir;
    // Declared before the container, which is given a pointer to it and therefore has to go first.
    platform::ChannelRegistry registry;
    std::unique_ptr<di::Container> container;
    // Set once at the end of initTestCase(); registration() uses it to pick this device's entry.
    QString deviceId;
    // Collects each token registration() comes across, so that replaced ones are still looked for
    // in the log at the end.
    QStringList tokensSeen;

    // This device's registration as the sandbox stored it.
    QJsonObject registration()
    {
        QJsonObject found;
        int matches = 0;
        for (const auto& r : sandbox.pushRegistrations()) {
            if (r.toObject().value(QStringLiteral("device_id")).toString() == deviceId) {
                found = r.toObject();
                ++matches;
            }
        }
        // A wrong count is a warning, not a failure. With no match the result is an empty object,
        // and with several the last one wins.
        if (matches != 1) qWarning("expected one registration of this device, found %d", matches);
        const QString token = found.value(QStringLiteral("token")).toString();
        if (!token.isEmpty() && !tokensSeen.contains(token)) tokensSeen << token;
        return found;
    }
    // Asks the sandbox afresh on each call and is empty while this device has no registration.
    QString currentToken() { return registration().value(QStringLiteral("token")).toString(); }

    // What the notification server showed, once everything shown is closed.
    static QString shownHistory()
    {
        NotificationServer::control({QStringLiteral("close-all")});
        return NotificationServer::control({QStringLiteral("history")});
    }

    // Opens the one displayed notification and gives the payload the app got back.
    QString openShownNotification()
    {
        // The spy is in place before the action is sent, so an early signal is not lost.
        QSignalSpy opened(container->pushServiceProvider(), &PushService::notificationOpened);
        NotificationServer::control({QStringLiteral("action"), QStringLiteral("0")});
        // wait() sees only signals that arrive while it runs, so a timeout counts as a failure
        // only if the spy is still empty. The marker text then makes the caller's comparison fail
        // with a readable message.
        if (!opened.wait(5000) && opened.isEmpty()) return QStringLiteral("<not opened>");
        return opened.at(0).at(0).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY(server.start());
        // The sandbox must be up before the configuration is written, since its origin goes into
        // the relay address.
        QVERIFY2(sandbox.start(), qPrintable(sandbox.error()));
        useSandbox(sandbox);

        // The host's order, with a configuration naming the sandbox's relay.
        const QString config = writeConfig(dir, sandbox.origin() + QStringLiteral("/push/v1"));
        QVERIFY(!config.isEmpty());
        // Both push services read the same file, so start-up and message delivery work from one
        // relay address.
        plugins::registerPushCore(registry, config);
        plugins::registerPushMessaging(registry, config);
        plugins::registerLocalNotifications(registry);
        registerRealSecureStore(registry);
        // The keyring is a real one, so it is wiped before the app exists; entries from an earlier
        // run could otherwise be taken up by this one.
        wipeSecureStore(registry);

        // Has to finish before makeContainer(), which is passed the resulting flag.
        await(app::_initializeFirebase(&registry));
        QVERIFY(app::firebaseInitialized());
        container.reset(app::makeContainer(&registry, app::firebaseInitialized()));
        QVERIFY(
            await(container->authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)));
        // Push starts with the session.
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains(QStringLiteral("[LOGIN] Push notifications initialized")), 10000);
        // These two lines are checked without waiting, so they have to be in the log by the time
        // the line above appears.
        QVERIFY(LogCapture::contains(QStringLiteral("Push permission status: authorized")));
        QVERIFY(LogCapture::contains(QStringLiteral("Push registration successful")));
        deviceId = await(container->tokenManagerProvider()->getOrCreateDeviceId());
    }

    void init()
    {
        // The tests expect exactly "0" or "1" displayed notifications, so one left open by an
        // earlier test would upset the count.
        NotificationServer::control({QStringLiteral("close-all")});
        // Several tests wait for the same wording or count lines, and an old line would satisfy
        // them too early.
        LogCapture::clear();
    }

    void cleanupTestCase()
    {
        // The app is taken down first, so nothing of it is still running and logging while the log
        // is searched.
        container.reset();
        // Three sources are joined: what the sandbox issued, the demo password and the tokens seen
        // in registrations. The size check further down makes sure the search was not run on a
        // nearly empty list.
        QStringList secrets = sandbox.issuedSecrets() << SandboxProcess::demoPassword << tokensSeen;
        const QStringList leaks = LogCapture::leaks(secrets);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
        // The relay's tokens are among the issued secrets, so the audit above covered them.
        QVERIFY(secrets.size() > 2);
        server.stop();
    }

    void registrationIsStoredWithItsFixedPlatformAndName()
    {
        const QJsonObject r = registration();
        QVERIFY(!r.value(QStringLiteral("token")).toString().isEmpty());
        // The service is told "android" and "Unknown Device" even on a desktop. These are the
        // exact values it stores, so a change to either is visible outside the app.
        QCOMPARE(r.value(QStringLiteral("platform")).toString(), QStringLiteral("android"));
        QCOMPARE(r.value(QStringLiteral("device_name")).toString(), QStringLiteral("Unknown Device"));
        QCOMPARE(r.value(QStringLiteral("company_id")).toInt(), 1042);
        QCOMPARE(r.value(QStringLiteral("broker")).toString(), SandboxProcess::demoEmail);
    }

    void relayMessages_data()
    {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<QString>("payload"); // empty: nothing is shown
        // Shared by the two rows that show something; the test looks for this title in the
        // server's history.
        const QJsonObject notification{{QStringLiteral("title"), QStringLiteral("Quote Q-000042 is Quoted")},
                                       {QStringLiteral("body"), QStringLiteral("Cyber Liability quote Q-000042")}};
        // The JSON number 42 has to arrive as the text "42", because the payload is handed back as
        // a string.
        QTest::newRow("a number quote id is shown with its text as payload")
            << QJsonObject{{QStringLiteral("messageId"), QStringLiteral("m-42")},
                           {QStringLiteral("notification"), notification},
                           {QStringLiteral("data"), QJsonObject{{QStringLiteral("quote_id"), 42}}}}
            << "42";
        QTest::newRow("a text quote id is its own payload")
            << QJsonObject{{QStringLiteral("messageId"), QStringLiteral("m-44")},
                           {QStringLiteral("notification"), notification},
                           {QStringLiteral("data"), QJsonObject{{QStringLiteral("quote_id"), QStringLiteral("Q-44")}}}}
            << "Q-44";
        // The null stands in the place of the notification part, and the message still has to be
        // received and logged.
        QTest::newRow("a message without a notification part shows nothing")
            << QJsonObject{{QStringLiteral("messageId"), QStringLiteral("m-43")},
                           {QStringLiteral("notification"), QJsonValue::Null},
                           {QStringLiteral("data"), QJsonObject{{QStringLiteral("quote_id"), 43}}}}
            << "";
    }
    void relayMessages()
    {
        QFETCH(QJsonObject, message);
        QFETCH(QString, payload);
        // Added here and not in the rows because the token is known only at run time. QFETCH made
        // a copy, so the row itself stays as it was.
        message.insert(QStringLiteral("token"), currentToken());
        QCOMPARE(sandbox.sendPush(message), 1);
        const QString id = message.value(QStringLiteral("messageId")).toString();
        // This line is expected for silent messages as well, which proves that the message arrived
        // before the test checks that nothing was shown.
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains(QStringLiteral("Foreground message received: ") + id), 10000);
        if (payload.isEmpty()) {
            // Something that must not happen cannot be waited for, so a notification shown by
            // mistake gets a short time to appear.
            QTest::qWait(300);
            QCOMPARE(NotificationServer::displayed(), QStringLiteral("0"));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(NotificationServer::displayed(), QStringLiteral("1"), 5000);
        QCOMPARE(openShownNotification(), payload);
        // History comes last because shownHistory() closes everything, after which there would be
        // nothing left to open. QTRY repeats the whole call, closing and reading again until the
        // title is listed.
        QTRY_VERIFY_WITH_TIMEOUT(shownHistory().contains(QStringLiteral("Quote Q-000042 is Quoted")), 5000);
    }

    void quoteStatusChangeInTheServiceReachesTheDesktop()
    {
        // The office's list as the dashboard holds it, before the change.
        auto& quotes = tarnwell::quotes::allQuotesProvider(*container);
        // Gives -1 both while the list has no value and when the quote is not in it. Neither can
        // be mistaken for the 2 and 6 expected below, so polling can run across a reload.
        const auto statusOf = [&quotes](const QString& id) -> qint64 {
            if (!quotes.hasValue()) return -1;
            for (const auto& q : quotes.value())
                if (q.id == id) return q.status;
            return -1;
        };
        // Loads the list before the change. Without that, the later 6 could come from a first load
        // and would not show that the message caused a new one.
        QCOMPARE(await(quotes.get()).empty(), false);
        QCOMPARE(statusOf(QStringLiteral("Q-000001")), qint64(2));

        // Status 6 is the one the notification's title words as "For Stamping", checked at the
        // end.
        QVERIFY(sandbox.setQuoteStatus(QStringLiteral("Q-000001"), 6));
        QTRY_COMPARE_WITH_TIMEOUT(NotificationServer::displayed(), QStringLiteral("1"), 10000);
        // The list loads again in the background on the message, without the broker asking.
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(QStringLiteral("Q-000001")), qint64(6), 10000);

        // Opening the notification shows that quote; its product comes from the list.
        QCOMPARE(openShownNotification(), QStringLiteral("Q-000001"));
        QTRY_COMPARE_WITH_TIMEOUT(container->routerProvider()->location(),
                                  QStringLiteral("/quotes/Q-000001?product=cyber"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(shownHistory().contains(QStringLiteral("Quote Q-000001 is For Stamping")), 5000);
    }

    void relayFailuresAreRetried_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        // With a count of 2 the relay refuses twice and then answers again, so the client has to
        // keep trying past a second failure.
        QTest::newRow("the relay answers 503 twice")
            << QJsonObject{{QStringLiteral("path"), QStringLiteral("/push/v1/messages")},
                           {QStringLiteral("mode"), QStringLiteral("status")},
                           {QStringLiteral("status"), 503},
                           {QStringLiteral("count"), 2}};
        QTest::newRow("the relay drops the connection mid-answer")
            << QJsonObject{{QStringLiteral("path"), QStringLiteral("/push/v1/messages")},
                           {QStringLiteral("mode"), QStringLiteral("drop")}};
    }
    void relayFailuresAreRetried()
    {
        QFETCH(QJsonObject, fault);
        // Read before the fault is set and used for both messages, so they go to the same
        // registration.
        const QString token = currentToken();
        // Uses the id as title and body too, so a message can be recognised wherever it turns up.
        const auto send = [&](const QString& id) {
            return sandbox.sendPush({{QStringLiteral("token"), token},
                                     {QStringLiteral("messageId"), id},
                                     {QStringLiteral("notification"),
                                      QJsonObject{{QStringLiteral("title"), id}, {QStringLiteral("body"), id}}},
                                     {QStringLiteral("data"), QJsonObject()}});
        };
        // The open poll answers the first message; the polls after it meet the fault.
        QVERIFY(sandbox.addFault(fault));
        QCOMPARE(send(QStringLiteral("before-fault")), 1);
        // Waiting for the retry line shows that the fault has really been met. A second message
        // sent earlier might be delivered without any retry.
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains(QStringLiteral("Push relay unavailable, retrying")), 10000);
        QCOMPARE(send(QStringLiteral("after-fault")), 1);
        QTRY_VERIFY_WITH_TIMEOUT(LogCapture::contains(QStringLiteral("Foreground message received: after-fault")),
                                 15000);
        // A retry must neither lose the message that came before the fault nor deliver it twice.
        QCOMPARE(LogCapture::linesContaining(QStringLiteral("Foreground message received: before-fault")).size(), 1);
    }

    void forgottenTokenIsReplacedAndRegisteredAgain()
    {
        const QString before = currentToken();
        // Against an empty starting token the comparison below would prove nothing.
        QVERIFY(!before.isEmpty());
        QVERIFY(sandbox.forgetPushTokens());
        // Each attempt reads the registration again and notes the token it finds, so the
        // replacement joins the list for the final log search.
        QTRY_VERIFY_WITH_TIMEOUT(currentToken() != before, 10000);
        const QJsonObject after = registration();
        // The device id stays while the token changes: the registration is replaced, and
        // registration() warns if a second one with this id appears.
        QCOMPARE(after.value(QStringLiteral("device_id")).toString(), deviceId);
        QVERIFY(!after.value(QStringLiteral("token")).toString().isEmpty());
        QVERIFY(LogCapture::contains(QStringLiteral("Push token refreshed")));

        // Receiving carries on with the new token.
        QCOMPARE(sandbox.sendPush({{QStringLiteral("token"), after.value(QStringLiteral("token"))},
                                   {QStringLiteral("messageId"), QStringLiteral("m-new-token")},
                                   {QStringLiteral("notification"),
                                    QJsonObject{{QStringLiteral("title"), QStringLiteral("After the new token")},
                                                {QStringLiteral("body"), QStringLiteral("still arriving")}}},
                                   {QStringLiteral("data"), QJsonObject{{QStringLiteral("quote_id"), 7}}}}),
                 1);
        QTRY_COMPARE_WITH_TIMEOUT(NotificationServer::displayed(), QStringLiteral("1"), 10000);
        // The number 7 comes back as text, as in relayMessages(), so the whole path works again
        // and not just the delivery.
        QCOMPARE(openShownNotification(), QStringLiteral("7"));
    }

    void signingInAgainShowsEachMessageOnce()
    {
        // Push is already running from the sign-in in initTestCase(), so this is a second start on
        // the same container. A second set of listeners would handle each message twice.
        await(container->startPush());
        // init() has cleared the log, so this line comes from the second start.
        QVERIFY(LogCapture::contains(QStringLiteral("Push registration successful")));
        QCOMPARE(sandbox.sendPush({{QStringLiteral("token"), currentToken()},
                                   {QStringLiteral("messageId"), QStringLiteral("m-once")},
                                   {QStringLiteral("notification"),
                                    QJsonObject{{QStringLiteral("title"), QStringLiteral("Only once")},
                                                {QStringLiteral("body"), QStringLiteral("after a second sign-in")}}},
                                   {QStringLiteral("data"), QJsonObject()}}),
                 1);
        QTRY_COMPARE_WITH_TIMEOUT(NotificationServer::displayed(), QStringLiteral("1"), 10000);
        // The first copy has been shown by now; the pause gives a duplicate time to arrive before
        // the log lines and notifications are counted.
        QTest::qWait(300);
        QCOMPARE(LogCapture::linesContaining(QStringLiteral("Foreground message received: m-once")).size(), 1);
        QCOMPARE(NotificationServer::displayed(), QStringLiteral("1"));
    }

    void unreachableRelayFailsInitialization()
    {
        // A separate registry keeps the failing relay away from the app that the other tests
        // share.
        platform::ChannelRegistry other;
        // Port 1 on the local machine stands for a relay that does not answer.
        plugins::registerPushMessaging(other, writeConfig(dir, QStringLiteral("https://127.0.0.1:1/push/v1")));
        plugins::registerLocalNotifications(other);
        // The API client is the signed-in app's own, so the relay is the one part of this set-up
        // that is replaced.
        PushService service(
            container->apiClientProvider(), [] { return PushService::_getDeviceName(); }, &other);
        try {
            await(service.initialize());
            QFAIL("expected the platform to fail");
        } catch (const platform::PlatformException& e) {
            // The failure has to reach the caller as a platform error with this code, since
            // initialize() cannot go on without a token.
            QCOMPARE(e.code(), QStringLiteral("token-unavailable"));
        }
        // The failed attempt must leave no token behind that would make the service look
        // registered.
        QVERIFY(!service.hasToken());
    }
};

TARNWELL_TEST_MAIN(PushMessagingTest, QGuiApplication)
#include "tst_push_messaging.moc"
