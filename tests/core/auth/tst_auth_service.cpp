// Sign-in, refresh, sign-out and the start-up check against the real sandbox over TLS and a real
// keyring.

#include "core/api/api_response.h"
#include "core/auth/auth_service.h"
#include "core/platform/secure_storage.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;
using auth::AuthService;
using auth::TokenManager;

namespace {
// One call of the AuthService state callback, kept in order of arrival so that tests can check
// both how many reports came and what they said.
struct StateReport {
    bool authenticated = false;
    std::optional<QString> userId;
    std::optional<QString> name;
};

// Builds a fault for sandbox.addFault that makes the given path answer with this status and body.
// The content type is set apart from the body, so well-formed JSON can be sent labelled as plain
// text.
QJsonObject answer(int status, const QString& body, const char* type = "application/json",
                   const char* path = "/api/v1/auth/login")
{
    return {{"mode", "status"},
            {"path", QString::fromLatin1(path)},
            {"status", status},
            {"body", body},
            {"contentType", QString::fromLatin1(type)}};
}

// Tokens of answers that the sandbox did not issue, so the log audit must be told of them.
const QString kStrayJwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJzdHJheSIsImV4cCI6NDEwMjQ0NDgwMH0.c3RyYXk");
const QString kStrayRefresh = QStringLiteral("rt-stray-8c41d2e9");
// Tokens that are not JWTs: only the keys they sit under tell what they are.
const QString kOpaqueAccess = QStringLiteral("op-access-3f9a61c2");
const QString kOpaqueRefresh = QStringLiteral("op-refresh-b7d04e58");
} // namespace

// One sandbox process serves the whole run, while init gives each test and each data row an empty
// keyring, a new TokenManager and a new AuthService. Tests drive the service, then compare four
// traces: its return value or exception, the reports from its callback, the stored keys and the
// captured log. Requests counted by the sandbox show what was sent.
class AuthServiceTest : public QObject {
    Q_OBJECT

    SandboxProcess sandbox;
    // Each of these members builds on an earlier one: storage on registry, tokens on storage, and
    // service on the raw pointer from tokens. Keep the order, since members are destroyed in
    // reverse.
    platform::ChannelRegistry registry;
    platform::SecureStorage storage{&registry};
    std::unique_ptr<TokenManager> tokens;
    std::unique_ptr<AuthService> service;
    QList<StateReport> reports;

