// No call follows a redirect: a 3xx from the service must not carry the bearer token, the
// password or the push token to the host it names, nor let that host's answer pass as the
// service's. Two local TLS servers: the service, which redirects, and the host it points at.

#include "config/environment.h"
#include "core/api/api_client.h"
#include "core/api/api_response.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_manager.h"
#include "core/platform/secure_storage.h"
#include "push_relay_client.h"
#include "test_env.h"
#include "tls_test_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;

namespace {
const QString kAccessToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJyZWRpcmVjdC10ZXN0In0.c2lnbmVk");
const QString kPassword = QStringLiteral("Redirected-Pass-9");
const std::string kPushToken = "5e1f0c4d9a7b3e2f8c6d4b2a0e9f7d5c3b1a9e8f7d6c5b4a3e2f1d0c9b8a7e6f";
} // namespace

// Both servers, the secure store and the token manager are shared by all tests here, and no test
// clears the servers' request lists. Each test makes the service redirect a path, gives the
// foreign host an answer that would pass as success, then requires that the call fails and that
// the foreign host received nothing.
class RedirectTest : public QObject {
    Q_OBJECT

    TlsTestServer service;
    TlsTestServer foreign;
    QTemporaryDir dir;
    // Declaration order matters: storage is given the address of registry, and tokens is built on
    // storage, so destruction in reverse order removes each user before what it uses.
    platform::ChannelRegistry registry;
    platform::SecureStorage storage{&registry};
    std::unique_ptr<auth::TokenManager> tokens;

    size_t serviceRequestsTo(const std::string& path)
    {
        size_t n = 0;
        for (const auto& r : service.requests())
            n += r.path == path;
        return n;
    }

