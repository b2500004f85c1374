// The form repository against the running sandbox: caching, null results, demo data in mixed
// encodings, submission, and every sandbox questionnaire through the validator.

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/di/container.h"
#include "features/forms/data/form_providers.h"
#include "features/forms/data/form_repository.h"
#include "features/forms/logic/form_validator.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;
using forms::FormRepository;
using forms::Json;

namespace {
// A 200 answer whose envelope reads as a success but whose result is JSON null, so the
// repository's null handling runs instead of its HTTP error handling. The path must be the full
// one with /api/v1; an empty path works only where the caller fills it in later, as
// demoDataNeverFails() does.
QJsonObject nullResult(const QString& path)
{
    return {{"mode", "status"},
            {"path", path},
            {"status", 200},
            {"body", R"({"status":"ok","result":null})"},
            {"contentType", "application/json"}};
}

// Keeps the validator's order, so comparing the joined ids checks the order of the errors as well
// as which ones there are.
QStringList errorIds(const std::vector<forms::ValidationError>& errors)
{
    QStringList out;
    for (const auto& e : errors)
        out << QString::fromStdString(e.questionId);
    return out;
}
} // namespace

// One sandbox process, one login and one repository serve the whole class, while init() resets
// only the sandbox and the log. What the repository has cached therefore outlives a test, and Qt
// Test runs the slots in the order they are declared. The caching tests rely on that:
// secondDefinitionLoadSendsNothing() must see the first load of "cyber", and
// nullCurrencyListIsAskedAgainThenKept() the first load of the currencies, so both stand before
// everyQuestionnaireValidates(), which loads the same data.
class FormRepositoryTest : public QObject {
    Q_OBJECT

    SandboxProcess sandbox;
    // Declared before the container, which is given its address: members are destroyed in reverse
    // order, so the registry outlives the container.
    platform::ChannelRegistry registry;
    std::unique_ptr<di::Container> container;
    // A raw pointer from the container's provider. This class never deletes it, and it must not be
    // used once cleanupTestCase() has reset the container.
    FormRepository* repo = nullptr;