    // An absent key gives an empty optional, so !stored(key) means that nothing is saved under it.
    std::optional<QString> stored(const QString& key) { return await(storage.read(key)); }
    // False means that the service answered but the answer did not count as a sign-in, such as a
    // 200 without a token. Refusals and dropped connections arrive as exceptions instead.
    bool signIn() { return await(service->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)); }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY2(sandbox.start(), qPrintable(sandbox.error()));
        useSandbox(sandbox);
        registerRealSecureStore(registry);
    }

    // Qt Test runs this before each test function and again before each data row, so rows cannot
    // inherit tokens, reports or settings from one another.
    void init()
    {
        // Tests compare request counts with absolute numbers such as 0 and 1, which holds only if
        // counting starts again here.
        QVERIFY(sandbox.reset());
        // Puts back the three settings that tests change: legacyLogin in the older-form test,
        // rotate in the rotation test and accessTtl in the start-up check.
        QVERIFY(sandbox.configure({{"legacyLogin", false}, {"rotate", true}, {"accessTtl", 900}}));
        wipeSecureStore(registry);
        reports.clear();
        tokens = std::make_unique<TokenManager>(storage);
        service = std::make_unique<AuthService>(
            [this](bool a, std::optional<QString> id, std::optional<QString> n) {
                reports << StateReport{a, id, n};
            },
            tokens.get());
        // Cleared last, so that lines written during this setup cannot satisfy a test that looks
        // for a message.
        LogCapture::clear();
    }

    void cleanupTestCase()
    {
        // Adds the secrets that the sandbox cannot know about: the wrong password typed by
        // refusals and the tokens in made-up answers.
        const QStringList leaks = leakedSecrets(sandbox, {QStringLiteral("Wrong-pass-1"), kStrayJwt, kStrayRefresh});
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    void signInCurrentForm()
    {
        QVERIFY(signIn());
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports[0].authenticated);
        QCOMPARE(reports[0].userId, QStringLiteral("1042"));
        QCOMPARE(reports[0].name, SandboxProcess::demoName);
        QVERIFY(stored(auth::keys::accessToken));
        QVERIFY(stored(auth::keys::refreshToken));
        QVERIFY(stored(auth::keys::tokenExpiry));
        QVERIFY(!await(tokens->isRefreshTokenExpired()));
        // The username key holds the display name from the answer, not the email typed at sign-in.
        // The email is stored only when the answer has no name, as a row of unusualSuccessAnswers
        // shows.
        QCOMPARE(stored(auth::keys::username), SandboxProcess::demoName);
        // The log line tells which form was recognised; the older form leaves a different one.
        QVERIFY(LogCapture::contains(QStringLiteral("[AUTH] Using new response format (jwt in result)")));
        QVERIFY(tokens->refreshTimerInterval());
    }

    void signInOlderFormStoresNoRefreshToken()
    {
        QVERIFY(sandbox.configure({{"legacyLogin", true}}));
        QVERIFY(signIn());
        QVERIFY(stored(auth::keys::accessToken));
        QVERIFY(!stored(auth::keys::refreshToken));
        QVERIFY(!stored(auth::keys::refreshTokenExpiry));
        QVERIFY(LogCapture::contains(QStringLiteral("[AUTH] Using legacy response format (token in result)")));
        // With no refresh token, refreshing is impossible and sends nothing.
        QVERIFY(!await(service->refreshToken()));
        QCOMPARE(sandbox.count(QStringLiteral("/api/v1/auth/token/refresh")), 0);
    }

    void refusals_data()
    {
        // The rows fix how the message is chosen. A JSON body gives its message field unless that
        // is missing or blank, and then the text is "Login failed". Plain text is never shown and
        // also gives "Login failed", but a blank text body gives the error's own message with the
        // status.
        QTest::addColumn<QJsonObject>("fault"); // empty: the real wrong-password answer
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status"); // -1: none

        QTest::newRow("wrong password gives the service's message")
            << QJsonObject{} << "Invalid email or password" << 401;
        QTest::newRow("401 with a JSON message")
            << answer(401, R"({"message":"Account locked"})") << "Account locked" << 401;
        QTest::newRow("500 with plain text never shows the body")
            << answer(500, "Service down for maintenance", "text/plain") << "Login failed" << 500;
        QTest::newRow("an empty message gives Login failed")
            << answer(401, R"({"message":""})") << "Login failed" << 401;
        QTest::newRow("a blank message gives Login failed")
            << answer(401, R"({"message":"  "})") << "Login failed" << 401;
        // The status is 200 and the label says JSON, but the text ends inside the refresh token
        // and cannot be parsed. The sign-in must fail with an exception that still carries 200.
        QTest::newRow("a body cut short never shows the body") << answer(
            200, QStringLiteral("{\"result\":{\"jwt\":\"%1\",\"refresh_token\":\"%2").arg(kStrayJwt, kStrayRefresh))
                                                               << "Login failed" << 200;
        QTest::newRow("JSON body without message gives Login failed")
            << answer(403, R"({"error":"x"})") << "Login failed" << 403;
        QTest::newRow("a non-text message is shown in its text form")
            << answer(400, R"({"message":42})") << "42" << 400;
        QTest::newRow("blank text body falls back to the error's message")
            << answer(502, "   ", "text/plain") << "The service answered with status 502" << 502;
        // No answer arrives, so there is no status to report, and the test reads the missing value
        // as -1.
        QTest::newRow("dropped connection has no status")
            << QJsonObject{{"mode", "drop"}, {"path", "/api/v1/auth/login"}} << "" << -1;
    }
    void refusals()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, message);
        QFETCH(int, status);
        if (!fault.isEmpty()) QVERIFY(sandbox.addFault(fault));
        try {
            // Only the row without a fault sends the wrong password. The others send the right
            // one, so that the refusal can come from nothing but the injected fault.
            await(service->login(SandboxProcess::demoEmail,
                                 fault.isEmpty() ? QStringLiteral("Wrong-pass-1") : SandboxProcess::demoPassword));
            QFAIL("sign-in should have been refused");
        } catch (const api::ApiException& e) {
            // A row without an expected message only requires some non-blank text, since the
            // wording for a lost connection is not fixed here.
            if (message.isEmpty())
                QVERIFY(!e.message().trimmed().isEmpty());
            else
                QCOMPARE(e.message(), message);
            QCOMPARE(e.statusCode().value_or(-1), status);
        }
        // A refused sign-in leaves no trace: the callback is not called and no access token is
        // stored.
        QVERIFY(reports.isEmpty());
        QVERIFY(!stored(auth::keys::accessToken));
    }

    void unusualSuccessAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        // result is what login returns, while signedIn is whether the first report is
        // authenticated and has a user id. They are separate columns because they can differ.
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("name");

        const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjQxMDI0NDQ4MDB9.c2ln");
        QTest::newRow("no result") << 200 << R"({"status":"ok"})" << false << false << "";
        QTest::newRow("null result") << 200 << R"({"result":null})" << false << false << "";
        QTest::newRow("no token") << 200 << R"({"result":{"name":"X","company_id":1}})" << false << false << "";
        // The body would be accepted with a 200, so the status alone makes login return false.
        QTest::newRow("201 is not a sign-in")
            << 201 << QStringLiteral(R"({"result":{"jwt":"%1","company_id":1}})").arg(jwt) << false << false << "";
        // Here the two outcomes part: login returns true and "Ana" is stored as the username, yet
        // without a company id the report does not count as signed in.
        QTest::newRow("no company id stores tokens but stays signed out")
            << 200 << QStringLiteral(R"({"result":{"jwt":"%1","name":"Ana"}})").arg(jwt) << true << false << "Ana";
        // The company id is text here and a number in other rows; both forms are accepted as a
        // user id.
        QTest::newRow("no name uses the username")
            << 200 << QStringLiteral(R"({"result":{"jwt":"%1","company_id":"C-7"}})").arg(jwt) << true << true
            << SandboxProcess::demoEmail;
    }
    void unusualSuccessAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, result);
        QFETCH(bool, signedIn);
        QFETCH(QString, name);
        QVERIFY(sandbox.addFault(answer(status, body)));
        QCOMPARE(signIn(), result);
        // The emptiness test comes first because rows that return false may produce no report, and
        // reports[0] would then be out of range.
        QCOMPARE(!reports.isEmpty() && reports[0].authenticated && reports[0].userId.has_value(), signedIn);
        if (result) QCOMPARE(stored(auth::keys::username), name);
    }

    void unexpectedBodyShapes_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("typeName");
        QTest::newRow("array body") << "[1,2]"
                                    << "Unexpected login response (expected JSON object, got array)"
                                    << "tarnwell::api::ApiException";
        // The body is a valid object, so it passes the shape check that stops the array and fails
        // later, when the number 12 is read as a string. Only the end of the type name is given,
        // so the namespace in front may vary.
        QTest::newRow("token of the wrong type") << R"({"result":{"jwt":12}})"
                                                 << "type must be string"
                                                 << "::detail::type_error";
    }
    void unexpectedBodyShapes()
    {
        QFETCH(QString, body);
        QFETCH(QString, message);
        QFETCH(QString, typeName);
        QVERIFY(sandbox.addFault(answer(200, body)));
        try {
            signIn();
            QFAIL("expected an error");
        } catch (const std::exception& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
        }
        QVERIFY(LogCapture::contains(QStringLiteral("[AUTH] ===== UNEXPECTED ERROR =====")));
        const QStringList typeLines = LogCapture::linesContaining(QStringLiteral("[AUTH] Error type: "));
        QCOMPARE(typeLines.size(), 1);
        QVERIFY2(typeLines[0].endsWith(typeName), qPrintable(typeLines[0]));
    }

    // Answers that are not clean JSON objects reach neither the log nor the broker as text.
    void unreadableAnswersLeakNothing_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QJsonObject>("fault");
        // Two ways to be unreadable: full is complete JSON sent under a text label, while cut has
        // the JSON label but stops inside the refresh token. Both contain both stray tokens.
        const QString full = QStringLiteral(R"({"result":{"jwt":"%1","refresh_token":"%2","company_id":1}})")
                                 .arg(kStrayJwt, kStrayRefresh);
        const QString cut =
            QStringLiteral("{\"result\":{\"jwt\":\"%1\",\"refresh_token\":\"%2").arg(kStrayJwt, kStrayRefresh);
        QTest::newRow("sign-in answered as plain text") << "login" << answer(200, full, "text/plain");
        QTest::newRow("sign-in answer cut short") << "login" << answer(200, cut);
        QTest::newRow("refresh answered as plain text")
            << "refresh" << answer(200, full, "text/plain", "/api/v1/auth/token/refresh");
        QTest::newRow("refresh answer cut short")
            << "refresh" << answer(200, cut, "application/json", "/api/v1/auth/token/refresh");
        QTest::newRow("sign-out answered as plain text")
            << "logout" << answer(200, full, "text/plain", "/api/v1/auth/logout");
        QTest::newRow("sign-out refused with text")
            << "logout"
            << answer(500, QStringLiteral("revoking %1 failed").arg(kStrayRefresh), "text/plain",
                      "/api/v1/auth/logout");
    }
    void unreadableAnswersLeakNothing()
    {
        QFETCH(QString, call);
        QFETCH(QJsonObject, fault);
        // Refresh and sign-out need a session, so a normal sign-in comes first. The fault is added
        // afterwards, and the log is cleared so that the checks cover only the faulty call.
        if (call != QLatin1String("login")) QVERIFY(signIn());
        QVERIFY(sandbox.addFault(fault));
        LogCapture::clear();
        QString shown;
        if (call == QLatin1String("login")) {
            try {
                signIn();
                QFAIL("a sign-in without a readable answer succeeded");
            } catch (const api::ApiException& e) {
                shown = e.message();
            }
            // The exception text may reach the user, so it is checked as well as the log. The
            // stray JWT starts with "eyJ", so this prefix also catches a shortened copy.
            QVERIFY2(!shown.contains(kStrayRefresh) && !shown.contains(QStringLiteral("eyJ")), qPrintable(shown));
        } else if (call == QLatin1String("refresh")) {
            // An unreadable refresh answer is reported as false, where the same kind of answer to
            // a sign-in throws.
            QVERIFY(!await(service->refreshToken()));
        } else {
            await(service->logout());
        }
        const QStringList leaks = LogCapture::leaks({kStrayJwt, kStrayRefresh});
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
        // Proves that the body was logged, but as a placeholder starting with "<string, ". Without
        // this, the leak check would also pass if nothing had been logged.
        const QStringList bodyLines = LogCapture::linesContaining(QStringLiteral("[AUTH API] data: <string, "));
        QVERIFY2(!bodyLines.isEmpty(), qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
    }

    // Sign-in and refresh answers in the shapes services send, under whatever names: no token
    // reaches the log, whether the call succeeds or not.
    void answerShapesLeakNoToken_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("body");
        const QString current = QStringLiteral(R"({"status":"ok","result":{"jwt":"%1","refresh_token":"%2",)"
                                               R"("refresh_token_expires_at":"2030-01-01T00:00:00Z","company_id":7}})")
                                    .arg(kOpaqueAccess, kOpaqueRefresh);
        const QString older =
            QStringLiteral(R"({"result":{"token":"%1","name":"Ana","company_id":7}})").arg(kOpaqueAccess);
        const QString top = QStringLiteral(R"({"jwt":"%1","refresh_token":"%2"})").arg(kOpaqueAccess, kOpaqueRefresh);
        // The token is the value of result itself, so no key such as jwt or refresh_token marks it
        // as a secret.
        const QString bare = QStringLiteral(R"({"status":"ok","result":"%1"})").arg(kOpaqueRefresh);
        const QString camel = QStringLiteral(R"({"result":{"accessToken":"%1","refreshToken":"%2","companyId":7}})")
                                  .arg(kOpaqueAccess, kOpaqueRefresh);
        // Mixes capitals, an underscore, a hyphen and a nested object. arg() replaces both places
        // of %1, so the access token appears twice.
        const QString spellings =
            QStringLiteral(R"({"result":{"AccessToken":"%1","REFRESH_TOKEN":"%2","session":{"access-token":"%1"}}})")
                .arg(kOpaqueAccess, kOpaqueRefresh);
        // Six shapes for two calls give twelve rows; the prefix keeps row names distinct, as in
        // "login: camel case" and "refresh: camel case".
        for (const QString call : {QStringLiteral("login"), QStringLiteral("refresh")}) {
            const QByteArray prefix = call.toLatin1() + ": ";
            QTest::newRow(prefix + "current form") << call << current;
            QTest::newRow(prefix + "older form") << call << older;
            QTest::newRow(prefix + "tokens at the top") << call << top;
            QTest::newRow(prefix + "the new token as the bare result") << call << bare;
            QTest::newRow(prefix + "camel case") << call << camel;
            QTest::newRow(prefix + "other spellings") << call << spellings;
        }
    }
    void answerShapesLeakNoToken()
    {
        QFETCH(QString, call);
        QFETCH(QString, body);
        const bool login = call == QLatin1String("login");
        if (!login) QVERIFY(signIn());
        QVERIFY(sandbox.addFault(
            answer(200, body, "application/json", login ? "/api/v1/auth/login" : "/api/v1/auth/token/refresh")));
        LogCapture::clear();
        try {
            if (login)
                signIn();
            else
                await(service->refreshToken());
        } catch (const std::exception&) {
            // Whether the shape signs in does not matter here, only what was logged.
        }
        // Some shapes fail to sign in, so this makes sure that the call got as far as logging its
        // answer before the absence of tokens is taken as a result.
        QVERIFY2(LogCapture::contains(QStringLiteral("[AUTH API] data: ")),
                 qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
        const QStringList leaks = LogCapture::leaks({kOpaqueAccess, kOpaqueRefresh});
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    void refreshRotatesTheRefreshToken_data()
    {
        QTest::addColumn<bool>("rotate");
        QTest::newRow("with rotation") << true;
        QTest::newRow("without rotation") << false;
    }
    void refreshRotatesTheRefreshToken()
    {
        QFETCH(bool, rotate);
        QVERIFY(sandbox.configure({{"rotate", rotate}}));
        QVERIFY(signIn());
        // Copies taken before the refresh, because it overwrites the stored values that the checks
        // compare against.
        const auto access = stored(auth::keys::accessToken);
        const auto refresh = stored(auth::keys::refreshToken);
        const auto refreshExpiry = stored(auth::keys::refreshTokenExpiry);
        QTest::qWait(1100); // a new access token differs by its issue time
        QVERIFY(await(service->refreshToken()));
        QVERIFY(stored(auth::keys::accessToken) != access);
        // Whether the token changed must equal the setting: with rotate false the stored token is
        // the same, so the comparison is false against false and passes.
        QCOMPARE(stored(auth::keys::refreshToken) != refresh, rotate);
        // Without a new refresh token, its old expiry must stay too. With rotation the expiry may
        // change, so it is not compared.
        if (!rotate) QCOMPARE(stored(auth::keys::refreshTokenExpiry), refreshExpiry);
        QCOMPARE(stored(auth::keys::userId), QStringLiteral("1042"));
        QVERIFY(LogCapture::contains(QStringLiteral("[AUTH] Token rotation occurred: ")
                                     + (rotate ? QStringLiteral("true") : QStringLiteral("false"))));
        // The next refresh works with whatever token is now stored.
        QVERIFY(await(service->refreshToken()));
    }

    void overlappingRefreshesShareOneRequest()
    {
        QVERIFY(signIn());
        // All three refreshes are started before the first is awaited, so they overlap. Awaiting
        // each in turn would allow three separate requests. Each caller must still get true from
        // the one shared request.
        auto a = service->refreshToken();
        auto b = service->refreshToken();
        auto c = service->refreshToken();
        QVERIFY(await(std::move(a)));
        QVERIFY(await(std::move(b)));
        QVERIFY(await(std::move(c)));
        QCOMPARE(sandbox.count(QStringLiteral("/api/v1/auth/token/refresh")), 1);
    }

    void refusedRefreshKeepsTheStoredTokens()
    {
        QVERIFY(signIn());
        const auto access = stored(auth::keys::accessToken);
        QVERIFY(sandbox.addFault({{"mode", "status"},
                                  {"path", "/api/v1/auth/token/refresh"},
                                  {"status", 401},
                                  {"body", R"({"message":"Refresh token revoked"})"},
                                  {"contentType", "application/json"}}));
        QVERIFY(!await(service->refreshToken()));
        // A 401 to the refresh makes the call return false but does not remove the access token or
        // sign the user out.
        QCOMPARE(stored(auth::keys::accessToken), access);
    }

    void logoutTellsTheServiceAndClears()
    {
        QVERIFY(signIn());
        await(service->logout());
        QCOMPARE(sandbox.count(QStringLiteral("/api/v1/auth/logout")), 1);
        QVERIFY(!stored(auth::keys::accessToken));
        // Sign-in has already added a report, so the last one is the one that sign-out produced.
        QVERIFY(!reports.constLast().authenticated);
    }

    void logoutWithoutNetworkStillSignsOut()
    {
        QVERIFY(signIn());
        sandbox.stop();
        await(service->logout());
        // Restarted before the checks, because a failing check returns at once and would leave the
        // next init without a running sandbox.
        QVERIFY(sandbox.start());
        QVERIFY(!stored(auth::keys::accessToken));
        QVERIFY(!reports.constLast().authenticated);
    }

    void startUpCheck_data()
    {
        QTest::addColumn<int>("accessTtl");
        QTest::addColumn<bool>("dropRefreshExpiry");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<int>("refreshRequests");
        QTest::newRow("valid token signs in without a request") << 900 << false << true << 0;
        QTest::newRow("expired token is refreshed") << 1 << false << true << 1;
        // The refresh token itself is still stored. Without its expiry it is treated as unusable,
        // so the session is cleared and no refresh request is sent.
        QTest::newRow("expired token without refresh expiry is cleared without a request") << 1 << true << false << 0;
    }
    void startUpCheck()
    {
        QFETCH(int, accessTtl);
        QFETCH(bool, dropRefreshExpiry);
        QFETCH(bool, expected);
        QFETCH(int, refreshRequests);
        QVERIFY(sandbox.configure({{"accessTtl", accessTtl}}));
        QVERIFY(signIn());
        if (dropRefreshExpiry) await(storage.remove(auth::keys::refreshTokenExpiry));
        // A lifetime of 1 second has surely run out after 2.1 seconds; the 900-second row skips
        // the wait.
        if (accessTtl < 5) QTest::qWait(2100);
        // Sets the request count back so that only the start-up check is measured. The refresh
        // token issued before must survive this, since the expired row expects its refresh to
        // succeed.
        QVERIFY(sandbox.reset());
        // Drops the report from the sign-in, so that the size of 1 below counts the start-up check
        // alone.
        reports.clear();
        QCOMPARE(await(service->checkAuthStatus()), expected);
        QCOMPARE(sandbox.count(QStringLiteral("/api/v1/auth/token/refresh")), refreshRequests);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].authenticated, expected);
        QCOMPARE(stored(auth::keys::accessToken).has_value(), expected);
        if (expected) QCOMPARE(reports[0].name, SandboxProcess::demoName);
    }

    void failingStartUpCheckIsLogged()
    {
        await(storage.write(auth::keys::accessToken, QStringLiteral("opaque")));
        // The expiry is expected to be a number of milliseconds, so this text makes the check fail
        // while reading the store. The failure is logged and returned as false, with no signed-out
        // report.
        await(storage.write(auth::keys::tokenExpiry, QStringLiteral("soon")));
        QVERIFY(!await(service->checkAuthStatus()));
        QVERIFY(reports.isEmpty());
        QVERIFY2(LogCapture::contains(
                     QStringLiteral("[AUTH] Session check failed: Stored token_expiry is not a count of milliseconds")),
                 qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
    }

    void startUpCheckWithoutTokensChangesNothing()
    {
        QVERIFY(!await(service->checkAuthStatus()));
        QVERIFY(reports.isEmpty());
    }

    void startUpCheckWithoutUserLeavesStateAlone()
    {
        await(storage.write(auth::keys::accessToken, QStringLiteral("opaque")));
        // A token without an expiry or user id still gives true, but there is no user to report. A
        // true result therefore does not promise that the callback was called.
        QVERIFY(await(service->checkAuthStatus()));
        QVERIFY(reports.isEmpty());
    }
};

TARNWELL_TEST_MAIN(AuthServiceTest, QCoreApplication)
#include "tst_auth_service.moc"