    // Writes the relay's settings afresh on each call and returns the file's path, or an empty
    // string if the file cannot be opened; callers check for that before building a relay. The
    // service must already be started, since its origin goes into the relay URL.
    QString pushConfig()
    {
        const QString path = dir.filePath(QStringLiteral("push-config.json"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("projectId"), QStringLiteral("tarnwell-test")},
                                          {QStringLiteral("relayUrl"), service.origin() + QStringLiteral("/push/v1")}})
                    .toJson());
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY(service.start());
        QVERIFY(foreign.start());
        config::EnvironmentConfig::initWithBaseUrl(service.origin() + QStringLiteral("/api/v1"));
        registerRealSecureStore(registry);
        // The wipe has to come before the write below, or it would remove the token that the API
        // calls are expected to send.
        wipeSecureStore(registry);
        tokens = std::make_unique<auth::TokenManager>(storage);
        await(storage.write(auth::keys::accessToken, kAccessToken));
    }

    void cleanupTestCase()
    {
        // Wiped before the leak check, because a failing QVERIFY2 returns at once and would leave
        // the test token in the store.
        wipeSecureStore(registry);
        const QStringList leaks = LogCapture::leaks({kAccessToken, kPassword, QString::fromStdString(kPushToken)});
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    void serviceCallsDoNotFollow_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<int>("status");
        QTest::newRow("GET answered 302") << false << 302;
        QTest::newRow("GET answered 301") << false << 301;
        QTest::newRow("GET answered 303") << false << 303;
        // 307 and 308 oblige a client that follows them to keep the method and body, so these two
        // rows use POST.
        QTest::newRow("POST answered 307, which would post the body again") << true << 307;
        QTest::newRow("POST answered 308") << true << 308;
    }
    void serviceCallsDoNotFollow()
    {
        QFETCH(bool, post);
        QFETCH(int, status);
        // The path as the server sees it: the client is given "/quote/cyber", and the base URL set
        // in initTestCase puts "/api/v1" in front.
        const std::string path = post ? "/api/v1/quote/cyber" : "/api/v1/quotes/cyber";
        service.redirect(path, status, foreign.origin());
        foreign.answer(path, 200, R"({"status":"success","result":[]})");
        // The three GET rows share one path, so the count is relative: a row that starts with one
        // earlier request expects two afterwards.
        const size_t before = serviceRequestsTo(path);

        api::ApiClient client([]() -> QCoro::Task<> { co_return; }, []() -> QCoro::Task<bool> { co_return false; },
                              tokens.get());
        try {
            if (post)
                await(client.post(QStringLiteral("/quote/cyber"), api::Json{{"answers", api::Json::object()}}));
            else
                await(client.get(QStringLiteral("/quotes/cyber")));
            QFAIL("the redirected call succeeded");
        } catch (const api::RequestError& e) {
            // The error keeps the 3xx status. A missing status becomes -1, which fails the
            // comparison instead of throwing.
            QCOMPARE(e.message().value_or(QString()), QStringLiteral("Unexpected redirect"));
            QCOMPARE(e.kind(), api::RequestErrorKind::badResponse);
            QCOMPARE(e.statusCode().value_or(-1), status);
        }
        QCOMPARE(serviceRequestsTo(path), before + 1);
        // Shows that the token really was sent to the service, without which an untouched foreign
        // host would prove little. The count check above ensures that back() has an element.
        QCOMPARE(QString::fromStdString(service.requests().back().authorization),
                 QStringLiteral("Bearer ") + kAccessToken);
        QCOMPARE(foreign.requests().size(), size_t(0));
    }

    void signInDoesNotRepostThePassword()
    {
        service.redirect("/api/v1/auth/login", 307, foreign.origin());
        // A token with a company id is enough for AuthService to sign in, so a followed redirect
        // would end in the QFAIL below.
        foreign.answer("/api/v1/auth/login", 200,
                       QStringLiteral(R"({"result":{"jwt":"%1","company_id":1}})").arg(kAccessToken).toStdString());
        auth::AuthService authService([](bool, std::optional<QString>, std::optional<QString>) {}, tokens.get());
        try {
            await(authService.login(QStringLiteral("broker@tarnwell.test"), kPassword));
            QFAIL("the redirected sign-in succeeded");
        } catch (const api::ApiException& e) {
            QCOMPARE(e.message(), QStringLiteral("Unexpected redirect"));
            QCOMPARE(e.statusCode().value_or(-1), 307);
        }
        QCOMPARE(serviceRequestsTo("/api/v1/auth/login"), size_t(1));
        QVERIFY(service.requests().back().body.find(kPassword.toStdString()) != std::string::npos);
        QCOMPARE(foreign.requests().size(), size_t(0));
    }

    void pushRelayTokenRequestDoesNotFollow()
    {
        service.redirect("/push/v1/token", 307, foreign.origin());
        // The raw strings supply the quotes around the token, giving
        // {"result":{"token":"5e1f..."}}.
        foreign.answer("/push/v1/token", 200, R"({"result":{"token":")" + kPushToken + R"("}})");
        const QString config = pushConfig();
        QVERIFY(!config.isEmpty());
        plugins::PushRelayClient relay(config);
        try {
            await(relay.token());
            QFAIL("the redirected relay gave a token");
        } catch (const platform::PlatformException& e) {
            QVERIFY2(e.message().contains(QStringLiteral("Unexpected redirect")), qPrintable(e.message()));
        }
        // Qt Test runs slots in declaration order. This absolute count relies on running before
        // pushRelayPollDoesNotFollow, which requests the same path.
        QCOMPARE(serviceRequestsTo("/push/v1/token"), size_t(1));
        QCOMPARE(foreign.requests().size(), size_t(0));
    }

    void pushRelayPollDoesNotFollow()
    {
        service.answer("/push/v1/token", 200, R"({"status":"success","result":{"token":")" + kPushToken + R"("}})");
        service.redirect("/push/v1/messages", 302, foreign.origin());
        foreign.answer("/push/v1/messages", 200,
                       R"({"result":{"cursor":1,"messages":[{"messageId":"m-1","data":{"quote_id":"Q-1"}}]}})");
        const QString config = pushConfig();
        QVERIFY(!config.isEmpty());
        plugins::PushRelayClient relay(config);
        int delivered = 0;
        relay.onMessage = [&](const QVariantMap&) { ++delivered; };
        // Earlier redirects may have logged the same words, so the log is emptied before the relay
        // starts.
        LogCapture::clear();
        relay.startReceiving();
        // A request at the foreign host also ends the wait, so a followed redirect fails in the
        // checks below without using up the ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            LogCapture::contains(QStringLiteral("Push relay unavailable")) || !foreign.requests().empty(), 10000);
        relay.stopReceiving();
        QVERIFY(LogCapture::contains(QStringLiteral("Unexpected redirect")));
        // At least one, not exactly one, because the receive loop may poll again before it is
        // stopped.
        QVERIFY(serviceRequestsTo("/push/v1/messages") >= 1);
        QCOMPARE(QString::fromStdString(service.requests().back().pushToken), QString::fromStdString(kPushToken));
        QCOMPARE(delivered, 0);
        QCOMPARE(foreign.requests().size(), size_t(0));
        // The receive loop ends at its next pause step: let it end here rather than leave it
        // suspended when the process exits.
        QTest::qWait(500);
    }
};

TARNWELL_TEST_MAIN(RedirectTest, QCoreApplication)
#include "tst_redirects.moc"
