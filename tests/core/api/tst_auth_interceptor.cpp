// The authorization interceptor in the real wiring (container, sandbox over TLS, keyring):
// bearer tokens, one refresh for many expired calls, replays, and sign-out on a failed refresh.

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/auth/auth_state.h"
#include "core/auth/token_manager.h"
#include "core/di/container.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;

namespace {
// Signs in against a real sandbox process and checks how an expired token, a 401 or a failed
// refresh shows up at the caller, in the auth state, in the log and in the sandbox's request
// counts. One sandbox serves the whole run, while init() wipes the stored tokens, resets the
// sandbox and builds a new Container, so each row starts signed out. Tests that need a session
// call signInWithAccessTtl() first and queue their faults after it, as it ends with a reset.
// Tokens expire in real time, so those tests wait.
const QString kPing = QStringLiteral("/api/v1/ping");
const QString kRefresh = QStringLiteral("/api/v1/auth/token/refresh");

// Describes a canned answer for the next `count` requests to `path`. The path is the full one with
// /api/v1, while calls through ApiClient leave that prefix out.
QJsonObject fault(const QString& path, int status, const QString& body, int count = 1)
{
    return {{"mode", "status"}, {"path", path}, {"status", status}, {"body", body}, {"contentType", "application/json"},
            {"count", count}};
}
} // namespace

class AuthInterceptorTest : public QObject {
    Q_OBJECT

    SandboxProcess sandbox;
    // The container is given this registry's address, so the registry is declared first and
    // outlives it.
    platform::ChannelRegistry registry;
    std::unique_ptr<di::Container> container;

    api::ApiClient* api() { return container->apiClientProvider(); }
    auth::AuthStateNotifier* state() { return container->authStateProvider(); }

