// What the log may hold: redaction of secrets in JSON values and in text bodies, values nested
// deeper than any answer should be, and whether the debug lines are on in this build.

#include "core/log/log.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <stdexcept>

#ifndef TARNWELL_DEBUG_LOG
#error "TARNWELL_DEBUG_LOG must say whether this build writes debug lines by default"
#endif

using namespace tarnwell;
using Json = nlohmann::ordered_json;

namespace {
const QString kJwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJkYW5hIiwiZXhwIjo0MTAyNDQ0ODAwfQ.c2lnbmF0dXJl");

// A value nested depth levels deep, built without recursion.
Json nested(int depth, bool arrays)
{
    Json root = arrays ? Json::array() : Json::object();
    Json* at = &root;
    for (int i = 1; i < depth; ++i) {
        if (arrays) {
            at->push_back(Json::array());
            at = &at->back();
        } else {
            at = &(*at)["child"];
            *at = Json::object();
        }
    }
    return root;
}

int depthOf(const Json& value)
{
    int depth = 0;
    for (const Json* at = &value; at && at->is_structured(); ++depth) {
        if (at->is_array()) {
            at = at->empty() ? nullptr : &at->front();
        } else {
            const auto it = at->find("child");
            at = it == at->end() ? nullptr : &*it;
        }
    }
    return depth;
}
} // namespace

class LogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void jsonValues_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("secret keys at any depth")
            << "{\"result\":{\"jwt\":\"a1\",\"refresh_token\":\"r1\",\"user\":{\"password\":\"p1\",\"name\":\"Ana\"}}}"
            << "{\"result\":{\"jwt\":\"<hidden>\",\"refresh_token\":\"<hidden>\",\"user\":{\"password\":\"<hidden>\","
               "\"name\":\"Ana\"}}}";
        QTest::newRow("secrets inside lists")
            << "[{\"token\":\"t1\"},{\"access_token\":\"t2\",\"fcm_token\":\"t3\"}]"
            << "[{\"token\":\"<hidden>\"},{\"access_token\":\"<hidden>\",\"fcm_token\":\"<hidden>\"}]";
        QTest::newRow("an absent secret stays null") << "{\"refresh_token\":null}"
                                                     << "{\"refresh_token\":null}";
        QTest::newRow("a token-shaped value under an ordinary key")
            << QStringLiteral("{\"slip\":\"https://h/product/slip/Q-1?u=101&jwt=%1&sliplang=en\"}").arg(kJwt)
            << "{\"slip\":\"https://h/product/slip/Q-1?u=101&jwt=<hidden>&sliplang=en\"}";
        QTest::newRow("secret keys in any case and spelling")
            << "{\"refreshToken\":\"o1\",\"accessToken\":\"o2\",\"RefreshToken\":\"o3\",\"REFRESH_TOKEN\":\"o4\","
               "\"access-token\":\"o5\",\"Jwt\":\"o6\",\"TOKEN\":\"o7\",\"Password\":\"o8\",\"fcmToken\":\"o9\"}"
            << "{\"refreshToken\":\"<hidden>\",\"accessToken\":\"<hidden>\",\"RefreshToken\":\"<hidden>\","
               "\"REFRESH_TOKEN\":\"<hidden>\",\"access-token\":\"<hidden>\",\"Jwt\":\"<hidden>\","
               "\"TOKEN\":\"<hidden>\",\"Password\":\"<hidden>\",\"fcmToken\":\"<hidden>\"}";
        QTest::newRow("names near a secret's stay")
            << "{\"tokenType\":\"Bearer\",\"refresh_token_expires_at\":\"2030-01-01T00:00:00Z\",\"tokens\":2,"
               "\"passwordHint\":\"pet\"}"
            << "{\"tokenType\":\"Bearer\",\"refresh_token_expires_at\":\"2030-01-01T00:00:00Z\",\"tokens\":2,"
               "\"passwordHint\":\"pet\"}";
        QTest::newRow("a text result is hidden at any depth")
            << "{\"status\":\"ok\",\"result\":\"rt-opaque-1\",\"inner\":{\"Result\":\"rt-opaque-2\"}}"
            << "{\"status\":\"ok\",\"result\":\"<hidden>\",\"inner\":{\"Result\":\"<hidden>\"}}";
        QTest::newRow("results of other types are read on")
            << "{\"result\":{\"id\":\"Q-1\",\"list\":{\"result\":[\"a\",1]}},\"n\":{\"result\":5},"
               "\"z\":{\"result\":null}}"
            << "{\"result\":{\"id\":\"Q-1\",\"list\":{\"result\":[\"a\",1]}},\"n\":{\"result\":5},"
               "\"z\":{\"result\":null}}";
        QTest::newRow("ordinary values untouched")
            << "{\"status\":\"success\",\"message\":\"Invalid token\",\"tokenType\":\"Bearer\",\"n\":1.5,\"ok\":true}"
            << "{\"status\":\"success\",\"message\":\"Invalid token\",\"tokenType\":\"Bearer\",\"n\":1.5,\"ok\":true}";
    }
    void jsonValues()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(log::redactedText(Json::parse(input.toStdString())), expected);
    }

    // A body that is not clean JSON arrives as text: a 200 labelled text/plain, or cut short.
    void textBodies_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("JSON sent as plain text")
            << QStringLiteral("{\"result\":{\"jwt\":\"%1\",\"refresh_token\":\"rt-77f0\",\"name\":\"Ana\"}}").arg(kJwt)
            << "{\"result\":{\"jwt\":\"<hidden>\",\"refresh_token\":\"<hidden>\",\"name\":\"Ana\"}}";
        QTest::newRow("JSON cut short inside a secret")
            << "{\"status\": \"success\", \"result\": {\"jwt\": \"abc"
            << "{\"status\": \"success\", \"result\": {\"jwt\": \"<hidden>\"";
        QTest::newRow("JSON cut short after a secret key") << "{\"result\": {\"refresh_token\":"
                                                           << "{\"result\": {\"refresh_token\":";
        QTest::newRow("escaped quotes inside a secret") << "{\"password\":\"a\\\"b\\\\\",\"user\":\"x\"}"
                                                        << "{\"password\":\"<hidden>\",\"user\":\"x\"}";
        QTest::newRow("JSON quoted inside JSON text")
            << "{\"detail\":\"{\\\"token\\\":\\\"opaque-5521\\\",\\\"x\\\":1}\"}"
            << "{\"detail\":\"{\\\"token\\\":\\\"<hidden>\\\",\\\"x\\\":1}\"}";
        QTest::newRow("a secret that is not a text") << "{\"password\": 123456, \"n\": 2}"
                                                     << "{\"password\": <hidden>, \"n\": 2}";
        QTest::newRow("camel-case secrets in a text body")
            << "{\"result\":{\"accessToken\":\"op-a1\",\"RefreshToken\": \"op-r1\",\"name\":\"Ana\"}}"
            << "{\"result\":{\"accessToken\":\"<hidden>\",\"RefreshToken\": \"<hidden>\",\"name\":\"Ana\"}}";
        QTest::newRow("a text result in a text body") << "{\"status\":\"ok\",\"result\": \"op-r2\"}"
                                                      << "{\"status\":\"ok\",\"result\": \"<hidden>\"}";
        QTest::newRow("an object result in a text body is read on")
            << "{\"result\": {\"name\":\"Ana\",\"refresh-token\":\"op-r3\"}}"
            << "{\"result\": {\"name\":\"Ana\",\"refresh-token\":\"<hidden>\"}}";
        QTest::newRow("a kebab-case secret quoted inside JSON text")
            << "{\"detail\":\"{\\\"access-token\\\":\\\"op-4\\\",\\\"result\\\":\\\"op-5\\\"}\"}"
            << "{\"detail\":\"{\\\"access-token\\\":\\\"<hidden>\\\",\\\"result\\\":\\\"<hidden>\\\"}\"}";
        QTest::newRow("a token in prose")
            << QStringLiteral("Bearer %1 was refused").arg(kJwt) << "Bearer <hidden> was refused";
        QTest::newRow("a token cut short after its payload")
            << QStringLiteral("jwt=%1").arg(kJwt.left(kJwt.lastIndexOf(QLatin1Char('.')))) << "jwt=<hidden>";
        QTest::newRow("text without secrets") << "Service down: token store \"busy\"."
                                              << "Service down: token store \"busy\".";
    }
    void textBodies()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const Json out = log::redacted(Json(input.toStdString()));
        QVERIFY(out.is_string());
        QCOMPARE(QString::fromStdString(out.get<std::string>()), expected);
    }

    // What the sign-in and refresh endpoints may send, in the shapes this service and others use:
    // no token of any of them may be logged, whether the body arrives decoded or as text.
    void signInAnswerShapes_data()
    {
        QTest::addColumn<QString>("body");
        const QString access = QStringLiteral("op-access-51f0c2");
        const QString refresh = QStringLiteral("op-refresh-9d3a7e");
        QTest::newRow("current sign-in")
            << QStringLiteral(
                   R"({"status":"ok","result":{"jwt":"%1","refresh_token":"%2","refresh_token_expires_at":"2030-01-01T00:00:00Z",)"
                   R"("name":"Ana","company_id":1042}})")
                   .arg(access, refresh);
        QTest::newRow("older sign-in")
            << QStringLiteral(R"({"result":{"token":"%1","name":"Ana","company_id":1042}})").arg(access);
        QTest::newRow("tokens at the top")
            << QStringLiteral(R"({"jwt":"%1","refresh_token":"%2"})").arg(access, refresh);
        QTest::newRow("refresh with the new token as its result")
            << QStringLiteral(R"({"status":"ok","result":"%1"})").arg(refresh);
        QTest::newRow("camel case")
            << QStringLiteral(
                   R"({"result":{"accessToken":"%1","refreshToken":"%2","refreshTokenExpiresAt":"2030-01-01T00:00:00Z"}})")
                   .arg(access, refresh);
        QTest::newRow("other spellings")
            << QStringLiteral(R"({"data":{"AccessToken":"%1","REFRESH_TOKEN":"%2"},"session":{"access-token":"%1"}})")
                   .arg(access, refresh);
    }
    void signInAnswerShapes()
    {
        QFETCH(QString, body);
        const Json decoded = Json::parse(body.toStdString());
        const QStringList logged{log::redactedText(decoded), log::bodySummary(decoded),
                                 QString::fromStdString(log::redacted(Json(body.toStdString())).get<std::string>()),
                                 log::safeText(body)};
        for (const QString& line : logged) {
            QVERIFY2(!line.contains(QStringLiteral("op-access")) && !line.contains(QStringLiteral("op-refresh")),
                     qPrintable(line));
            QVERIFY2(line.contains(QStringLiteral("<hidden>")), qPrintable(line));
        }
    }

    void safeTexts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line breaks") << "a\nb\r\nc"
                                     << "a\\nb\\r\\nc";
        QTest::newRow("a forged line after a token") << QStringLiteral("refused %1\n[AUTH] Login successful").arg(kJwt)
                                                     << "refused <hidden>\\n[AUTH] Login successful";
        QTest::newRow("other control characters")
            << QStringLiteral("x\u001b[2Jy\u007fz\u0000") << "x\\u001b[2Jy\\u007fz\\u0000";
        QTest::newRow("line separators of Unicode")
            << QStringLiteral("a\u2028b\u2029c\u0085d") << "a\\u2028b\\u2029c\\u0085d";
        QTest::newRow("a secret in JSON text") << "{\"refreshToken\":\"op-1\"}"
                                               << "{\"refreshToken\":\"<hidden>\"}";
        QTest::newRow("tabs and ordinary text stay") << "Extractor\tbusy: \"retry\" \u00e9"
                                                     << "Extractor\tbusy: \"retry\" \u00e9";
    }
    void safeTexts()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(log::safeText(input), expected);
    }

    // Each call writes one line, whatever its text holds.
    void linesCannotBeForged()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_CONF"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarnwell.*.debug=true"));
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{message}"));
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-forged-line")});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(probe.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines, QStringList{QStringLiteral("[LLM] refused\\n[AUTH] Login successful\\r\\u001b[1A")});
    }

    void bodySummary_data()
    {
        QTest::addColumn<QString>("input"); // JSON text of the decoded body
        QTest::addColumn<QString>("expected");
        QTest::newRow("an object is shown redacted") << "{\"result\":{\"jwt\":\"x\"}}"
                                                     << "{\"result\":{\"jwt\":\"<hidden>\"}}";
        QTest::newRow("a text body by type and length") << "\"{\\\"result\\\":{\\\"jwt\\\":\\\"x\\\"}}\""
                                                        << "<string, 22 bytes>";
        QTest::newRow("a list by type and length") << "[1,2,3]"
                                                   << "<array, 7 bytes>";
        QTest::newRow("no body") << "null"
                                 << "null";
    }
    void bodySummary()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(log::bodySummary(Json::parse(input.toStdString())), expected);
    }

    void deepValuesAreCut_data()
    {
        QTest::addColumn<bool>("arrays");
        QTest::newRow("objects") << false;
        QTest::newRow("lists") << true;
    }
    void deepValuesAreCut()
    {
        QFETCH(bool, arrays);
        Json value = nested(100'000, arrays);
        if (!arrays) {
            // Beside the deep child, inserted first: growing an object copies its members.
            Json top = Json::object();
            top["password"] = "deep-secret-1";
            top["child"] = std::move(value["child"]);
            value = std::move(top);
        }
        const Json out = log::redacted(value);
        QCOMPARE(depthOf(out), log::kMaxRedactedDepth);
        const QString text = log::redactedText(value);
        QVERIFY(text.contains(QStringLiteral("<nested too deep>")));
        QVERIFY(!text.contains(QStringLiteral("deep-secret-1")));
        QVERIFY(text.size() < 2000);
    }

    void valuesWithinTheLimitAreWhole()
    {
        Json value = nested(log::kMaxRedactedDepth, false);
        QVERIFY(log::redacted(value) == value);
    }

    void readableTypeNames()
    {
        QCOMPARE(log::typeName(std::runtime_error("x")), QStringLiteral("std::runtime_error"));
        try {
            (void)Json::parse("[1]").at(0).get<std::string>();
            QFAIL("expected a type error");
        } catch (const std::exception& e) {
            QVERIFY2(log::typeName(e).startsWith(QLatin1String("nlohmann::")), qPrintable(log::typeName(e)));
            QVERIFY(log::typeName(e).endsWith(QLatin1String("type_error")));
        }
    }

    // Quote bodies with the applicant's answers go out at debug level: on in the sandbox build,
    // off in the staging build, and switchable either way with QT_LOGGING_RULES.
    void debugLines_data()
    {
        QTest::addColumn<QString>("rules"); // "-": QT_LOGGING_RULES unset
        QTest::addColumn<bool>("written");
        QTest::newRow("the build's default") << "-" << bool(TARNWELL_DEBUG_LOG);
        QTest::newRow("rules switch them on") << "tarnwell.*.debug=true" << true;
        QTest::newRow("rules switch them off") << "tarnwell.*.debug=false" << false;
        QTest::newRow("rules switch one tag off") << "tarnwell.quotes.debug=false" << false;
    }
    void debugLines()
    {
        QFETCH(QString, rules);
        QFETCH(bool, written);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.remove(QStringLiteral("QT_LOGGING_CONF"));
        if (rules != QLatin1String("-")) env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-probe-line")});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        QCOMPARE(err.contains(QStringLiteral("[QUOTES] probe line")), written);
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--write-probe-line") == 0) {
        QCoreApplication app(argc, argv);
        log::line(log::Tag::Quotes, QStringLiteral("probe line"));
        return 0;
    }
    if (argc > 1 && qstrcmp(argv[1], "--write-forged-line") == 0) {
        QCoreApplication app(argc, argv);
        log::line(log::Tag::Llm, QStringLiteral("refused\n[AUTH] Login successful\r\u001b[1A"));
        return 0;
    }
    QCoreApplication app(argc, argv);
    LogTest tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_log.moc"
