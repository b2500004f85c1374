// The industry and company lookup controls: how their answers are read, and their state against
// the running sandbox with its answers injected: debounce, minimum lengths, lookup by code,
// sanctions decisions, failures and answers that arrive after a newer search.

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/di/container.h"
#include "core/json/json_decode.h"
#include "features/forms/presentation/company_field.h"
#include "features/forms/presentation/industry_field.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <functional>

using namespace tarnwell;
using namespace tarnwell::testing;
using features::CompanyFieldState;
using features::IndustryFieldState;
using forms::CompanyResult;
using forms::IndustryResult;
using Json = nlohmann::ordered_json;

namespace {
// The same two constants name the endpoint in the injected faults and in the request counts, so
// both must equal the path the client really calls.
const QString naicPath = QStringLiteral("/api/v1/naic/search");
const QString sanctionsPath = QStringLiteral("/api/v1/sanctions/search");

// Builds one fault for sandbox.addFault(): a fixed status and body, sent after delayMs. Tests that
// queue several rely on them being used one per request in the order added, so the order of the
// addFault() calls is part of each scenario.
QJsonObject answer(const QString& path, const QString& body, int status = 200, int delayMs = 0)
{
    return {{"mode", "status"}, {"path", path},       {"status", status},
            {"body", body},     {"delayMs", delayMs}, {"contentType", "application/json"}};
}

// The argument is spliced in as raw JSON list elements, commas included. That lets a row inject an
// element of the wrong type, and an empty string yields an empty list.
QString industryBody(const QString& industries)
{
    return QStringLiteral(R"({"status":"ok","result":{"industries":[%1]}})").arg(industries);
}

// Both lists are raw JSON elements, as in industryBody(), and an empty argument gives an empty
// list. The two-argument arg() fills both places in one pass, so a percent sign and digit inside
// the matches would not be replaced.
QString sanctionsBody(const QString& matches, const QString& entities = QString())
{
    return QStringLiteral(R"({"result":{"Matches":[%1],"Entities":[%2]}})").arg(matches, entities);
}

// What the client asked for and how many answers came back, seen from inside the client.
class Recorder : public api::Interceptor {
public:
    // Holds the query of every request passing through the client, whatever its path, in sending
    // order. Tests wait on its size to know that a request is really out before they type again.
    QList<QUrlQuery> queries;
    // Lets a test wait for an answer that the field is expected to ignore, which by design leaves
    // no trace in the field's own state.
    int answers = 0;
    // The co_return makes this a coroutine that finishes at once, so recording does not hold the
    // request back.
    QCoro::Task<> onRequest(api::RequestOptions& options) override
    {
        queries << QUrlQuery(options.uri());
        co_return;
    }
    void onResponse(const api::Response&) override { ++answers; }
};

// Flattens the results to one comparable string, such as "12|A;-3|B", so a single comparison
// covers count, order, codes and names. No results give an empty string.
QString described(const std::vector<IndustryResult>& results)
{
    QStringList out;
    for (const auto& r : results)
        out << QString::number(r.code) + QLatin1Char('|') + r.name;
    return out.join(QLatin1Char(';'));
}

QString described(const std::vector<CompanyResult>& results)
{
    QStringList out;
    for (const auto& r : results)
        out << r.name + QLatin1Char('|') + (r.address ? *r.address : QStringLiteral("<none>"));
    return out.join(QLatin1Char(';'));
}

// Runs the callable and returns the exception's message, or an empty string when nothing was
// thrown. Callers assign their result inside the callable, so after a failure that variable keeps
// its earlier value.
template<typename F> QString failureOf(F&& parse)
{
    try {
        parse();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Reduces result maps to their names in order. A map without a name still contributes an invalid
// entry, so the length of the list is checked too.
QVariantList names(const QVariantList& results)
{
    QVariantList out;
    for (const auto& r : results)
        out << r.toMap().value(QStringLiteral("name"));
    return out;
}
} // namespace

// Qt Test runs the private slots, calling init() before each one and again for each row that a
// matching _data slot supplies. The login, container and sandbox process are shared by all tests,
// while each field state is built inside its own test. The parser tests use neither the network
// nor a state. The others drive a state through edit(), setName() or setCode() and then observe
// signals, the recorder, the sandbox's counts and the captured log.
class LookupFieldsTest : public QObject {
    Q_OBJECT

    SandboxProcess sandbox;
    // Declared before the container, which is given its address. Members are destroyed in reverse
    // order, so the registry outlives the container even if cleanupTestCase() did not run.
    platform::ChannelRegistry registry;
    std::unique_ptr<di::Container> container;
    // Shared with the client's interceptor list, while this handle lets the tests read and clear
    // the same object.
    std::shared_ptr<Recorder> recorder;

    // Counts what arrived at the sandbox, whereas recorder->queries counts what left the client.
    // Tests that expect exactly one search compare both.
    int requests(const QString& path) { return sandbox.count(path); }

    // Builds a state in the order the QML engine uses: classBegin(), then the initial property
    // values, then componentComplete(). The inputs callback runs in between, so a test can set
    // properties as a form would and attach a signal spy before completion starts any work.
    template<typename State> std::unique_ptr<State> created(std::function<void(State&)> inputs = {})
    {
        auto state = std::make_unique<State>();
        state->setApiClient(container->apiClientProvider());
        state->classBegin();
        // The default argument is an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (inputs) inputs(*state);
        state->componentComplete();
        return state;
    }

private Q_SLOTS:
    // The order matters: log capture starts first so that it covers everything after it, and the
    // secure store is wiped before the container exists so that login starts without stored data
    // from an earlier run. If a check fails here, Qt Test does not run the test functions.
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY2(sandbox.start(), qPrintable(sandbox.error()));
        useSandbox(sandbox);
        registerRealSecureStore(registry);
        wipeSecureStore(registry);
        container = std::make_unique<di::Container>(&registry, false);
        // The login must finish before any lookup, as the tests share this one signed-in client.
        QVERIFY(
            await(container->authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)));
        recorder = std::make_shared<Recorder>();
        // Added after login, so the login request is not among the recorded queries.
        container->apiClientProvider()->dio()->addInterceptor(recorder);
    }