    void signInWithAccessTtl(int seconds)
    {
        // The lifetime has to be set before login(), as it applies to tokens issued from then on.
        QVERIFY(sandbox.configure({{"accessTtl", seconds}, {"rotate", true}}));
        QVERIFY(
            await(container->authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)));
        QVERIFY(state()->isAuthenticated());
        // Keeps the sign-in itself out of the request counts. The tokens already issued still work
        // afterwards, as the bearer token test shows.
        QVERIFY(sandbox.reset());
    }

    // For 2 seconds this waits 2 * 1000 + 1100 = 3100 ms, more than a full second past the
    // lifetime, so the token has expired even where time is counted in whole seconds.
    void waitForExpiry(int seconds) { QTest::qWait(seconds * 1000 + 1100); }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY2(sandbox.start(), qPrintable(sandbox.error()));
        useSandbox(sandbox);
        registerRealSecureStore(registry);
    }

    void init()
    {
        // Wiped before the container is built, so that it cannot find the previous test's tokens
        // and begin signed in.
        wipeSecureStore(registry);
        QVERIFY(sandbox.reset());
        container = std::make_unique<di::Container>(&registry, false);
        // Cleared last, so that LogCapture::contains() matches lines of the test itself and not
        // those from building the container.
        LogCapture::clear();
    }

    void cleanup() { container.reset(); }

    void cleanupTestCase()
    {
        const QStringList leaks = leakedSecrets(sandbox);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    void requestWithoutStoredTokenHasNoAuthorization()
    {
        try {
            await(api()->get(QStringLiteral("/ping")));
            QFAIL("an unauthenticated ping should be refused");
        } catch (const api::RequestError& e) {
            QCOMPARE(e.statusCode(), 401);
            // The error carries the options of its request, so the missing header is seen directly
            // and not just inferred from the 401.
            QVERIFY(!e.requestOptions().headers.contains(QStringLiteral("Authorization")));
        }
        // With no token stored there is none that could have expired, so the interceptor takes the
        // same branch as for a valid token.
        QVERIFY(LogCapture::contains(QStringLiteral("Token not expired, 401 is likely authorization issue")));
    }

    void signedInRequestCarriesTheBearerToken()
    {
        signInWithAccessTtl(900);
        const auto r = await(api()->get(QStringLiteral("/ping")));
        QCOMPARE(r.statusCode, 200);
        // The ping answer names the user the sandbox recognised, which shows that the header
        // carried this login's token and not just some accepted one.
        QCOMPARE(QString::fromStdString(r.data["result"]["sub"].get<std::string>()), SandboxProcess::demoEmail);
    }

    void passThrough_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line"); // expected log line, empty for none
        QTest::newRow("401 with a valid token reaches the caller")
            << "/ping" << 401 << "[AUTH INTERCEPTOR] Token not expired, 401 is likely authorization issue";
        QTest::newRow("500 passes through unchanged") << "/ping" << 500 << "";
        // On a sign-in path a 401 is about the credentials just sent, so a new access token could
        // not help.
        QTest::newRow("401 on a sign-in path is never refreshed") << "/auth/login" << 401 << "";
    }
    void passThrough()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, line);
        signInWithAccessTtl(900);
        QVERIFY(sandbox.addFault(fault(QStringLiteral("/api/v1") + path, status, R"({"message":"no"})")));
        try {
            await(api()->post(path, api::Json::object()));
            QFAIL("expected the error to reach the caller");
        } catch (const api::RequestError& e) {
            QCOMPARE(e.statusCode(), status);
        }
        // The token is good for 900 seconds, so none of the rows gives a reason to refresh, not
        // even those with a 401.
        QCOMPARE(sandbox.count(kRefresh), 0);
        if (!line.isEmpty()) QVERIFY(LogCapture::contains(line));
        QVERIFY(state()->isAuthenticated());
    }

    void twentyExpiredCallsShareOneRefresh()
    {
        signInWithAccessTtl(2);
        // The refreshed token must outlive the twenty replays, or a slow machine sees it expire too.
        QVERIFY(sandbox.configure({{"accessTtl", 900}, {"rotate", true}}));
        waitForExpiry(2);
        std::vector<QCoro::Task<api::Response>> calls;
        // QCoro tasks start running when they are created, so all twenty calls are under way
        // before the first is awaited below.
        for (int i = 0; i < 20; ++i)
            calls.push_back(api()->get(QStringLiteral("/ping")));
        int ok = 0;
        for (auto& c : calls) {
            const auto r = await(std::move(c));
            ok += r.statusCode == 200;
        }
        QCOMPARE(ok, 20);
        // A refresh per call would show up here as 20. In the ping count, twenty successes and at
        // least one refused call make 21, and twenty refused calls with a replay each make 40.
        QCOMPARE(sandbox.count(kRefresh), 1);
        // Calls that left after the refresh went straight through; the rest were replayed once.
        QVERIFY(sandbox.count(kPing) >= 21 && sandbox.count(kPing) <= 40);
        QVERIFY(state()->isAuthenticated());
    }

    void failedRefreshSignsOutAndHoldsOffFiveSeconds()
    {
        signInWithAccessTtl(2);
        waitForExpiry(2);
        QVERIFY(sandbox.addFault(
            fault(QStringLiteral("/api/v1/auth/token/refresh"), 401, R"({"message":"Refresh token revoked"})")));
        // The server cannot take the logout either, so this also checks that signing out locally
        // does not depend on it.
        QVERIFY(sandbox.addFault(fault(QStringLiteral("/api/v1/auth/logout"), 503, R"({"message":"down"})")));
        // Created after the sign-in, so it counts only the change to signed out.
        QSignalSpy replaced(state(), &auth::AuthStateNotifier::stateReplaced);
        try {
            await(api()->get(QStringLiteral("/ping")));
            QFAIL("the caller should get its 401");
        } catch (const api::RequestError& e) {
            QCOMPARE(e.statusCode(), 401);
        }
        QVERIFY(LogCapture::contains(QStringLiteral("[AUTH INTERCEPTOR] Refresh failed, logging out")));
        // Polled, because signing out may still be going on when the caller gets its error.
        QTRY_VERIFY(!state()->isAuthenticated());
        QCOMPARE(replaced.count(), 1);

        // Within five seconds another expired 401 goes straight to its caller. Put an expired
        // token back, as a second run of the app would have it.
        auto* tokens = container->tokenManagerProvider();
        await(tokens->saveTokens(QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjE3MDAwMDAwMDB9.c2ln"),
                                 QStringLiteral("r"), QDateTime::currentDateTimeUtc().addDays(1)));
        try {
            await(api()->get(QStringLiteral("/ping")));
            QFAIL("the caller should get its 401");
        } catch (const api::RequestError& e) {
            QCOMPARE(e.statusCode(), 401);
        }
        QVERIFY(LogCapture::contains(QStringLiteral("[AUTH INTERCEPTOR] Skipping refresh, recent failure")));
        // Still the one refresh that failed above; the second 401 sent nothing to the refresh
        // endpoint.
        QCOMPARE(sandbox.count(kRefresh), 1);
    }

    void replayFailureAfterRefreshKeepsTheBrokerSignedIn()
    {
        signInWithAccessTtl(2);
        waitForExpiry(2);
        // The original call fails on its expired token; the replay meets a 401 of its own.
        QVERIFY(sandbox.addFault(fault(QStringLiteral("/api/v1/ping"), 401, R"({"message":"Forbidden"})", 2)));
        try {
            await(api()->get(QStringLiteral("/ping")));
            QFAIL("the caller should get its 401");
        } catch (const api::RequestError& e) {
            QCOMPARE(e.statusCode(), 401);
        }
        // The fault covers /ping only, so the refresh itself succeeds. The replay's 401 must not
        // start another one, or a call that is refused every time would go round in circles.
        QCOMPARE(sandbox.count(kRefresh), 1);
        QVERIFY(LogCapture::contains(QStringLiteral("[AUTH INTERCEPTOR] Retry failed after successful refresh: ")));
        // The refresh has just proved the session good, so the remaining 401 belongs to this one
        // call and is no reason to sign out.
        QVERIFY(state()->isAuthenticated());
    }
};

TARNWELL_TEST_MAIN(AuthInterceptorTest, QCoreApplication)
#include "tst_auth_interceptor.moc"
