// Token store against a real gnome-keyring on the test session's private bus.

#include "core/auth/token_manager.h"
#include "core/platform/secure_storage.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;
using auth::TokenManager;

namespace {

// JWT segments are unpadded base64url, hence the omitted "=" signs. The output alphabet is pure
// ASCII, so fromLatin1 loses nothing.
QString b64url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The payload goes in byte for byte, which lets the rows below pass arrays, broken JSON or invalid
// UTF-8. The third part is fixed text and not computed from the first two, so such a token suits
// only code that reads the payload without checking a signature.
QString jwtWithPayload(const QByteArray& payloadJson)
{
    return b64url(R"({"alg":"HS256","typ":"JWT"})") + QLatin1Char('.') + b64url(payloadJson) + QStringLiteral(".c2ln");
}

QString jwtExpiringIn(qint64 seconds)
{
    // Whole seconds only: the current time is cut down to the second, so the real time left can be
    // up to one second less than asked for. A negative argument gives a token that has already
    // expired.
    const qint64 exp = QDateTime::currentSecsSinceEpoch() + seconds;
    return jwtWithPayload(QByteArray(R"({"sub":"demo","exp":)") + QByteArray::number(exp) + "}");
}

} // namespace

// The cases share one registry and one storage, but those that need a manager build their own over
// them. State therefore passes between managers only through the keyring, which init() empties
// before each case.
class TokenManagerTest : public QObject {
    Q_OBJECT

    platform::ChannelRegistry registry;
    // Holds the registry's address, so it must stay declared below it: members are built in order
    // and destroyed in reverse.
    platform::SecureStorage storage{&registry};

    // Reads past the manager, straight from storage, so a check sees what was really persisted. A
    // missing key comes back as an empty optional, which the clearTokens case relies on.
    std::optional<QString> stored(const QString& key) { return await(storage.read(key)); }

private Q_SLOTS:
    // Has to come before the first init(), which already reaches the keyring through this
    // registry.
    void initTestCase() { registerRealSecureStore(registry); }
    // Qt Test runs this before every data row too, so a row such as "no access token" starts
    // without the keys written by the row before it.
    void init() { wipeSecureStore(registry); }

    // An expiry is accepted only from a token of exactly three parts whose payload is a JSON
    // object with an integer "exp". In each of the -1 rows one of these conditions, or the range
    // of the result, fails.
    void parseJwtExpiry_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<qint64>("expectedMs"); // -1: no expiry