    // Tests read queries[0] and compare absolute request and answer counts, so whatever an earlier
    // test or row left behind would shift them. Clearing the log matters equally for the tests
    // that expect a line to be absent.
    void init()
    {
        QVERIFY(sandbox.reset());
        recorder->queries.clear();
        recorder->answers = 0;
        LogCapture::clear();
    }

    // The container goes first, so that anything written while it is torn down is covered by the
    // leak check as well. A failure lists each leak on its own line.
    void cleanupTestCase()
    {
        container.reset();
        const QStringList leaks = leakedSecrets(sandbox);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    // Rows pair a whole response body with either the flattened results or the place of the
    // failure. Together they fix which oddities are tolerated and which reject the complete
    // answer.
    void industryAnswers_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected"); // "code|name;..." or, after "error:", part of the failure
        QTest::newRow("integer id and name")
            << industryBody(R"({"id":541511,"name":"Software","score":0.9})") << "541511|Software";
        // The code arrives as text and must come out as the number 445291. With no name present,
        // the industry text takes its place.
        QTest::newRow("six-digit text code and industry only")
            << industryBody(R"({"code":"445291","industry":"Baked Goods Stores"})") << "445291|Baked Goods Stores";
        QTest::newRow("id wins over code, name over industry")
            << industryBody(R"({"id":1,"code":2,"name":"A","industry":"B"})") << "1|A";
        // Truncation and flooring differ only below zero: -3.7 must become -3, where flooring
        // would give -4.
        QTest::newRow("fractions truncate toward zero")
            << industryBody(R"({"id":12.9,"name":"A"},{"id":-3.7,"name":"B"})") << "12|A;-3|B";
        QTest::newRow("code text with blanks") << industryBody(R"({"code":" 42 ","name":"A"})") << "42|A";
        // An unreadable code does not drop its match or fail the answer. The name is kept and the
        // code becomes 0.
        QTest::newRow("unparseable, null and missing codes are 0")
            << industryBody(R"({"code":"abc","name":"A"},{"id":null,"name":"B"},{"name":"C"})") << "0|A;0|B;0|C";
        QTest::newRow("no name at all") << industryBody(R"({"id":5})") << "5|";
        // The score does not appear in the flattened form, so this row checks that numeric text
        // with a leading blank is accepted without failing the parse.
        QTest::newRow("score as numeric text") << industryBody(R"({"id":5,"name":"A","score":" 0.75"})") << "5|A";
        QTest::newRow("matches keep their order")
            << industryBody(R"({"id":3,"name":"C"},{"id":1,"name":"A"},{"id":2,"name":"B"})") << "3|C;1|A;2|B";
        // A missing list, a null result and a missing result all mean no matches, not an error.
        QTest::newRow("no industries") << R"({"result":{}})"
                                       << "";
        QTest::newRow("null result") << R"({"result":null})"
                                     << "";
        QTest::newRow("no result") << R"({"status":"ok"})"
                                   << "";
        // Scores are stricter than codes: text that is no number yields 0 for a code but rejects
        // the answer for a score.
        QTest::newRow("score text that is no number")
            << industryBody(R"({"id":5,"name":"A","score":"high"})") << "error:result.industries[0].score";
        QTest::newRow("score of another type")
            << industryBody(R"({"id":5,"name":"A","score":true})") << "error:result.industries[0].score";
        // The first match is valid, so the expected index 1 shows that the message points at the
        // offending element, and one bad match fails the whole list.
        QTest::newRow("name that is not text")
            << industryBody(R"({"id":1,"name":"A"},{"id":5,"name":7})") << "error:result.industries[1].name";
        // The name would win anyway, yet the industry beside it must still have the right type.
        QTest::newRow("industry that is not text beside a name")
            << industryBody(R"({"id":5,"name":"A","industry":["x"]})") << "error:result.industries[0].industry";
        QTest::newRow("match that is no object")
            << industryBody(R"({"id":1,"name":"A"},"B")") << "error:result.industries[1]";
        QTest::newRow("industries that are no list") << R"({"result":{"industries":{"id":1}}})"
                                                     << "error:result.industries";
        QTest::newRow("result that is no object") << R"({"result":"none"})"
                                                  << "error:result";
        QTest::newRow("body that is no object") << R"([{"id":1}])"
                                                << "error:top level";
    }

    void industryAnswers()
    {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        // Decoding stays outside failureOf(), so a row expecting an error can be satisfied only by
        // the conversion, not by malformed JSON.
        const Json json = json::decode(body.toStdString());
        std::vector<IndustryResult> results;
        const QString failure = failureOf([&] { results = forms::industryResultsFromJson(json); });
        // The marker "error:" is six characters long, and mid(6) leaves the expected place.
        // Comparing by prefix lets the message go on with details, while an empty failure, meaning
        // nothing was thrown, cannot match.
        if (expected.startsWith(QStringLiteral("error:"))) {
            QVERIFY2(failure.startsWith(expected.mid(6)), qPrintable(failure));
        } else {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(described(results), expected);
        }
    }