    // Adds the /api/v1 prefix itself, so callers pass "/form/currencies", while the faults given
    // to addFault() need the full path.
    int requests(const QString& path) { return sandbox.count(QStringLiteral("/api/v1") + path); }

private Q_SLOTS:
    // The steps build on each other: the log capture goes in first so that it covers startup and
    // login, the sandbox must run before anything is pointed at it, and the secure store is
    // registered and then wiped before the container is built on that registry, so the login
    // starts from an empty store. If a check fails here, Qt Test runs none of the tests, so no
    // test meets a null repo.
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY2(sandbox.start(), qPrintable(sandbox.error()));
        useSandbox(sandbox);
        registerRealSecureStore(registry);
        wipeSecureStore(registry);
        container = std::make_unique<di::Container>(&registry, false);
        QVERIFY(
            await(container->authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)));
        repo = forms::formRepositoryProvider(*container);
    }

    // Runs before each test and, for tests with a _data function, before each row. The log is
    // cleared last, so log checks see only lines written since that point. The repository is not
    // rebuilt here and keeps its caches.
    void init()
    {
        QVERIFY(sandbox.reset());
        LogCapture::clear();
    }

    // The leak scan comes before the container goes and puts each finding on its own line of the
    // failure message. When the check fails, QVERIFY2 returns early and the container is destroyed
    // together with the test object instead.
    void cleanupTestCase()
    {
        const QStringList leaks = leakedSecrets(sandbox);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
        container.reset();
    }

    // Equal addresses show that the later calls hand out the very same definition object, not an
    // equal copy parsed again. The request count of 1 shows that they stayed off the network too.
    void secondDefinitionLoadSendsNothing()
    {
        const auto first = await(repo->getFormDefinition(QStringLiteral("cyber")));
        const auto second = await(repo->getFormDefinition(QStringLiteral("cyber")));
        const auto third = await(repo->getFormDefinition(QStringLiteral("cyber")));
        QCOMPARE(first.get(), second.get());
        QCOMPARE(first.get(), third.get());
        QCOMPARE(requests(QStringLiteral("/form/def/cyber")), 1);
        QVERIFY(LogCapture::contains(QStringLiteral("[FORMS] Returning cached form definition for cyber")));
    }

    // No fault is set up here: the sandbox itself answers "marine" with a null result. The count
    // goes from 1 to 2 over the two attempts, which proves that the failure was not cached and
    // that a later call can still succeed.
    void nullDefinitionFailsAndIsAskedAgain()
    {
        for (int attempt = 1; attempt <= 2; ++attempt) {
            try {
                await(repo->getFormDefinition(QStringLiteral("marine")));
                QFAIL("expected a failure");
            } catch (const std::exception& e) {
                QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("No form definition found for marine"));
            }
            QCOMPARE(requests(QStringLiteral("/form/def/marine")), attempt);
        }
        QVERIFY(LogCapture::contains(QStringLiteral("[FORMS] No form definition found - result is null")));
    }

    // Three calls make two requests: the first gets the null and returns an empty list without
    // keeping it, the second loads the real list, and the third is served from the cache. If the
    // empty list were kept, the second call would come back empty and the count would stop at 1.
    void nullCurrencyListIsAskedAgainThenKept()
    {
        QVERIFY(sandbox.addFault(nullResult(QStringLiteral("/api/v1/form/currencies"))));
        QVERIFY(await(repo->getCurrencies()).empty());
        const auto loaded = await(repo->getCurrencies());
        QVERIFY(loaded.size() >= 9);
        QCOMPARE(await(repo->getCurrencies()).size(), loaded.size());
        QCOMPARE(requests(QStringLiteral("/form/currencies")), 2);
    }

    // The first element is well formed and the second has the number 7 as its code, so the error
    // path uses the zero-based index 1. One bad element fails the whole list here, unlike demo
    // data, where bad items are skipped. The next test loads the full list through the same
    // repository, so a failed load must leave nothing behind.
    void aBadListElementNamesItsPlace()
    {
        QVERIFY(sandbox.addFault({{"mode", "status"},
                                  {"path", "/api/v1/form/countries"},
                                  {"status", 200},
                                  {"body", R"({"result":[{"code":"FR","name":"France"},{"code":7}]})"},
                                  {"contentType", "application/json"}}));
        try {
            await(repo->getCountries());
            QFAIL("a country code that is a number should not parse");
        } catch (const json::ParseError& e) {
            QCOMPARE(QString::fromStdString(e.path()), QStringLiteral("result[1].code"));
        }
    }

    void countriesInBothShapes()
    {
        const auto countries = await(repo->getCountries());
        QVERIFY(countries.size() > 240);
        auto find = [&](const QString& code) {
            return std::find_if(countries.begin(), countries.end(), [&](const auto& c) { return c.code == code; });
        };
        // The sandbox alternates the two shapes, so neighbours come in different ones.
        for (const auto& [code, currency] : {std::pair{"AF", "AFN"}, {"AL", "ALL"}, {"MX", "MXN"}, {"DE", "EUR"}}) {
            const auto it = find(QString::fromLatin1(code));
            // Must come before the iterator is used: for a missing code find() gives end(), and
            // QVERIFY2 leaves the test before the next line could dereference it.
            QVERIFY2(it != countries.end(), code);
            // A currency lost in one of the shapes turns into an empty string, so it shows up as a
            // plain mismatch, such as "" against "AFN".
            QCOMPARE(it->currency.value_or(QString()), QString::fromLatin1(currency));
        }
    }

    // Comparing whole lists catches extra or missing products as well as a changed order. "cyber,
    // pi, do" is not alphabetical, so sorting anywhere on the way would fail this test.
    void productsInServiceOrder()
    {
        const auto products = await(repo->getAvailableProducts());
        QStringList codes;
        for (const auto& p : products)
            codes << p.code;
        QCOMPARE(codes, (QStringList{"cyber", "pi", "do"}));
    }

    // The sandbox's list for "cyber" holds two usable sets, one item that fails to parse and one
    // bare number. Each bad item is skipped with one log line of its own, and the logged total of
    // 2 counts only what was kept.
    void demoDataInMixedEncodings()
    {
        const auto sets = await(repo->getDemoData(QStringLiteral("cyber")));
        QCOMPARE(sets.size(), std::size_t(2));
        QCOMPARE(LogCapture::linesContaining(QStringLiteral("[FORMS] Failed to parse demo data item: ")).size(), 1);
        QCOMPARE(LogCapture::linesContaining(QStringLiteral("[FORMS] Unexpected demo data item type: number")).size(),
                 1);
        QVERIFY(LogCapture::contains(QStringLiteral("[FORMS] Loaded 2 demo data sets")));
        // The pick is random, so only its presence can be checked. An empty list gives no value at
        // all rather than an empty set of answers.
        QVERIFY(FormRepository::getRandomDemoData(sets).has_value());
        QVERIFY(!FormRepository::getRandomDemoData({}).has_value());
    }

    // Rows leave out the path, which the test fills in. The expected lines that end in a colon are
    // only the start of the log line, since the error text follows it. The last row is valid JSON
    // with an object where a list belongs, and it is logged like a failed fetch, while a null
    // result has a message of its own.
    void demoDataNeverFails_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("line");
        QTest::newRow("service error") << QJsonObject{{"mode", "status"}, {"status", 500}, {"body", "down"}}
                                       << "[FORMS] Demo data fetch failed: ";
        QTest::newRow("null result") << nullResult(QString()) << "[FORMS] No demo data available (result is null)";
        QTest::newRow("result of another type") << QJsonObject{{"mode", "status"},
                                                               {"status", 200},
                                                               {"body", R"({"result":{"a":1}})"},
                                                               {"contentType", "application/json"}}
                                                << "[FORMS] Demo data fetch failed: ";
    }
    // The rule for demo data is that a failure turns into an empty list and a log line, never an
    // exception. Because await() is not wrapped in a try, an exception that got through would fail
    // the row.
    void demoDataNeverFails()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, line);
        // Set here for all rows at once; it also replaces the empty path that the null row passes
        // to nullResult().
        fault[QStringLiteral("path")] = QStringLiteral("/api/v1/demodata/pi/en");
        QVERIFY(sandbox.addFault(fault));
        QVERIFY(await(repo->getDemoData(QStringLiteral("pi"))).empty());
        QVERIFY2(LogCapture::contains(line), qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
    }

    // Comparing the dumped text pins the order of the keys and shows that a new quote has no "id"
    // key at all. For an edit "id" must come first: a JSON type that sorts its keys would put
    // "answers" before it, so this also relies on Json keeping insertion order.
    void submitBodyOrder()
    {
        Json answers = Json::object();
        answers["company_name"] = "Harbour Freight Ltd";
        const Json created = FormRepository::submitBody(answers, std::nullopt, {101, 102});
        QCOMPARE(
            QString::fromStdString(created.dump()),
            QStringLiteral(
                R"({"answers":{"company_name":"Harbour Freight Ltd"},"completedForms":[101,102],"sandboxStage":0})"));
        const Json edited = FormRepository::submitBody(answers, QStringLiteral("Q-000007"), {101});
        QCOMPARE(QString::fromStdString(edited.begin().key()), QStringLiteral("id"));
    }

    // Sending {} in their place would overwrite a stored quote's answers with nothing.
    void answersThatAreNoObjectAreNotSubmitted_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QString>("type");
        QTest::newRow("a list") << QByteArray(R"([{"revenue": 5}])") << "array";
        // This parses to a JSON string whose content merely looks like an object. It must be
        // refused as a string, not parsed a second time.
        QTest::newRow("a text holding an object") << QByteArray(R"("{}")") << "string";
        QTest::newRow("nothing") << QByteArray("null") << "null";
        QTest::newRow("a number") << QByteArray("5") << "number";
    }
    // Checks the rule twice, in submitBody() directly and through submitQuote(), which must pass
    // the same exception on to whoever awaits it. The quote id makes this an edit, the case where
    // stored answers are at stake.
    void answersThatAreNoObjectAreNotSubmitted()
    {
        QFETCH(QByteArray, answers);
        QFETCH(QString, type);
        const Json value = Json::parse(answers.toStdString());
        const QString expected = QStringLiteral("The answers to submit must be a JSON object, but are ") + type;
        try {
            FormRepository::submitBody(value, QStringLiteral("Q-000007"), {101});
            QFAIL("built a body");
        } catch (const std::invalid_argument& e) {
            QCOMPARE(QString::fromUtf8(e.what()), expected);
        }
        try {
            await(repo->submitQuote(QStringLiteral("pi"), value, QStringLiteral("Q-000007"), {101}));
            QFAIL("submitted");
        } catch (const std::invalid_argument& e) {
            QCOMPARE(QString::fromUtf8(e.what()), expected);
        }
        // Zero requests shows that the refusal comes before anything is sent, not as an answer
        // from the service.
        QCOMPARE(requests(QStringLiteral("/quote/pi")), 0);
    }

    // Codes come from the service: encoded, a "/", "?" or "#" stays inside the one path segment.
    void productCodesStayOnePathSegment()
    {
        // Left unencoded, the "/" would start a new segment, the "?" a query and the "#" a
        // fragment, so the definition request would ask for /form/def/cy/ber. The faults and
        // counts below use the plain code, so they match only if the whole code arrives as one
        // encoded segment.
        const QString code = QStringLiteral("cy/ber?x#y");
        const auto answer = [](const QString& path, const char* body) {
            return QJsonObject{{"mode", "status"},
                               {"path", QStringLiteral("/api/v1") + path},
                               {"status", 200},
                               {"body", body},
                               {"contentType", "application/json"}};
        };
        QVERIFY(sandbox.addFault(answer("/form/def/" + code, "{\"result\":{\"product\":{\"code\":\"cy/ber?x#y\"}}}")));
        QVERIFY(sandbox.addFault(answer("/demodata/" + code + "/en", R"({"result":[{"revenue":5}]})")));
        QVERIFY(sandbox.addFault(answer("/quote/" + code, R"({"result":{"id":"Q-77"}})")));

        QCOMPARE(await(repo->getFormDefinition(code))->product.code, code);
        QCOMPARE(await(repo->getDemoData(code)).size(), std::size_t(1));
        // An empty object is still an object, so it passes the check that refuses lists, texts and
        // null. Without a quote id this creates a quote.
        const Json created = await(repo->submitQuote(code, Json::object(), std::nullopt, {}));
        QCOMPARE(QString::fromStdString(created.value("id", std::string())), QStringLiteral("Q-77"));
        QCOMPARE(requests("/form/def/" + code), 1);
        QCOMPARE(requests("/demodata/" + code + "/en"), 1);
        QCOMPARE(requests("/quote/" + code), 1);
    }

    // The decoder stops at 64 levels, so an answer nested far deeper is a clear failed request.
    void aDefinitionNestedTooDeepFailsCleanly()
    {
        // The brackets balance and the body is well-formed JSON, so depth alone can make it fail.
        // At this depth a decoder that recursed without a limit could run out of stack and end the
        // whole test process.
        const std::size_t levels = 100000;
        const std::string body = R"({"result":{"required":{"section":{"questions":[{"children":)"
                                 + std::string(levels, '[') + std::string(levels, ']') + "}]}}}}";
        QVERIFY(sandbox.addFault({{"mode", "status"},
                                  {"path", "/api/v1/form/def/deep"},
                                  {"status", 200},
                                  {"body", QString::fromStdString(body)},
                                  {"contentType", "application/json"}}));
        try {
            await(repo->getFormDefinition(QStringLiteral("deep")));
            QFAIL("a definition nested 100,000 levels deep loaded");
        } catch (const api::RequestError& e) {
            QCOMPARE(e.message().value_or(QString()), QStringLiteral("The service sent a malformed JSON answer"));
        }
        // A malformed answer is not retried: the failure comes after a single request.
        QCOMPARE(requests(QStringLiteral("/form/def/deep")), 1);
    }

    // The first submit has no id and must be given one; the second sends that id back and must get
    // the same one, which tells an edit from a second new quote. The first demo set serves as the
    // answers, hence the check that there is one.
    void submitNewThenEdit()
    {
        const auto definition = await(repo->getFormDefinition(QStringLiteral("pi")));
        const auto sets = await(repo->getDemoData(QStringLiteral("pi")));
        QVERIFY(!sets.empty());
        const Json created =
            await(repo->submitQuote(QStringLiteral("pi"), sets[0], std::nullopt, definition->underwriterIDs));
        QVERIFY(created.contains("id"));
        const QString id = QString::fromStdString(created["id"].get<std::string>());
        const Json edited = await(repo->submitQuote(QStringLiteral("pi"), sets[0], id, definition->underwriterIDs));
        QCOMPARE(QString::fromStdString(edited["id"].get<std::string>()), id);
    }

    // Each list holds the ids in the order the validator reports them, with limit1 last because
    // the limit is checked after the questions. A mandatory question added to, removed from or
    // moved within a sandbox questionnaire needs the same change here.
    void everyQuestionnaireValidates_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("emptyErrors"); // what an empty form must list, in order
        QTest::newRow("cyber") << "cyber"
                               << "company_name,registered_address,domicile,financial_currency,industry,sector,"
                                  "subsector,established,revenue,employees,records_held,data_sensitivity,mfa,"
                                  "security_controls,backup_frequency,offline_backups,patch_days,prior_incidents,"
                                  "retention,inception_date,declaration,bi_tolerance,bi_cloud,bi_online_share,"
                                  "media_content,limit1";
        QTest::newRow("pi") << "pi"
                            << "firm_name,firm_address,firm_country,governing_law,profession,specialism,industry,"
                               "established,fee_income,fee_projection,largest_client_share,staff,qualified_share,"
                               "us_work,engagement_letters,liability_caps,subcontracted,review_process,prior_claims,"
                               "circumstances,current_cover,declaration,fixed_price,cap_multiple,limit1";
        QTest::newRow("do") << "do"
                            << "company_name,head_office,domicile,ownership,ownership_detail,industry,"
                               "financial_currency,total_assets,revenue,net_income,going_concern,employees,"
                               "board_size,subsidiaries,mergers,securities_offering,covenant_breach,litigation,"
                               "employment_practices,inception_date,retention,declaration,credit_rating,"
                               "debt_maturity,regulator_inquiry,limit1";
    }
    void everyQuestionnaireValidates()
    {
        QFETCH(QString, product);
        QFETCH(QString, emptyErrors);
        const auto definition = await(repo->getFormDefinition(product));
        // Checked first because the next line dereferences the section.
        QVERIFY(definition->section);
        QVERIFY(definition->section->questions.size() >= 20);
        QVERIFY(!definition->underwriterForms.empty());
        // Rules that compare amounts in US dollars need the exchange rates, so the evaluator gets
        // the service's own currency list.
        const auto currencies = await(repo->getCurrencies());
        const forms::FormValidator validator(*definition, forms::VisibilityEvaluator(currencies));

        // Demo sets are complete answers, so each must pass without a single error; if one does
        // not, the message lists the ids of the questions it left open.
        for (const auto& set : await(repo->getDemoData(product)))
            QVERIFY2(validator.validate(set).empty(), qPrintable(errorIds(validator.validate(set)).join(u',')));

        // An empty form lists its shown mandatory questions and the first limit, nothing else.
        QCOMPARE(errorIds(validator.validate(Json::object())).join(u','), emptyErrors);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in this .cpp;
// without it the class's meta-object code is missing at link time.
TARNWELL_TEST_MAIN(FormRepositoryTest, QCoreApplication)
#include "tst_form_repository.moc"