        QTest::newRow("integer exp gives exp x 1000 ms")
            << jwtWithPayload(R"({"exp":1767225600})") << qint64(1767225600000);
        // This payload is 27 bytes, a multiple of three, so it encodes to 36 characters and there
        // is no "=" to strip or restore.
        QTest::newRow("payload needing no padding")
            << jwtWithPayload(R"({"exp":1700000000,"n":"ab"})") << qint64(1700000000000);
        // The second part does hold an integer exp, so only the number of parts can refuse this
        // token.
        QTest::newRow("two parts") << b64url("{}") + QStringLiteral(".") + b64url(R"({"exp":1})") << qint64(-1);
        QTest::newRow("four parts") << jwtWithPayload(R"({"exp":1767225600})") + QStringLiteral(".x") << qint64(-1);
        QTest::newRow("no exp") << jwtWithPayload(R"({"sub":"demo"})") << qint64(-1);
        // The value is whole, but the JSON number is a floating-point one. The parser has to go by
        // the number's type, not by its value.
        QTest::newRow("exp as floating point") << jwtWithPayload(R"({"exp":1767225600.0})") << qint64(-1);
        QTest::newRow("exp as text") << jwtWithPayload(R"({"exp":"1767225600"})") << qint64(-1);
        QTest::newRow("payload an array") << jwtWithPayload(R"([1767225600])") << qint64(-1);
        QTest::newRow("payload not JSON") << jwtWithPayload("exp=1767225600") << qint64(-1);
        QTest::newRow("payload not base64url") << QStringLiteral("aGVsbG8.*&^%.c2ln") << qint64(-1);
        // The bytes FF and FE never occur in UTF-8. The exp beside them is well formed, so one bad
        // text elsewhere rejects the whole payload.
        QTest::newRow("payload not UTF-8") << jwtWithPayload("{\"exp\":1,\"n\":\"\xff\xfe\"}") << qint64(-1);
        // The seconds still fit in 64 bits, but times 1000 they come to about 1e20, past the
        // qint64 limit of about 9.2e18. The range has to be checked before multiplying.
        QTest::newRow("exp beyond any instant") << jwtWithPayload(R"({"exp":99999999999999999})") << qint64(-1);
        QTest::newRow("empty token") << QString() << qint64(-1);
    }
    // The subject keys what is kept per broker on this computer: only a non-empty text counts.
    void parseJwtSubject_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a text subject") << jwtWithPayload(R"({"sub":"demo@tarnwell.test","exp":1})")
                                        << "demo@tarnwell.test";
        QTest::newRow("no subject") << jwtWithPayload(R"({"exp":1})") << QString();
        QTest::newRow("an empty subject") << jwtWithPayload(R"({"sub":""})") << QString();
        // The number is not turned into the text "1042"; a subject of another type counts as none.
        QTest::newRow("a number is no subject") << jwtWithPayload(R"({"sub":1042})") << QString();
        QTest::newRow("not a token") << QStringLiteral("opaque") << QString();
    }
    void parseJwtSubject()
    {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        // An absent subject becomes QString() here, so the expected column needs just one value
        // for "none".
        QCOMPARE(TokenManager::_parseJwtSubject(token).value_or(QString()), expected);
    }

    void parseJwtExpiry()
    {
        QFETCH(QString, token);
        QFETCH(qint64, expectedMs);
        const auto expiry = TokenManager::_parseJwtExpiry(token);
        if (expectedMs < 0) {
            QVERIFY(!expiry);
        } else {
            // QVERIFY returns from the function on failure, so the next line never dereferences an
            // empty optional.
            QVERIFY(expiry);
            QCOMPARE(expiry->toMSecsSinceEpoch(), expectedMs);
        }
    }

    void saveTokensWritesEveryGivenKeyAndTheExpiry()
    {
        TokenManager tm(storage);
        const QString jwt = jwtWithPayload(R"({"exp":4102444800})"); // 2100-01-01
        // The odd 123 ms show that this expiry is kept to the millisecond, while the access
        // token's comes from whole seconds: 4102444800 is stored as 4102444800000.
        const QDateTime refreshExpiry = QDateTime::fromMSecsSinceEpoch(4102444800123);
        await(tm.saveTokens(jwt, QStringLiteral("refresh-1"), refreshExpiry, QStringLiteral("1042"),
                            QStringLiteral("Dana Whitfield")));
        QCOMPARE(stored(auth::keys::accessToken), jwt);
        QCOMPARE(stored(auth::keys::refreshToken), QStringLiteral("refresh-1"));
        QCOMPARE(stored(auth::keys::tokenExpiry), QStringLiteral("4102444800000"));
        QCOMPARE(stored(auth::keys::refreshTokenExpiry), QStringLiteral("4102444800123"));
        QCOMPARE(stored(auth::keys::userId), QStringLiteral("1042"));
        QCOMPARE(stored(auth::keys::username), QStringLiteral("Dana Whitfield"));
        QCOMPARE(await(tm.refreshTokenExpiry()), refreshExpiry);

        // Absent values never erase; a token without a readable expiry leaves the old expiry.
        await(tm.saveTokens(QStringLiteral("opaque-token")));
        QCOMPARE(stored(auth::keys::accessToken), QStringLiteral("opaque-token"));
        QCOMPARE(stored(auth::keys::refreshToken), QStringLiteral("refresh-1"));
        QCOMPARE(stored(auth::keys::tokenExpiry), QStringLiteral("4102444800000"));
        QCOMPARE(stored(auth::keys::userId), QStringLiteral("1042"));
    }

    // The timer is set to 0.8 of the time left, but to no less than 10 seconds, and an expired
    // token gets none. For 3600 s that is 2880 s, or 48 minutes.
    void refreshTimer_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<qint64>("expectedMs"); // -1: no timer

        QTest::newRow("60 minutes left arms 48 minutes") << qint64(3600) << qint64(48 * 60 * 1000);
        QTest::newRow("60 seconds left arms 48 seconds") << qint64(60) << qint64(48000);
        // 0.8 of 11 s is 8.8 s, which the floor raises to 10 s.
        QTest::newRow("11 seconds left arms the 10 second floor") << qint64(11) << qint64(10000);
        QTest::newRow("expired a minute ago arms none") << qint64(-60) << qint64(-1);
    }
    void refreshTimer()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(qint64, expectedMs);
        TokenManager tm(storage);
        await(tm.saveTokens(jwtExpiringIn(3600))); // an earlier timer that must not survive
        // Proves that a timer was armed, so finding none after the next save means it was
        // cancelled and not merely never set.
        QVERIFY(tm.refreshTimerInterval());
        await(tm.saveTokens(jwtExpiringIn(secondsLeft)));
        const auto interval = tm.refreshTimerInterval();
        if (expectedMs < 0) {
            QVERIFY(!interval);
        } else {
            QVERIFY(interval);
            // exp has whole-second precision, so the 0.8 share may be up to 1 s short.
            QVERIFY2(std::abs(interval->count() - expectedMs) <= 1000, qPrintable(QString::number(interval->count())));
        }
    }

    void timerFiresTheRefreshCallbackOnce()
    {
        TokenManager tm(storage);
        int calls = 0;
        tm.onRefreshNeeded = [&] { ++calls; };
        // 0.8 of one second falls under the floor, so the callback comes after about 10 seconds.
        // The 12 second timeout below allows for that.
        tm._scheduleTokenRefresh(QDateTime::currentDateTimeUtc().addSecs(1));
        QVERIFY(tm.refreshTimerInterval());
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 12000);
        // The timer does not rearm itself: once it has fired, no interval is reported until
        // something schedules a refresh again.
        QVERIFY(!tm.refreshTimerInterval());
    }

    void validity_data()
    {
        QTest::addColumn<bool>("hasAccess");
        QTest::addColumn<qint64>("expiryOffset"); // seconds from now; 0: no expiry stored
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("expired");

        // Valid and expired are not opposites: with nothing stored, both answers are false.
        QTest::newRow("no access token") << false << qint64(0) << false << false;
        QTest::newRow("token without expiry counts as valid") << true << qint64(0) << true << false;
        QTest::newRow("token expiring later") << true << qint64(600) << true << false;
        QTest::newRow("token expired") << true << qint64(-600) << false << true;
    }
    void validity()
    {
        QFETCH(bool, hasAccess);
        QFETCH(qint64, expiryOffset);
        QFETCH(bool, valid);
        QFETCH(bool, expired);
        TokenManager tm(storage);
        // Written straight to storage, because saveTokens would also arm a timer and derive an
        // expiry. "opaque" has no payload to read, so only the stored expiry can decide the
        // answers.
        if (hasAccess) await(storage.write(auth::keys::accessToken, QStringLiteral("opaque")));
        if (expiryOffset != 0)
            await(storage.write(auth::keys::tokenExpiry,
                                QString::number(QDateTime::currentMSecsSinceEpoch() + expiryOffset * 1000)));
        QCOMPARE(await(tm.hasValidToken()), valid);
        QCOMPARE(await(tm.isTokenExpired()), expired);
    }

    // The default is the reverse of the access token's: without a stored expiry an access token
    // counts as valid, a refresh token as expired.
    void refreshTokenWithoutExpiryCountsAsExpired()
    {
        TokenManager tm(storage);
        await(storage.write(auth::keys::refreshToken, QStringLiteral("refresh-1")));
        QVERIFY(await(tm.isRefreshTokenExpired()));
        await(tm.saveRefreshTokenExpiry(QDateTime::currentDateTimeUtc().addDays(1)));
        QVERIFY(!await(tm.isRefreshTokenExpired()));
    }

    // A malformed stored expiry is reported by an exception that comes out of the awaited call. It
    // is not taken for a missing or a past expiry.
    void storedExpiryThatIsNotDigitsIsAnError()
    {
        TokenManager tm(storage);
        await(storage.write(auth::keys::tokenExpiry, QStringLiteral("tomorrow")));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(tm.isTokenExpired()));
    }

    void clearTokensKeepsDeviceIdAndRememberedEmail()
    {
        TokenManager tm(storage);
        const QString deviceId = await(tm.getOrCreateDeviceId());
        // The form of a random (version 4) UUID in lower case: the third group starts with 4, the
        // fourth with 8, 9, a or b.
        QVERIFY(
            QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                .match(deviceId)
                .hasMatch());
        await(storage.write(auth::keys::rememberEmail, QStringLiteral("demo@tarnwell.test")));
        // Fills all six keys that are checked below, so each one found missing was really removed.
        await(tm.saveTokens(jwtExpiringIn(600), QStringLiteral("r"), QDateTime::currentDateTimeUtc().addDays(1),
                            QStringLiteral("1042"), QStringLiteral("Dana")));
        QVERIFY(tm.refreshTimerInterval());

        await(tm.clearTokens());
        QVERIFY(!tm.refreshTimerInterval());
        for (const QString& key : {auth::keys::accessToken, auth::keys::refreshToken, auth::keys::tokenExpiry,
                                   auth::keys::refreshTokenExpiry, auth::keys::userId, auth::keys::username})
            QVERIFY2(!stored(key), qPrintable(key));
        QCOMPARE(stored(auth::keys::rememberEmail), QStringLiteral("demo@tarnwell.test"));
        QCOMPARE(await(tm.getOrCreateDeviceId()), deviceId);
    }

    void overlappingSavesNeverMixTwoAnswers()
    {
        // The first answer writes more keys than the second; without ordering, the second's access
        // token would end up beside the first's expiry.
        TokenManager tm(storage);
        const QString first = jwtWithPayload(R"({"exp":4102444800})");
        const QString second = jwtWithPayload(R"({"exp":4133980800})");
        // Neither save is awaited before the other is called, so their keyring writes could
        // interleave if the manager did not put them in order.
        auto a = tm.saveTokens(first, QStringLiteral("refresh-a"), QDateTime::currentDateTimeUtc().addDays(3),
                               QStringLiteral("1042"), QStringLiteral("Dana"));
        auto b = tm.saveTokens(second);
        await(std::move(a));
        await(std::move(b));
        // The outcome is that of two saves run in call order. The second gives no refresh token,
        // so the first one's stays.
        QCOMPARE(stored(auth::keys::accessToken), second);
        QCOMPARE(stored(auth::keys::tokenExpiry), QStringLiteral("4133980800000"));
        QCOMPARE(stored(auth::keys::refreshToken), QStringLiteral("refresh-a"));
    }

    // Both requests are made while no id is stored. If each looked and then created one by itself,
    // two different ids could come back.
    void overlappingDeviceIdRequestsAgreeOnOneId()
    {
        TokenManager tm(storage);
        auto a = tm.getOrCreateDeviceId();
        auto b = tm.getOrCreateDeviceId();
        QCOMPARE(await(std::move(a)), await(std::move(b)));
    }
};

TARNWELL_TEST_MAIN(TokenManagerTest, QCoreApplication)
#include "tst_token_manager.moc"