    // A search term may also bring back industries whose codes merely begin with it, so the lookup
    // has to compare whole codes.
    void lookupTakesOnlyTheExactCode_data()
    {
        QTest::addColumn<QString>("industries");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("found");
        // The second match has a numeric name, which industryResultsFromJson() would reject.
        // Success here shows that reading stops at the first hit.
        QTest::newRow("the first match, later ones unread")
            << R"({"id":"541511","name":"Software"},{"name":9})" << qint64(541511) << "541511|Software";
        QTest::newRow("a longer code beginning with it is another industry")
            << R"({"id":541511,"name":"Custom Computer Programming Services"})" << qint64(5415) << "";
        // The first match, 541511, has to be passed over rather than end the search. The second
        // gives its code as text and its name as industry, so the same field fallbacks apply here.
        QTest::newRow("the exact code further down")
            << R"({"id":541511,"name":"Programming"},{"code":"5415","industry":"Computer Systems Design"})"
            << qint64(5415) << "5415|Computer Systems Design";
        QTest::newRow("no matches") << "" << qint64(5415) << "";
    }
    void lookupTakesOnlyTheExactCode()
    {
        QFETCH(QString, industries);
        QFETCH(qint64, code);
        QFETCH(QString, found);
        const auto match = forms::industryWithCode(json::decode(industryBody(industries).toStdString()), code);
        // No match is turned into an empty string, so the rows can state it like any other
        // expectation.
        QCOMPARE(match ? described({*match}) : QString(), found);
    }

    // Works like the industry rows, for the sanctions answer with its two lists. The expected text
    // shows the name and the joined address.
    void companyAnswers_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected"); // "name|address;..." or "error:" and where

