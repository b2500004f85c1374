// The extraction client against a local TLS server: the body it sends and its key order, which of
// the returned actions survive, the three failure texts, and its log lines.

#include "config/environment.h"
#include "core/api/api_client.h"
#include "core/auth/token_manager.h"
#include "core/di/container.h"
#include "core/llm/llm_service.h"
#include "core/platform/secure_storage.h"
#include "test_env.h"
#include "tls_test_server.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;
using llm::LlmAction;
using llm::LlmFieldSpec;
using Json = nlohmann::ordered_json;

namespace {
const std::string kPath = "/api/v1/voice/extract";
const QString kAccessToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ2b2ljZS10ZXN0In0.c2lnbmVkLXZvaWNl");

LlmFieldSpec offeredField(std::string id, QString type)
{
    LlmFieldSpec out;
    out.id = std::move(id);
    out.label = QStringLiteral("Label of ") + QString::fromStdString(out.id);
    out.type = std::move(type);
    return out;
}

// The fields most tests offer: the ids "name", "employees" and "covered".
std::vector<LlmFieldSpec> threeFields()
{
    return {offeredField("name", QStringLiteral("text")), offeredField("employees", QStringLiteral("number")),
            offeredField("covered", QStringLiteral("yesno"))};
}

QString answerWith(const QByteArray& actions)
{
    return QStringLiteral(R"({"result":{"elapsedMs":40,"model":"rules-1","actions":%1}})")
        .arg(QString::fromUtf8(actions));
}

QString dump(const std::vector<LlmAction>& actions)
{
    Json out = Json::array();
    for (const auto& action : actions)
        out.push_back(action.toJson());
    return QString::fromStdString(out.dump());
}
} // namespace

class LlmServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TlsTestServer> server = std::make_unique<TlsTestServer>();
    platform::ChannelRegistry registry;
    platform::SecureStorage storage{&registry};
    std::unique_ptr<auth::TokenManager> tokens;
    std::unique_ptr<api::ApiClient> client;
    std::unique_ptr<llm::LlmService> service;

    size_t extractRequests() const
    {
        size_t n = 0;
        for (const auto& r : server->requests())
            n += r.path == kPath;
        return n;
    }

    QString failureOf(std::vector<LlmFieldSpec> fields = threeFields())
    {
        try {
            await(service->sendToLLM(QStringLiteral("forty two employees"), std::move(fields)));
        } catch (const std::runtime_error& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("no failure");
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY(server->start());
        config::EnvironmentConfig::initWithBaseUrl(server->origin() + QStringLiteral("/api/v1"));
        registerRealSecureStore(registry);
        wipeSecureStore(registry);
        tokens = std::make_unique<auth::TokenManager>(storage);
        await(storage.write(auth::keys::accessToken, kAccessToken));
        client = std::make_unique<api::ApiClient>([]() -> QCoro::Task<> { co_return; },
                                                  []() -> QCoro::Task<bool> { co_return false; }, tokens.get());
        service = std::make_unique<llm::LlmService>(client.get());
    }

    void init() { LogCapture::clear(); }

    void cleanupTestCase()
    {
        service.reset();
        client.reset();
        wipeSecureStore(registry);
        const QStringList leaks = LogCapture::leaks({kAccessToken});
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    void theBodyKeepsTheServicesKeyOrder()
    {
        server->answer(kPath, 200, answerWith("[]").toStdString());
        LlmFieldSpec size = offeredField("size", QStringLiteral("options"));
        size.options = QStringList{QStringLiteral("B"), QStringLiteral("A")};
        size.optionLabels = llm::OptionLabels{{QStringLiteral("B"), QStringLiteral("Large")},
                                              {QStringLiteral("A"), QStringLiteral("Small")}};
        LlmFieldSpec limit = offeredField("limit", QStringLiteral("slider"));
        limit.min = 0;
        limit.max = 5000000;
        limit.increment = 250000;
        LlmFieldSpec open = offeredField("open", QStringLiteral("slider"));
        open.min = 100;
        open.increment = 1;
        LlmFieldSpec emptied = offeredField("country", QStringLiteral("country"));
        emptied.options = QStringList{};
        emptied.optionLabels = llm::OptionLabels{};
        const std::vector<LlmFieldSpec> fields{size, limit, open, emptied};

        await(service->sendToLLM(QStringLiteral("large limit of five million"), fields,
                                 QStringList{QStringLiteral("Bakeries"), QStringLiteral("Breweries")}));

        QCOMPARE(extractRequests(), size_t(1));
        const auto request = server->requests().back();
        QCOMPARE(QString::fromStdString(request.method), QStringLiteral("POST"));
        QCOMPARE(QString::fromStdString(request.authorization), QStringLiteral("Bearer ") + kAccessToken);
        // Compared as text: the order of keys is part of what the service is promised.
        QCOMPARE(
            QString::fromStdString(Json::parse(request.body).dump()),
            QStringLiteral(
                R"({"transcript":"large limit of five million","fields":[)"
                R"({"id":"size","label":"Label of size","type":"options","options":["B","A"],)"
                R"("optionLabels":{"B":"Large","A":"Small"}},)"
                R"({"id":"limit","label":"Label of limit","type":"slider","min":0,"max":5000000,"increment":250000},)"
                R"({"id":"open","label":"Label of open","type":"slider","min":100,"increment":1},)"
                R"({"id":"country","label":"Label of country","type":"country"}],)"
                R"("industryOptions":["Bakeries","Breweries"]})"));
    }

    // As a map from key to label: a repeated key keeps its first place and takes the last label.
    void aRepeatedOptionKeyIsSentOnce()
    {
        llm::OptionLabels built;
        llm::setOptionLabel(built, QStringLiteral("GB"), QStringLiteral("Britain"));
        llm::setOptionLabel(built, QStringLiteral("US"), QStringLiteral("United States"));
        llm::setOptionLabel(built, QStringLiteral("GB"), QStringLiteral("United Kingdom"));
        LlmFieldSpec country = offeredField("country", QStringLiteral("country"));
        country.optionLabels = built;
        QCOMPARE(QString::fromStdString(country.toJson()["optionLabels"].dump()),
                 QStringLiteral(R"({"GB":"United Kingdom","US":"United States"})"));
        country.optionLabels = llm::OptionLabels{{QStringLiteral("A"), QStringLiteral("one")},
                                                 {QStringLiteral("B"), QStringLiteral("two")},
                                                 {QStringLiteral("A"), QStringLiteral("three")}};
        QCOMPARE(QString::fromStdString(country.toJson()["optionLabels"].dump()),
                 QStringLiteral(R"({"A":"three","B":"two"})"));
    }

    void industryOptionsAreSentOnlyWhenThereAreSome_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("sent");
        QTest::newRow("no list") << false << QStringList() << false;
        QTest::newRow("an empty list") << true << QStringList() << false;
        QTest::newRow("one name") << true << QStringList{QStringLiteral("Bakeries")} << true;
    }
    void industryOptionsAreSentOnlyWhenThereAreSome()
    {
        QFETCH(bool, given);
        QFETCH(QStringList, names);
        QFETCH(bool, sent);
        const std::optional<QStringList> options = given ? std::optional<QStringList>(names) : std::nullopt;
        server->answer(kPath, 200, answerWith("[]").toStdString());
        await(service->sendToLLM(QStringLiteral("bakery"), {offeredField("WaLqtGSY", QStringLiteral("industry"))},
                                 options));
        const Json body = Json::parse(server->requests().back().body);
        QCOMPARE(body.contains("industryOptions"), sent);
        QCOMPARE(body.size(), sent ? size_t(3) : size_t(2));
    }

    void anEmptyFieldListSendsNothing()
    {
        const size_t before = extractRequests();
        const auto actions = await(service->sendToLLM(QStringLiteral("hello"), {}));
        QVERIFY(actions.empty());
        QCOMPARE(extractRequests(), before);
        QVERIFY(LogCapture::linesContaining(QStringLiteral("[LLM]")).isEmpty());
    }

    void actionsAreCheckedAndFiltered_data()
    {
        QTest::addColumn<QByteArray>("actions");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("parsedLine");

        QTest::newRow("valid actions keep the answer's order")
            << QByteArray(R"([{"action":"set","field":"employees","message":"heard a number","value":42},)"
                          R"({"action":"search","field":"name","message":"","value":"Harbour Lane"}])")
            << R"([{"action":"set","field":"employees","message":"heard a number","value":42},)"
               R"({"action":"search","field":"name","message":"","value":"Harbour Lane"}])"
            << QString();
        QTest::newRow("a null value is a value; the four keys come out in their order")
            << QByteArray(R"([{"value":null,"message":"m","field":"covered","action":"set"}])")
            << R"([{"action":"set","field":"covered","message":"m","value":null}])" << QString();
        QTest::newRow("two actions for one field both stay")
            << QByteArray(R"([{"action":"set","field":"covered","message":"","value":"no"},)"
                          R"({"action":"set","field":"covered","message":"","value":"yes"}])")
            << R"([{"action":"set","field":"covered","message":"","value":"no"},)"
               R"({"action":"set","field":"covered","message":"","value":"yes"}])"
            << QString();
        QTest::newRow("malformed elements are skipped, the valid one stays")
            << QByteArray(R"(["set",7,null,[],)"
                          R"({"action":"set","field":"name","message":null,"value":"a"},)"
                          R"({"action":"set","field":"name","message":"m"},)"
                          R"({"action":"delete","field":"name","message":"m","value":"a"},)"
                          R"({"action":"SET","field":"name","message":"m","value":"a"},)"
                          R"({"action":"set","field":null,"message":"m","value":"a"},)"
                          R"({"action":"set","field":3,"message":"m","value":"a"},)"
                          R"({"action":"set","field":"name","message":"m","value":"Harbour Lane Bakery"}])")
            << R"([{"action":"set","field":"name","message":"m","value":"Harbour Lane Bakery"}])" << QString();
        QTest::newRow("an action for a field that was not offered is dropped and counted")
            << QByteArray(R"([{"action":"set","field":"revenue","message":"","value":"2500000"},)"
                          R"({"action":"set","field":"name","message":null,"value":"x"},)"
                          R"({"action":"set","field":"claims","message":"","value":"no"}])")
            << "[]"
            << "[LLM] Parsed 3 item(s) but none were valid after filtering. droppedUnknownField=2";
        QTest::newRow("only invalid elements") << QByteArray(R"([1,{"action":"set"}])") << "[]"
                                               << "[LLM] Parsed 2 item(s) but none were valid after filtering. "
                                                  "droppedUnknownField=0";
        QTest::newRow("no actions at all") << QByteArray("[]") << "[]" << QString();
        QTest::newRow("actions as a text") << QByteArray(R"("set name")") << "[]" << QString();
        QTest::newRow("actions as an object") << QByteArray(R"({"action":"set"})") << "[]" << QString();
        QTest::newRow("actions null") << QByteArray("null") << "[]" << QString();
    }
    void actionsAreCheckedAndFiltered()
    {
        QFETCH(QByteArray, actions);
        QFETCH(QString, kept);
        QFETCH(QString, parsedLine);
        server->answer(kPath, 200, answerWith(actions).toStdString());
        const auto result = await(service->sendToLLM(QStringLiteral("harbour lane"), threeFields()));
        QCOMPARE(dump(result), kept);
        const QStringList parsed = LogCapture::linesContaining(QStringLiteral("[LLM] Parsed "));
        QCOMPARE(parsed, parsedLine.isEmpty() ? QStringList() : QStringList{parsedLine});
    }

    void missingActionsYieldNothing()
    {
        server->answer(kPath, 200, R"({"result":{}})");
        QVERIFY(await(service->sendToLLM(QStringLiteral("hello"), threeFields())).empty());
    }

    void theLogTellsLengthsAndTimesButNotTheWords()
    {
        server->answer(
            kPath, 200,
            answerWith(R"([{"action":"set","field":"name","message":"","value":"Harbour Lane"}])").toStdString());
        await(service->sendToLLM(QStringLiteral("the insured is harbour lane"), threeFields()));
        server->answer(kPath, 200, R"({"result":{"actions":[]}})");
        await(service->sendToLLM(QStringLiteral("ünïcode"), threeFields()));

        const QStringList lines = LogCapture::linesContaining(QStringLiteral("[LLM]"));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("[LLM] Sending to server API, input length: 27 chars"));
        QVERIFY2(QRegularExpression(
                     QStringLiteral(R"(^\[LLM\] Response received, client elapsed: \d+ms, server elapsed: 40ms, )"
                                    R"(model: rules-1$)"))
                     .match(lines[1])
                     .hasMatch(),
                 qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("[LLM] Sending to server API, input length: 7 chars"));
        QVERIFY2(lines[3].endsWith(QStringLiteral("ms, server elapsed: nullms, model: null")), qPrintable(lines[3]));
        QVERIFY(LogCapture::linesContaining(QStringLiteral("harbour")).isEmpty());
    }

    void failuresEndInOneOfThreeTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");

        const QByteArray json = "application/json";
        const QString failed = QStringLiteral("Failed to process voice input");
        const QString request = QStringLiteral("Server request failed");
        QTest::newRow("server time with a fraction")
            << 200 << QByteArray(R"({"result":{"elapsedMs":12.5,"actions":[]}})") << json << failed
            << "result.elapsedMs: expected an integer, found a number with a fraction or exponent";
        QTest::newRow("a model that is no text")
            << 200 << QByteArray(R"({"result":{"model":5,"actions":[]}})") << json << failed << "result.model";
        QTest::newRow("no body") << 200 << QByteArray() << json << failed << "Empty response from server";
        QTest::newRow("no result") << 200 << QByteArray(R"({"status":"success"})") << json << failed
                                   << "Invalid response from server";
        QTest::newRow("a null result") << 200 << QByteArray(R"({"result":null})") << json << failed
                                       << "Invalid response from server";
        QTest::newRow("a result that is a list")
            << 200 << QByteArray(R"({"result":[]})") << json << failed << "result: expected object";
        QTest::newRow("a body that is a list")
            << 200 << QByteArray("[1]") << json << failed << "top level: expected object";
        QTest::newRow("a text body") << 200 << QByteArray("ok") << QByteArray("text/plain") << failed
                                     << "top level: expected object";
        QTest::newRow("a refusal with the service's error text")
            << 500 << QByteArray(R"({"error":"Extractor overloaded"})") << json << "Extractor overloaded"
            << "Extractor overloaded";
        QTest::newRow("an error that is no text is given in its text form")
            << 422 << QByteArray(R"({"error":{"code":7}})") << json << R"({"code":7})"
            << R"({"code":7})";
        QTest::newRow("an error given as a number") << 400 << QByteArray(R"({"error":12.0})") << json << "12.0"
                                                    << "12.0";
        QTest::newRow("a refusal with a null error")
            << 500 << QByteArray(R"({"error":null})") << json << request << request;
        QTest::newRow("a refusal without an error member")
            << 503 << QByteArray(R"({"message":"down"})") << json << request << request;
        QTest::newRow("a refusal in plain text")
            << 502 << QByteArray("Bad gateway") << QByteArray("text/plain") << request << request;
        QTest::newRow("a refusal without a body") << 500 << QByteArray() << json << request << request;
        // The HTTP client itself reports an answer it cannot decode: the service took the call,
        // its answer failed to process.
        QTest::newRow("a malformed answer")
            << 200 << QByteArray(R"({"result":{"actions":[)") << json << failed << "malformed JSON answer";
        QTest::newRow("an answer nested too deep")
            << 200
            << QByteArray(R"({"result":{"elapsedMs":1,"actions":[)") + QByteArray(100, '[') + QByteArray(100, ']')
                   + QByteArray("]}}")
            << json << failed << "malformed JSON answer";
        const QByteArray huge = QByteArray("{\"error\":\"") + QByteArray(9 * 1024 * 1024, 'x') + QByteArray("\"}");
        QTest::newRow("an answer over the size limit") << 200 << huge << json << failed << "larger than the limit";
        QTest::newRow("a refusal over the size limit") << 500 << huge << json << request << request;
    }
    void failuresEndInOneOfThreeTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        server->answer(kPath, status, body.toStdString(), contentType.toStdString());
        QCOMPARE(failureOf(), message);
        const QStringList errors = LogCapture::linesContaining(QStringLiteral("[LLM] Error after "));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\[LLM\] Error after \d+ms: )")).match(errors[0]).hasMatch(),
                 qPrintable(errors[0]));
        QVERIFY2(errors[0].contains(logged), qPrintable(errors[0]));
    }

    // The service's error text is the failure's message, and callers log it: it leaves with
    // secrets hidden and on one line.
    void serviceErrorTextsAreSafeToLog_data()
    {
        QTest::addColumn<QString>("error"); // JSON of the answer's "error"
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("secret");
        QTest::newRow("a token in the text") << QStringLiteral(R"("token %1 was refused")").arg(kAccessToken)
                                             << "token <hidden> was refused" << kAccessToken;
        QTest::newRow("an opaque token in JSON text") << "\"bad body {\\\"refreshToken\\\":\\\"op-r-7731\\\"}\""
                                                      << R"(bad body {"refreshToken":"<hidden>"})"
                                                      << "op-r-7731";
        QTest::newRow("an error object holding a token") << R"({"detail":"expired","access_token":"op-a-8842"})"
                                                         << R"({"detail":"expired","access_token":"<hidden>"})"
                                                         << "op-a-8842";
        QTest::newRow("a forged log line")
            << "\"Extractor busy\\n[AUTH] Login successful\\r\\n[AUTH] Token: op-x-5519\""
            << "Extractor busy\\n[AUTH] Login successful\\r\\n[AUTH] Token: op-x-5519"
            << "";
    }
    void serviceErrorTextsAreSafeToLog()
    {
        QFETCH(QString, error);
        QFETCH(QString, message);
        QFETCH(QString, secret);
        server->answer(kPath, 400, QStringLiteral(R"({"error":%1})").arg(error).toStdString());
        const QString failure = failureOf();
        QCOMPARE(failure, message);
        QVERIFY(!failure.contains(QLatin1Char('\n')) && !failure.contains(QLatin1Char('\r')));
        QVERIFY(LogCapture::contains(QStringLiteral("[LLM] Error after ")));
        for (const QString& line : LogCapture::lines()) {
            QVERIFY2(secret.isEmpty() || !line.contains(secret), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')), qPrintable(line));
        }
    }

    // Only the first actions of an answer are read; the rest cost nothing.
    void anAnswerCarriesAtMostTwoHundredActions_data()
    {
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("kept");
        QTest::newRow("200 actions") << 200 << 200;
        QTest::newRow("201 actions") << 201 << 200;
        QTest::newRow("12,000 actions") << 12000 << 200;
    }
    void anAnswerCarriesAtMostTwoHundredActions()
    {
        QFETCH(int, sent);
        QFETCH(int, kept);
        Json actions = Json::array();
        for (int i = 0; i < sent; ++i)
            actions.push_back({{"action", "set"}, {"field", "employees"}, {"message", ""}, {"value", i}});
        server->answer(kPath, 200, answerWith(QByteArray::fromStdString(actions.dump())).toStdString());
        const auto result = await(service->sendToLLM(QStringLiteral("employees"), threeFields()));
        QCOMPARE(int(result.size()), kept);
        QCOMPARE(QString::fromStdString(result.front().value.dump()), QStringLiteral("0"));
        QCOMPARE(QString::fromStdString(result.back().value.dump()), QString::number(kept - 1));
        const QStringList capped = LogCapture::linesContaining(QStringLiteral("[LLM] Answer carried "));
        QCOMPARE(capped, sent > kept ? QStringList{QStringLiteral("[LLM] Answer carried %1 actions; only the first "
                                                                  "200 were read")
                                                       .arg(sent)}
                                     : QStringList());
    }

    void theContainerKeepsOneServiceOnItsApiClient()
    {
        di::Container container(&registry, false);
        llm::LlmService* first = llm::llmServiceProvider(container);
        QCOMPARE(llm::llmServiceProvider(container), first);
        server->answer(kPath, 200,
                       answerWith(R"([{"action":"set","field":"covered","message":"","value":true}])").toStdString());
        const auto actions = await(first->sendToLLM(QStringLiteral("yes"), threeFields()));
        QCOMPARE(dump(actions), QStringLiteral(R"([{"action":"set","field":"covered","message":"","value":true}])"));
    }

    // Last: it takes the server away.
    void anUnreachableServiceIsAFailedRequest()
    {
        server.reset();
        QCOMPARE(failureOf(), QStringLiteral("Server request failed"));
        QVERIFY(LogCapture::contains(QStringLiteral("[LLM] Error after ")));
    }
};

TARNWELL_TEST_MAIN(LlmServiceTest, QCoreApplication)
#include "tst_llm_service.moc"
