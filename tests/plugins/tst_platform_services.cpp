// The host's platform services: registration order, push start-up from the shipped
// configuration, and the preference store.

#include "core/platform/channels.h"
#include "generated_plugin_registrant.h"
#include "main.h"
#include "push_core_plugin.h"
#include "test_env.h"

#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;

// Exercises the channel registry as the host fills it: the full list of services, push start-up
// alone, a call to a service that was not registered, and a preference written, read and removed.
// Each test builds its own registry, so no registration carries over between them. What they share
// is the temporary directory and the captured log, which the start-up test clears before it
// compares whole lines.
class PlatformServicesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Gives each configuration a file of its own under the temporary directory. The file is
    // closed, and so fully written, when f goes out of scope, before the caller can use the path.
    QString writeConfig(const QByteArray& text)
    {
        const QString path = dir.filePath(QStringLiteral("push-%1.json").arg(QRandomGenerator::global()->generate()));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

private Q_SLOTS:
    void initTestCase() { LogCapture::install(); }

    void servicesRegisterInTheirFixedOrder()
    {
        platform::ChannelRegistry registry;
        host::RegisterGeneratedPlugins(registry);
        // Comparing the lists checks order as well as content, so a service added, dropped or
        // moved has to be reflected here. The parentheses keep the commas of the braced list from
        // splitting the macro's arguments.
        QCOMPARE(
            registry.channels(),
            (QStringList{platform::channel::pushCore, platform::channel::pushMessaging,
                         QStringLiteral("tarnwell/push_messaging/tokenRefresh"),
                         QStringLiteral("tarnwell/push_messaging/onMessage"),
                         QStringLiteral("tarnwell/push_messaging/onMessageOpenedApp"),
                         platform::channel::localNotifications, QStringLiteral("tarnwell/local_notifications/taps"),
                         platform::channel::secureStore, platform::channel::preferences,
                         platform::channel::speechRecognition, QStringLiteral("tarnwell/speech_recognition/events"),
                         QStringLiteral("tarnwell/speech_recognition/devices"),
                         QStringLiteral("tarnwell/speech_recognition/level"), platform::channel::webView}));
    }

    void pushStartUp_data()
    {
        QTest::addColumn<QByteArray>("config"); // empty: no resource at all
        QTest::addColumn<bool>("initialized");
        QTest::newRow("no configuration shipped") << QByteArray() << false;
        QTest::newRow("configuration that is not JSON") << QByteArray("project=x") << false;
        // Well-formed JSON is not enough: without relayUrl the start-up counts as failed.
        QTest::newRow("configuration without a relay") << QByteArray(R"({"projectId":"tarnwell-sandbox"})") << false;
        QTest::newRow("relay over plain http") << QByteArray("{\"projectId\":\"p\",\"relayUrl\":\"http:/"
                                                             "/localhost:1/relay\"}")
                                               << false;
        // Start-up succeeds on the configuration alone; this test runs no relay at that address.
        QTest::newRow("valid configuration") << QByteArray("{\"projectId\":\"tarnwell-sandbox\",\"relayUrl\":\"https:/"
                                                           "/localhost:8443/relay\"}")
                                             << true;
    }
    void pushStartUp()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, initialized);
        platform::ChannelRegistry registry;
        // An empty column stands for a missing file: absent.json is never written, so the service
        // is given a path with nothing there.
        plugins::registerPushCore(registry,
                                  config.isEmpty() ? dir.filePath(QStringLiteral("absent.json")) : writeConfig(config));
        // Cleared after registration and just before start-up, because the checks below count
        // every captured line.
        LogCapture::clear();
        // A failed start-up must not throw: it shows in the flag and the log, and an exception
        // here would fail the row.
        await(app::_initializeFirebase(&registry));
        QCOMPARE(app::firebaseInitialized(), initialized);
        const QStringList lines = LogCapture::lines();
        if (initialized) {
            QCOMPARE(lines, QStringList{QStringLiteral("[FIREBASE] Initialized successfully")});
        } else {
            QCOMPARE(lines.size(), 3);
            // Only the start is compared, since the reason that follows depends on the row.
            QVERIFY(lines[0].startsWith(
                QStringLiteral("[FIREBASE] Initialization failed (expected if config files missing): ")));
            QCOMPARE(lines[1], QStringLiteral("[FIREBASE] Push notifications will be disabled"));
            QCOMPARE(lines[2], QStringLiteral("[FIREBASE] To enable: Add google-services.json (Android) and "
                                              "GoogleService-Info.plist (iOS)"));
        }
    }

    void missingServiceIsAClearPlatformError()
    {
        platform::ChannelRegistry registry;
        try {
            // The registry is empty, so the call has no service to reach. Both the call and the
            // wait are inside the try, so it does not matter which of them throws.
            await(registry.invoke(QString::fromLatin1(platform::channel::secureStore), QStringLiteral("read"), {}));
            QFAIL("expected a platform error");
        } catch (const platform::PlatformException& e) {
            QCOMPARE(e.code(), QStringLiteral("channel-not-registered"));
        }
    }

    void preferencesRoundTrip()
    {
        platform::ChannelRegistry registry;
        host::RegisterGeneratedPlugins(registry);
        platform::MethodChannel prefs(&registry, QString::fromLatin1(platform::channel::preferences));
        const QVariantMap set{{QStringLiteral("key"), QStringLiteral("window/width")}, {QStringLiteral("value"), 1280}};
        await(prefs.invokeMethod(QStringLiteral("set"), set));
        // The same arguments serve for reading and removing, as both need just the key.
        const QVariantMap get{{QStringLiteral("key"), QStringLiteral("window/width")}};
        QCOMPARE(await(prefs.invokeMethod(QStringLiteral("get"), get)).toInt(), 1280);
        await(prefs.invokeMethod(QStringLiteral("remove"), get));
        // Checks isValid() because toInt() would turn a missing value into 0, which looks like a
        // stored number. Removing the key also leaves nothing behind for a later run.
        QVERIFY(!await(prefs.invokeMethod(QStringLiteral("get"), get)).isValid());
    }
};

TARNWELL_TEST_MAIN(PlatformServicesTest, QGuiApplication)
#include "tst_platform_services.moc"