        QTest::newRow("matches before entities")
            << sanctionsBody(R"({"Name":"M1"},{"Name":"M2"})", R"({"Name":"E1"})") << "M1|<none>;M2|<none>;E1|<none>";
        // Wrong types directly inside Matches or Entities are passed over, unlike in the industry
        // list, where such an element is an error.
        QTest::newRow("elements that are no objects are skipped")
            << sanctionsBody(R"(7,{"Name":"M1"},null,"x",[1])", R"(true,{"Name":"E1"})") << "M1|<none>;E1|<none>";
        // The address is joined from street, city and country of the first entry. The second
        // entry, with city X, must not show up.
        QTest::newRow("full address") << sanctionsBody(
            R"({"Name":"A","Addresses":[{"Address":"1 Quay St","City":"Valletta","Country":"Malta"},{"City":"X"}]})")
                                      << "A|1 Quay St, Valletta, Malta";
        // An empty part is left out together with its separator, so the result is "Riga, Latvia"
        // and not ", Riga, Latvia".
        QTest::newRow("city and country only")
            << sanctionsBody(R"({"Name":"A","Addresses":[{"Address":"","City":"Riga","Country":"Latvia"}]})")
            << "A|Riga, Latvia";
        QTest::newRow("empty addresses") << sanctionsBody(R"({"Name":"A","Addresses":[]})") << "A|<none>";
        // A null first entry means no address at all. The search does not move on to the second
        // entry, although that has a city.
        QTest::newRow("null first address")
            << sanctionsBody(R"({"Name":"A","Addresses":[null,{"City":"X"}]})") << "A|<none>";
        QTest::newRow("no name") << sanctionsBody(R"({"Addresses":[{"Country":"Peru"}]})") << "|Peru";
        QTest::newRow("only entities") << R"({"result":{"Entities":[{"Name":"E"}]}})"
                                       << "E|<none>";
        QTest::newRow("no result") << R"({"result":null})"
                                   << "";
        // An element of the wrong type is skipped in Matches, but inside Addresses it is an error,
        // null excepted.
        QTest::newRow("first address that is no object")
            << sanctionsBody(R"({"Name":"A","Addresses":["Riga"]})") << "error:result.Matches[0].Addresses[0]";
        QTest::newRow("addresses that are no list")
            << sanctionsBody(R"({"Name":"A","Addresses":{"City":"Riga"}})") << "error:result.Matches[0].Addresses";
        QTest::newRow("name that is not text") << sanctionsBody(R"({"Name":1})") << "error:result.Matches[0].Name";
        // With no matches, the failing element is in the second list, so the message must name
        // Entities rather than Matches.
        QTest::newRow("city that is not text") << sanctionsBody({}, R"({"Name":"A","Addresses":[{"City":5}]})")
                                               << "error:result.Entities[0].Addresses[0].City";
        QTest::newRow("matches that are no list") << R"({"result":{"Matches":"A"}})"
                                                  << "error:result.Matches";
        QTest::newRow("body that is no object") << R"("none")"
                                                << "error:top level";
    }

    // As in industryAnswers(), an error row needs a message starting with the given place, and the
    // other rows need no exception and the exact flattened text.
    void companyAnswers()
    {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        const Json json = json::decode(body.toStdString());
        std::vector<CompanyResult> results;
        const QString failure = failureOf([&] { results = forms::companyResultsFromJson(json); });
        if (expected.startsWith(QStringLiteral("error:"))) {
            QVERIFY2(failure.startsWith(expected.mid(6)), qPrintable(failure));
        } else {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(described(results), expected);
        }
    }

    // The complete source object has to survive, including members such as Lists that the name and
    // address do not use, because selecting a match passes this object on as "data".
    void companyMatchKeepsItsObject()
    {
        const Json json = json::decode(sanctionsBody(R"({"Name":"A","Id":7,"Lists":["EU"]})").toStdString());
        const auto results = forms::companyResultsFromJson(json);
        QCOMPARE(results.size(), std::size_t(1));
        QVERIFY(results[0].data == json["result"]["Matches"][0]);
    }

    // No fault is queued, so the sandbox's own classification answers. Code and name holding the
    // same digits mark a code whose name is not yet known, which triggers the lookup on creation.
    void industryAgainstTheClassification()
    {
        std::unique_ptr<QSignalSpy> chosen;
        auto state = created<IndustryFieldState>([&](IndustryFieldState& s) {
            // The spy needs the state to exist, yet must be attached before componentComplete()
            // starts the lookup, so it is made inside the callback and kept outside it.
            chosen = std::make_unique<QSignalSpy>(&s, &IndustryFieldState::selected);
            s.setCode(QStringLiteral("541511"));
            s.setName(QStringLiteral("541511"));
        });
        QTRY_COMPARE(chosen->size(), 1);
        QCOMPARE((*chosen)[0][0].toMap(),
                 (QVariantMap{{"code", qint64(541511)}, {"name", "Custom Computer Programming Services"}}));
    }

    // Uses the sandbox's own list instead of an injected answer, which checks that the real
    // response shape passes through parsing, display and selection.
    void companyAgainstTheSanctionsList()
    {
        auto state = created<CompanyFieldState>();
        state->edit(QStringLiteral("Mirefen Chemical Works"));
        QTRY_VERIFY(state->showResults());
        const QVariantMap first = state->results().value(0).toMap();
        QCOMPARE(first.value("name").toString(), QStringLiteral("Mirefen Chemical Works"));
        // The separator is present only if at least two address parts were found and joined.
        QVERIFY2(first.value("address").toString().contains(QStringLiteral(", ")),
                 qPrintable(first.value("address").toString()));
        // Attached after the typing, so that edits[0] is the report of the selection and not that
        // of the keystroke.
        QSignalSpy edits(state.get(), &CompanyFieldState::edited);
        state->select(0);
        QCOMPARE(edits[0][0].toMap().value("data").toMap().value("Name").toString(),
                 QStringLiteral("Mirefen Chemical Works"));
        QCOMPARE(edits[0][0].toMap().value("sanctions-declined").toString(), QStringLiteral("1"));
    }

    // One character is below the minimum for an industry search, but it is still reported at once
    // with no results and a closed list.
    void industryOneCharacterSendsNothing()
    {
        auto state = created<IndustryFieldState>();
        QSignalSpy reports(state.get(), &IndustryFieldState::searchStateChanged);
        state->edit(QStringLiteral("s"));
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0], (QVariantList{QStringLiteral("s"), QVariantList(), false}));
        // That nothing was sent can be shown only by letting the debounce time run out, with a
        // margin for slow machines.
        QTest::qWait(IndustryFieldState::debounceMs + 300);
        QCOMPARE(requests(naicPath), 0);
    }

    void industryQuickKeystrokesSendOneSearch()
    {
        QVERIFY(sandbox.addFault(answer(naicPath, industryBody(R"({"id":311811,"name":"Retail Bakeries"})"))));
        auto state = created<IndustryFieldState>();
        QSignalSpy reports(state.get(), &IndustryFieldState::searchStateChanged);
        // The gaps of 100 ms must stay shorter than debounceMs. Then each keystroke restarts the
        // wait and only "bak" is sent, not "b" or "ba".
        for (const char* text : {"b", "ba", "bak"}) {
            state->edit(QString::fromLatin1(text));
            QTest::qWait(100);
        }
        QTRY_VERIFY(state->showResults());
        QCOMPARE(requests(naicPath), 1);
        QCOMPARE(recorder->queries.size(), 1);
        QCOMPARE(recorder->queries[0].queryItemValue(QStringLiteral("term")), QStringLiteral("bak"));
        QCOMPARE(recorder->queries[0].queryItemValue(QStringLiteral("lang")), QStringLiteral("en"));
        QVERIFY(!state->searching());
        // A report carries three values: the text, the results and whether the list is open.
        const QVariantList last = reports.last();
        QCOMPARE(last[0].toString(), QStringLiteral("bak"));
        QCOMPARE(names(last[1].toList()), QVariantList{QStringLiteral("Retail Bakeries")});
        QCOMPARE(last[2].toBool(), true);

        // Choosing the match reports an integer code and closes the list.
        QSignalSpy chosen(state.get(), &IndustryFieldState::selected);
        state->select(0);
        QCOMPARE(chosen.size(), 1);
        const QVariantMap industry = chosen[0][0].toMap();
        // The type is checked apart from the value, since toLongLong() would also accept a code
        // held as text.
        QCOMPARE(industry.value(QStringLiteral("code")).typeId(), QMetaType::LongLong);
        QCOMPARE(industry.value(QStringLiteral("code")).toLongLong(), 311811);
        QCOMPARE(industry.value(QStringLiteral("name")).toString(), QStringLiteral("Retail Bakeries"));
        QCOMPARE(state->text(), QStringLiteral("Retail Bakeries"));
        QVERIFY(!state->showResults());
        QCOMPARE(reports.last(), (QVariantList{QStringLiteral("Retail Bakeries"), QVariantList(), false}));
    }

    void industryCodeAloneIsLookedUpOnCreation()
    {
        QVERIFY(sandbox.addFault(
            answer(naicPath, industryBody(R"({"id":541511,"name":"Custom Computer Programming Services"})"))));
        std::unique_ptr<QSignalSpy> chosen;
        auto state = created<IndustryFieldState>([&](IndustryFieldState& s) {
            chosen = std::make_unique<QSignalSpy>(&s, &IndustryFieldState::selected);
            s.setCode(QStringLiteral("541511"));
            s.setName(QStringLiteral("541511"));
        });
        // Checked before the event loop has run again, so creation itself must have started the
        // lookup.
        QVERIFY(state->lookingUp());
        QTRY_COMPARE(chosen->size(), 1);
        QCOMPARE(state->text(), QStringLiteral("Custom Computer Programming Services"));
        QCOMPARE((*chosen)[0][0].toMap().value(QStringLiteral("code")).toLongLong(), 541511);
        QVERIFY(!state->lookingUp());
        // The lookup replaces the text with the found name. Waiting past the debounce shows that
        // this change does not set off a search or a second selection.
        QTest::qWait(IndustryFieldState::debounceMs + 200);
        QCOMPARE(chosen->size(), 1);
        QCOMPARE(requests(naicPath), 1);
        QCOMPARE(recorder->queries[0].queryItemValue(QStringLiteral("term")), QStringLiteral("541511"));
        QVERIFY(LogCapture::contains(QStringLiteral("[INDUSTRY] Looking up code: 541511")));
        QVERIFY(LogCapture::contains(
            QStringLiteral("[INDUSTRY] Found: Custom Computer Programming Services for code 541511")));
    }

    // The answer for 5415 contains only 541511. Taking it would silently change the form's code,
    // so nothing is selected and the text stays as it was.
    void industryLookupOfAShortCodeKeepsIt()
    {
        QVERIFY(sandbox.addFault(
            answer(naicPath, industryBody(R"({"id":541511,"name":"Custom Computer Programming Services"})"))));
        std::unique_ptr<QSignalSpy> chosen;
        auto state = created<IndustryFieldState>([&](IndustryFieldState& s) {
            chosen = std::make_unique<QSignalSpy>(&s, &IndustryFieldState::selected);
            s.setCode(QStringLiteral("5415"));
            s.setName(QStringLiteral("5415"));
        });
        // The recorder counts the answer inside the client, possibly before the state has dealt
        // with it, hence the second wait for lookingUp() to end.
        QTRY_COMPARE(recorder->answers, 1);
        QTRY_VERIFY(!state->lookingUp());
        QCOMPARE(chosen->size(), 0);
        QCOMPARE(state->text(), QStringLiteral("5415"));
    }

    // After a failed lookup the unresolved code stays visible as the text, and the reason goes to
    // the log.
    void industryLookupFailureKeepsTheCode()
    {
        QVERIFY(sandbox.addFault(answer(naicPath, R"({"message":"down"})", 503)));
        auto state = created<IndustryFieldState>([](IndustryFieldState& s) {
            s.setCode(QStringLiteral("541511"));
            s.setName(QStringLiteral("541511"));
        });
        QTRY_VERIFY(!state->lookingUp());
        QCOMPARE(state->text(), QStringLiteral("541511"));
        QVERIFY(LogCapture::contains(QStringLiteral("[INDUSTRY] Lookup failed for code 541511: ")));
    }

    void industryLookupOfAReplacedCodeIsDropped()
    {
        // The first answer is held for 1200 ms, so the answers for the new code overtake it. Two
        // of those are queued because replacing code and name is expected to cost two requests.
        QVERIFY(sandbox.addFault(answer(naicPath, industryBody(R"({"id":541511,"name":"Old Answer"})"), 200, 1200)));
        QVERIFY(sandbox.addFault(answer(naicPath, industryBody(R"({"id":445291,"name":"Baked Goods Stores"})"))));
        QVERIFY(sandbox.addFault(answer(naicPath, industryBody(R"({"id":445291,"name":"Baked Goods Stores"})"))));
        std::unique_ptr<QSignalSpy> chosen;
        auto state = created<IndustryFieldState>([&](IndustryFieldState& s) {
            chosen = std::make_unique<QSignalSpy>(&s, &IndustryFieldState::selected);
            s.setCode(QStringLiteral("541511"));
            s.setName(QStringLiteral("541511"));
        });
        // The form replaces the code while the first lookup is still out.
        state->setCode(QStringLiteral("445291"));
        state->setName(QStringLiteral("445291"));
        // Three answers include the late one for 541511, so the checks below run after it had its
        // chance to do harm. Despite two answers for 445291, the selection is reported once.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->answers, 3, 8000);
        QTRY_VERIFY(!state->lookingUp());
        QCOMPARE(chosen->size(), 1);
        QCOMPARE((*chosen)[0][0].toMap().value(QStringLiteral("code")).toLongLong(), 445291);
        QCOMPARE(state->text(), QStringLiteral("Baked Goods Stores"));
    }

    // Text that is not a code is not looked up but searched like typed text. The state asks for
    // focus, and the test then stands in for the view by calling focusChanged(true).
    void industryFreeTextFromTheFormIsSearchedWithFocus()
    {
        QVERIFY(sandbox.addFault(answer(naicPath, industryBody(R"({"id":311811,"name":"Retail Bakeries"})"))));
        auto state = created<IndustryFieldState>();
        QSignalSpy focus(state.get(), &IndustryFieldState::focusRequested);
        state->setCode(QStringLiteral("bakery"));
        state->setName(QStringLiteral("bakery"));
        QTRY_COMPARE(focus.size(), 1);
        QCOMPARE(state->text(), QStringLiteral("bakery"));
        state->focusChanged(true);
        QTRY_VERIFY(state->showResults());
        QCOMPARE(requests(naicPath), 1);
        QCOMPARE(recorder->queries[0].queryItemValue(QStringLiteral("term")), QStringLiteral("bakery"));
        QVERIFY(!LogCapture::contains(QStringLiteral("[INDUSTRY] Looking up code")));

        // Losing focus closes the list 200 ms later, reporting the results it had.
        QSignalSpy reports(state.get(), &IndustryFieldState::searchStateChanged);
        state->focusChanged(false);
        // Halfway through the delay the list must still be open, which leaves time for a click on
        // a match to arrive after the focus has gone.
        QTest::qWait(100);
        QVERIFY(state->showResults());
        QTRY_VERIFY(!state->showResults());
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0][0].toString(), QStringLiteral("bakery"));
        QCOMPARE(names(reports[0][1].toList()), QVariantList{QStringLiteral("Retail Bakeries")});
        // The results are still reported here, but the last value says that the list is closed.
        QCOMPARE(reports[0][2].toBool(), false);
    }

    // A name that differs from its code counts as resolved. Setting the two in turn must give a
    // single report, with no request and no wish for focus.
    void industryResolvedInputsNeitherSearchNorLookUp()
    {
        auto state = created<IndustryFieldState>();
        QSignalSpy reports(state.get(), &IndustryFieldState::searchStateChanged);
        QSignalSpy focus(state.get(), &IndustryFieldState::focusRequested);
        state->setCode(QStringLiteral("541511"));
        state->setName(QStringLiteral("Software Publishers"));
        QTRY_COMPARE(reports.size(), 1);
        QCOMPARE(reports[0], (QVariantList{QStringLiteral("Software Publishers"), QVariantList(), false}));
        QCOMPARE(state->text(), QStringLiteral("Software Publishers"));
        QTest::qWait(IndustryFieldState::debounceMs + 200);
        QCOMPARE(requests(naicPath), 0);
        QCOMPARE(focus.size(), 0);
        QCOMPARE(reports.size(), 1);
    }

    // Each row holds a complete fault object, because a dropped connection has neither status nor
    // body to pass through answer().
    void industrySearchFailureClosesTheList_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("logged");
        QTest::newRow("server error") << answer(naicPath, R"({"message":"down"})", 500) << "status 500";
        QTest::newRow("score that is no number")
            << answer(naicPath, industryBody(R"({"id":1,"score":"x"})")) << "result.industries[0].score";
        // The text of a network error is left open here: the expected words are part of the log
        // prefix itself, so any error message will do.
        QTest::newRow("dropped connection") << QJsonObject{{"mode", "drop"}, {"path", naicPath}} << "Search error";
    }

    void industrySearchFailureClosesTheList()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, logged);
        // A good answer comes first, so that the list is open with results and the failure has
        // something to clear.
        QVERIFY(sandbox.addFault(answer(naicPath, industryBody(R"({"id":1,"name":"Bakeries"})"))));
        QVERIFY(sandbox.addFault(fault));
        auto state = created<IndustryFieldState>();
        state->edit(QStringLiteral("bak"));
        QTRY_VERIFY(state->showResults());
        // Attached once the first results are shown, so the single expected report belongs to the
        // failed search.
        QSignalSpy reports(state.get(), &IndustryFieldState::searchStateChanged);
        state->edit(QStringLiteral("bake"));
        QTRY_COMPARE(reports.size(), 1);
        QCOMPARE(reports[0], (QVariantList{QStringLiteral("bake"), QVariantList(), false}));
        QVERIFY(!state->showResults());
        QVERIFY(state->results().isEmpty());
        QVERIFY(!state->searching());
        QCOMPARE(state->text(), QStringLiteral("bake"));
        const QStringList lines = LogCapture::linesContaining(QStringLiteral("[INDUSTRY] Search error: "));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(logged), qPrintable(lines[0]));
    }

    void industryStaleAnswerDoesNotReplaceANewerOne()
    {
        // The older search gets the slower answer, 1500 ms late, which makes the answers arrive in
        // the reverse order of their requests.
        QVERIFY(sandbox.addFault(answer(naicPath, industryBody(R"({"id":1,"name":"Old"})"), 200, 1500)));
        QVERIFY(sandbox.addFault(answer(naicPath, industryBody(R"({"id":2,"name":"New"})"))));
        auto state = created<IndustryFieldState>();
        state->edit(QStringLiteral("ba"));
        // The first request must be out before the next keystroke. Otherwise the debounce would
        // merge both into one search and nothing would be stale.
        QTRY_COMPARE(recorder->queries.size(), 1);
        state->edit(QStringLiteral("bak"));
        QTRY_COMPARE(recorder->answers, 1);
        QCOMPARE(names(state->results()), QVariantList{QStringLiteral("New")});
        QSignalSpy reports(state.get(), &IndustryFieldState::searchStateChanged);
        QTRY_COMPARE_WITH_TIMEOUT(recorder->answers, 2, 5000);
        // The recorder may count the answer before the state sees it. The short wait gives a wrong
        // update time to show.
        QTest::qWait(50);
        QCOMPARE(names(state->results()), QVariantList{QStringLiteral("New")});
        QVERIFY(state->showResults());
        QCOMPARE(reports.size(), 0);
    }

    void industryAnswerAfterTheListClosedIsDropped()
    {
        QVERIFY(sandbox.addFault(answer(naicPath, industryBody(R"({"id":1,"name":"Old"})"), 200, 800)));
        auto state = created<IndustryFieldState>();
        state->edit(QStringLiteral("ba"));
        QTRY_COMPARE(recorder->queries.size(), 1);
        QVERIFY(state->searching());
        // Going below two characters ends the search at once, although its request is still out.
        // The answer that follows must not reopen the list.
        state->edit(QStringLiteral("b"));
        QVERIFY(!state->searching());
        QTRY_COMPARE_WITH_TIMEOUT(recorder->answers, 1, 5000);
        QTest::qWait(50);
        QVERIFY(!state->showResults());
        QVERIFY(state->results().isEmpty());
    }

    // Company edits are reported with every keystroke, without waiting for the debounce, while a
    // search needs at least three characters. Two keystrokes therefore give two reports and no
    // request.
    void companyKeystrokesReportAtOnceAndSearchOnce()
    {
        QVERIFY(sandbox.addFault(answer(sanctionsPath, sanctionsBody(R"({"Name":"Acme Holdings"})"))));
        auto state = created<CompanyFieldState>();
        QSignalSpy edits(state.get(), &CompanyFieldState::edited);
        state->edit(QStringLiteral("A"));
        state->edit(QStringLiteral("Ac"));
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits[1][0].toMap(), (QVariantMap{{"name", "Ac"}, {"sanctions-declined", "0"}}));
        QTest::qWait(CompanyFieldState::debounceMs + 300);
        QCOMPARE(requests(sanctionsPath), 0);

        state->edit(QStringLiteral("Acm"));
        // The pause is shorter than the debounce, so "Acm" is replaced before it is sent and only
        // "Acme" reaches the sandbox.
        QTest::qWait(100);
        state->edit(QStringLiteral("Acme"));
        QTRY_VERIFY(state->showResults());
        QCOMPARE(requests(sanctionsPath), 1);
        QCOMPARE(recorder->queries[0].queryItemValue(QStringLiteral("q")), QStringLiteral("Acme"));

        // Fewer than three characters leave the matches open.
        state->edit(QStringLiteral("Ac"));
        QTest::qWait(CompanyFieldState::debounceMs + 200);
        QVERIFY(state->showResults());
        QCOMPARE(requests(sanctionsPath), 1);
    }

    void companySanctionsDecisions()
    {
        // Queued twice below because two searches run: one for "Acme" and one for the text edited
        // after the selection. Matches come before entities, so index 0 is Acme Holdings.
        const QString matches = sanctionsBody(R"({"Name":"Acme Holdings","Id":"S-1"})", R"({"Name":"Acme Trust"})");
        QVERIFY(sandbox.addFault(answer(sanctionsPath, matches)));
        QVERIFY(sandbox.addFault(answer(sanctionsPath, matches)));
        auto state = created<CompanyFieldState>();
        QSignalSpy edits(state.get(), &CompanyFieldState::edited);
        state->edit(QStringLiteral("Acme"));
        QTRY_VERIFY(state->showResults());
        QCOMPARE(names(state->results()), (QVariantList{"Acme Holdings", "Acme Trust"}));

        state->select(0);
        QVERIFY(!state->showResults());
        QCOMPARE(state->text(), QStringLiteral("Acme Holdings"));
        QVariantMap selected = edits.last()[0].toMap();
        QCOMPARE(selected.value("name").toString(), QStringLiteral("Acme Holdings"));
        // Selecting a match reports "1", while typing and declineSanctions() report "0". The form
        // receives these flags as text.
        QCOMPARE(selected.value("sanctions-declined").toString(), QStringLiteral("1"));
        QCOMPARE(selected.value("data").toMap().value("Id").toString(), QStringLiteral("S-1"));

        // Editing a selected name withdraws the selection: the flag returns to "0" and the report
        // no longer contains "data".
        state->edit(QStringLiteral("Acme HoldingsX"));
        QCOMPARE(edits.last()[0].toMap(), (QVariantMap{{"name", "Acme HoldingsX"}, {"sanctions-declined", "0"}}));

        QTRY_VERIFY(state->showResults());
        // The count is taken just before declining, to show that this sends exactly one report of
        // its own even though its content equals that of the last keystroke.
        const int before = int(edits.size());
        state->declineSanctions();
        QVERIFY(!state->showResults());
        QCOMPARE(edits.size(), before + 1);
        QCOMPARE(edits.last()[0].toMap(), (QVariantMap{{"name", "Acme HoldingsX"}, {"sanctions-declined", "0"}}));
        QCOMPARE(state->text(), QStringLiteral("Acme HoldingsX"));
    }

    // Closing is not a decision about the matches, unlike select() and declineSanctions(). The one
    // expected report comes from the keystroke.
    void companyCloseReportsNothing()
    {
        QVERIFY(sandbox.addFault(answer(sanctionsPath, sanctionsBody(R"({"Name":"Acme Holdings"})"))));
        auto state = created<CompanyFieldState>([](CompanyFieldState& s) { s.setName(QStringLiteral("Acme")); });
        QCOMPARE(state->text(), QStringLiteral("Acme"));
        QSignalSpy edits(state.get(), &CompanyFieldState::edited);
        state->edit(QStringLiteral("Acme "));
        QTRY_VERIFY(state->showResults());
        state->close();
        QVERIFY(!state->showResults());
        QCOMPARE(edits.size(), 1);
    }

    // An empty answer is a normal outcome: the search ends, the list stays closed and nothing is
    // logged as an error.
    void companyWithoutMatchesStaysClosed()
    {
        QVERIFY(sandbox.addFault(answer(sanctionsPath, sanctionsBody({}))));
        auto state = created<CompanyFieldState>();
        state->edit(QStringLiteral("Harbour Bakery"));
        // Both waits are needed. The first proves that an answer came, the second that the state
        // has finished with it.
        QTRY_COMPARE(recorder->answers, 1);
        QTRY_VERIFY(!state->searching());
        QVERIFY(!state->showResults());
        QVERIFY(!LogCapture::contains(QStringLiteral("[COMPANY]")));
    }

    void companySearchFailureClearsTheMatches()
    {
        QVERIFY(sandbox.addFault(answer(sanctionsPath, sanctionsBody(R"({"Name":"Acme Holdings"})"))));
        // The status is 200, but the numeric address makes the conversion throw, so this covers an
        // unreadable answer rather than a failed request.
        QVERIFY(sandbox.addFault(answer(sanctionsPath, sanctionsBody(R"({"Name":"Acme","Addresses":[3]})"))));
        auto state = created<CompanyFieldState>();
        state->edit(QStringLiteral("Acme"));
        QTRY_VERIFY(state->showResults());
        QSignalSpy edits(state.get(), &CompanyFieldState::edited);
        state->edit(QStringLiteral("Acme H"));
        QTRY_VERIFY(LogCapture::contains(QStringLiteral("[COMPANY] Search error: ")));
        QVERIFY(LogCapture::contains(QStringLiteral("result.Matches[0].Addresses[0]")));
        QTRY_VERIFY(!state->searching());
        QVERIFY(state->results().isEmpty());
        QCOMPARE(state->text(), QStringLiteral("Acme H"));
        // The keystroke accounts for this one report. The failure reaches the log and the state,
        // not the form.
        QCOMPARE(edits.size(), 1);
    }

    void companyStaleAnswerDoesNotReplaceANewerOne()
    {
        QVERIFY(sandbox.addFault(answer(sanctionsPath, sanctionsBody(R"({"Name":"Old"})"), 200, 1500)));
        QVERIFY(sandbox.addFault(answer(sanctionsPath, sanctionsBody(R"({"Name":"New"})"))));
        auto state = created<CompanyFieldState>();
        // Three characters are the shortest company text that is searched, so this request goes
        // out before the next keystroke replaces it.
        state->edit(QStringLiteral("Acm"));
        QTRY_COMPARE(recorder->queries.size(), 1);
        state->edit(QStringLiteral("Acme"));
        QTRY_COMPARE(recorder->answers, 1);
        QCOMPARE(names(state->results()), QVariantList{QStringLiteral("New")});
        QTRY_COMPARE_WITH_TIMEOUT(recorder->answers, 2, 5000);
        QTest::qWait(50);
        QCOMPARE(names(state->results()), QVariantList{QStringLiteral("New")});
    }

    // Voice, demo data and undo set the name without a keystroke here: each new name is screened,
    // and matches of the old name go.
    void companyNameSetElsewhereIsScreened()
    {
        // One answer for each of the three names. Setting the confirmed name again must not use
        // one up, or Borealis would receive the wrong answer.
        QVERIFY(sandbox.addFault(answer(sanctionsPath, sanctionsBody(R"({"Name":"Acme Holdings"})"))));
        QVERIFY(sandbox.addFault(answer(sanctionsPath, sanctionsBody(R"({"Name":"Borealis Trading"})"))));
        QVERIFY(sandbox.addFault(answer(sanctionsPath, sanctionsBody({}))));
        auto state = created<CompanyFieldState>();
        QSignalSpy edits(state.get(), &CompanyFieldState::edited);
        state->setName(QStringLiteral("Acme Holdings"));
        QCOMPARE(state->text(), QStringLiteral("Acme Holdings"));
        // Screening counts as in progress as soon as the name is set, before any request is sent,
        // so the form cannot mistake the waiting time for a result.
        QCOMPARE(state->screening(), features::SanctionsScreening::InProgress);
        QTRY_VERIFY(state->showResults());
        QCOMPARE(recorder->queries.last().queryItemValue(QStringLiteral("q")), QStringLiteral("Acme Holdings"));
        state->select(0);
        QCOMPARE(edits.last()[0].toMap().value("sanctions-declined").toString(), QStringLiteral("1"));

        // The confirmed name coming back from the form is not screened again.
        state->setName(QStringLiteral("Acme Holdings"));
        QTest::qWait(CompanyFieldState::debounceMs + 200);
        QCOMPARE(requests(sanctionsPath), 1);

        state->setName(QStringLiteral("Borealis"));
        QTRY_COMPARE(requests(sanctionsPath), 2);
        QTRY_VERIFY(state->showResults());
        QCOMPARE(names(state->results()), QVariantList{QStringLiteral("Borealis Trading")});

        // A new name drops the old name's matches at once, whatever its own screening finds.
        state->setName(QStringLiteral("Harbour Bakery"));
        QVERIFY(!state->showResults());
        QVERIFY(state->results().isEmpty());
        // Screened with an empty list means that the name was checked and nothing was found, which
        // differs from a check that failed.
        QTRY_COMPARE(state->screening(), features::SanctionsScreening::Screened);
        QVERIFY(!state->showResults());
        QCOMPARE(requests(sanctionsPath), 3);
        QCOMPARE(edits.size(), 1); // the control reports only the broker's own choices
    }

    // The same sequence runs for a typed name and for one set by the form, as both must end in the
    // same screening states.
    void companyScreeningThatFailsOrLagsIsNotAClearOne_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("typed") << true;
        QTest::newRow("set by the form") << false;
    }
    void companyScreeningThatFailsOrLagsIsNotAClearOne()
    {
        QFETCH(bool, typed);
        QVERIFY(sandbox.addFault(answer(sanctionsPath, R"({"message":"down"})", 500)));
        QVERIFY(sandbox.addFault(answer(sanctionsPath, sanctionsBody(R"({"Name":"Acme Holdings"})"), 200, 1500)));
        auto state = created<CompanyFieldState>();
        if (typed)
            state->edit(QStringLiteral("Acme"));
        else
            state->setName(QStringLiteral("Acme"));
        QCOMPARE(state->screening(), features::SanctionsScreening::InProgress);
        // A failed check must end as Unavailable and not as Screened, since an empty list alone
        // would look like a name without matches.
        QTRY_COMPARE(state->screening(), features::SanctionsScreening::Unavailable);
        QVERIFY(!state->searching());
        QVERIFY(LogCapture::contains(QStringLiteral("[COMPANY] Search error: ")));

        // Retry screens the same name again; while the slow answer is out it stays in progress.
        state->retry();
        QTRY_COMPARE(recorder->queries.size(), 2);
        QCOMPARE(recorder->queries.last().queryItemValue(QStringLiteral("q")), QStringLiteral("Acme"));
        // By now the retry has been out for about 700 of its 1500 ms, so the state is sampled
        // while the answer is still pending.
        QTest::qWait(700);
        QCOMPARE(state->screening(), features::SanctionsScreening::InProgress);
        QVERIFY(state->searching());
        QVERIFY(!state->showResults());
        QTRY_COMPARE_WITH_TIMEOUT(state->screening(), features::SanctionsScreening::Screened, 5000);
        QVERIFY(state->showResults());
    }

    // The first list stays open while the second search is out, so a match can be chosen from it.
    // The choice must make the pending answer worthless.
    void companyAnswerAfterSelectDoesNotReopen()
    {
        QVERIFY(sandbox.addFault(answer(sanctionsPath, sanctionsBody(R"({"Name":"Acme Holdings"})"))));
        QVERIFY(sandbox.addFault(answer(sanctionsPath, sanctionsBody(R"({"Name":"Late"})"), 200, 800)));
        auto state = created<CompanyFieldState>();
        state->edit(QStringLiteral("Acme"));
        QTRY_VERIFY(state->showResults());
        state->edit(QStringLiteral("Acme "));
        // Selecting before the second request is out would test only a cancelled debounce, not an
        // answer in flight.
        QTRY_COMPARE(recorder->queries.size(), 2);
        state->select(0);
        QTRY_COMPARE_WITH_TIMEOUT(recorder->answers, 2, 5000);
        QTest::qWait(50);
        QVERIFY(!state->showResults());
        // The results remain those that the choice was made from. "Late" must neither replace them
        // nor open the list.
        QCOMPARE(names(state->results()), QVariantList{QStringLiteral("Acme Holdings")});
    }
};

// A QCoreApplication is enough because the states are tested without a view. The moc output is
// included below since a Q_OBJECT class defined in a source file has no header from which it could
// be built separately.
TARNWELL_TEST_MAIN(LookupFieldsTest, QCoreApplication)
#include "tst_lookup_fields.moc"
