// Quote records from service JSON: defaults, the results taking precedence over the record,
// answers sent as text, company names, truncated numbers, type errors with their path, and the
// two status tables.

#include "core/json/json_reader.h"
#include "features/quotes/data/models/quote.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;
using quotes::Json;
using quotes::Quote;
using quotes::QuoteOption;
using quotes::QuoteResults;

namespace {
Json parse(const QString& text)
{
    // Malformed text throws here, so a typing slip in a row's JSON fails that row before the quote
    // code is reached.
    return Json::parse(text.toStdString());
}

// Gives an optional value as compact JSON so that one text column can hold both cases. The marker
// cannot be mistaken for a value, because a JSON string "none" would be printed with its quotes.
QString optionalText(const std::optional<Json>& value)
{
    return value ? QString::fromStdString(value->dump()) : QStringLiteral("none");
}

QString optionalNumber(const std::optional<std::int64_t>& value)
{
    return value ? QString::number(*value) : QStringLiteral("none");
}
} // namespace

// Most tests feed a JSON text to one of the fromJson-style functions and compare the fields, the
// captured log lines or the path of the error. Nothing but the log capture is shared between
// tests, and it is emptied before each data row.
class QuoteModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { LogCapture::install(); }
    // Runs before every data row, not just every test, so a log line found by a check was written
    // by that row.
    void init() { LogCapture::clear(); }

    void listedQuote_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("insured");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("industry");
        QTest::addColumn<qint64>("status");

        QTest::newRow("every key given")
            << R"({"id":"Q-1","created":"2024-03-01T09:30:00Z","user":3,"broker":4,"underwriter":null,
                  "insured":"Harbour Freight","country":"GB","industry":"Shipping","status":2,"product":"pi"})"
            << "Q-1"
            << "Harbour Freight"
            << "GB"
            << "Shipping" << qint64(2);
        // A missing key and a null one are treated alike: text becomes empty and the status
        // becomes 1, which the status table maps to Unknown.
        QTest::newRow("missing and null keys take their defaults") << R"({"insured":null,"status":null})"
                                                                   << ""
                                                                   << ""
                                                                   << ""
                                                                   << "" << qint64(1);
        // Rounding would give 2, which means Quoted; truncation gives 1.
        QTest::newRow("a fractional status is truncated toward zero") << R"({"status":1.9})"
                                                                      << ""
                                                                      << ""
                                                                      << ""
                                                                      << "" << qint64(1);
        // The user is a number with a fraction and still passes, while text in the same key is a
        // type error, as typeErrorsNameTheirPath() shows. The status 7.0 becomes 7.
        QTest::newRow("a fractional number in an unused key is accepted") << R"({"id":"Q-2","user":7.5,"status":7.0})"
                                                                          << "Q-2"
                                                                          << ""
                                                                          << ""
                                                                          << "" << qint64(7);
    }
    void listedQuote()
    {
        QFETCH(QString, json);
        const Quote q = Quote::fromListJson(parse(json), QStringLiteral("cyber"));
        QTEST(q.id, "id");
        QTEST(q.insured, "insured");
        QTEST(q.country, "country");
        QTEST(q.industry, "industry");
        // QTEST needs the exact type of the column, and qint64 need not be the same type as
        // std::int64_t on every platform, hence the cast.
        QTEST(qint64(q.status), "status");
        // The product is the one it was fetched under, whatever the record says.
        QCOMPARE(q.productCode, QStringLiteral("cyber"));
        // A listed record brings neither answers nor results. pricing() can still be called then
        // and gives an empty list.
        QVERIFY(!q.answers && !q.quoteResults && q.pricing().empty());
    }

    void listedQuoteLogsItsProduct()
    {
        // The record's product is an object here, unlike the text in listedQuote_data(). It is
        // only logged, and must not cause a type error.
        Quote::fromListJson(parse(R"({"product":{"code":"pi"}})"), QStringLiteral("cyber"));
        QVERIFY(LogCapture::contains(QStringLiteral("[QUOTE PARSE] productCode: cyber")));
        QVERIFY(LogCapture::contains(QStringLiteral(R"([QUOTE PARSE] json[product]: {"code":"pi"})")));
    }

    void creationTime_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QDateTime>("expected"); // invalid: the moment of parsing
        // A default QDateTime is invalid, which marks the rows where no fixed time can be
        // expected.
        const QDateTime now;
        QTest::newRow("UTC") << R"({"created":"2024-03-01T09:30:00Z"})"
                             << QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC);
        // 11:30 at +02:00 is 09:30 UTC, and .123456 seconds is cut to 123 ms, the finest step
        // QDateTime holds.
        QTest::newRow("offset and microseconds") << R"({"created":"2024-03-01T11:30:00.123456+02:00"})"
                                                 << QDateTime(QDate(2024, 3, 1), QTime(9, 30, 0, 123), Qt::UTC);
        // Without an offset the time is read as local, so the instant it stands for depends on the
        // machine's time zone.
        QTest::newRow("space instead of T, local time")
            << R"({"created":"2024-03-01 09:30:00"})" << QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::LocalTime);
        QTest::newRow("missing") << "{}" << now;
        QTest::newRow("null") << R"({"created":null})" << now;
        // A number falls back to the current time instead of raising a type error, unlike a
        // wrongly typed id or status.
        QTest::newRow("not text") << R"({"created":1709285400})" << now;
        QTest::newRow("unparseable text") << R"({"created":"yesterday"})" << now;
    }
    void creationTime()
    {
        QFETCH(QString, json);
        QFETCH(QDateTime, expected);
        // Taken on both sides of the parse, so that a fallback to the current time can be checked
        // without knowing the exact moment.
        const QDateTime before = QDateTime::currentDateTime();
        const Quote q = Quote::fromListJson(parse(json), QStringLiteral("pi"));
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(q.created.isValid());
        if (expected.isValid()) {
            // Compares instants, so the time zone in which the quote keeps its time does not
            // matter.
            QCOMPARE(q.created.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        } else {
            QVERIFY(q.created >= before && q.created <= after);
        }
    }

    void detailedQuote_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("answers"); // compact JSON, or "none"
        // A piece of text that some captured line must contain; rows can therefore give just the
        // start of a message.
        QTest::addColumn<QString>("logLine");

        QTest::newRow("results id and status win over the record's")
            << R"({"id":"Q-1","status":2,"quoteresults":{"id":"R-9","status":7}})"
            << "R-9" << qint64(7) << ""
            << "none"
            << "[QUOTE PARSE] quoteresults type: object";
        // An empty results object still takes precedence: the id becomes empty and the status 1,
        // not the record's "Q-1" and 2.
        QTest::newRow("results without id or status give empty id and Unknown")
            << R"({"id":"Q-1","status":2,"quoteresults":{}})"
            << "" << qint64(1) << ""
            << "none"
            << "[QUOTE RESULTS] Keys: []";
        // Only an object counts as results. Text is logged with its type and otherwise ignored,
        // without a type error.
        QTest::newRow("results that are no object leave the record's own")
            << R"({"id":"Q-1","status":2,"quoteresults":"pending"})"
            << "Q-1" << qint64(2) << ""
            << "none"
            << "[QUOTE PARSE] quoteresults type: string";
        // A missing key is logged as null, and the record's own status 3.7 is truncated to 3.
        QTest::newRow("no results at all") << R"({"id":"Q-1","status":3.7})"
                                           << "Q-1" << qint64(3) << ""
                                           << "none"
                                           << "[QUOTE PARSE] quoteresults type: null";
        // The expected text has "special" before "revenue", so the answers keep the key order in
        // which they arrived.
        QTest::newRow("answers as an object, country from special")
            << R"({"id":"Q-1","answers":{"special":{"country":"FR"},"revenue":5}})"
            << "Q-1" << qint64(1) << "FR"
            << R"({"special":{"country":"FR"},"revenue":5})"
            << "[QUOTE PARSE] answers type: object";
        // The answers are a JSON string holding JSON, hence the double escaping. Once decoded,
        // they behave like an answers object, down to the country being read from them.
        QTest::newRow("answers as the text of an object")
            << "{\"answers\":\"{\\\"special\\\":{\\\"country\\\":\\\"DE\\\"}}\"}"
            << "" << qint64(1) << "DE"
            << R"({"special":{"country":"DE"}})"
            << "[QUOTE PARSE] Decoded answers from JSON string";
        // The expected log line stops before the parser's own wording, which the test does not
        // depend on.
        QTest::newRow("answers as text that is not JSON: the quote still loads")
            << R"({"id":"Q-1","answers":"not json"})"
            << "Q-1" << qint64(1) << ""
            << "none"
            << "[QUOTE PARSE] Error decoding answers: ";
        // The text is valid JSON, but answers have to be an object, so it is refused under the
        // same message as broken text.
        QTest::newRow("answers as the text of an array") << R"({"answers":"[1,2]"})"
                                                         << "" << qint64(1) << ""
                                                         << "none"
                                                         << "[QUOTE PARSE] Error decoding answers: ";
        QTest::newRow("answers of another type") << R"({"answers":42})"
                                                 << "" << qint64(1) << ""
                                                 << "none"
                                                 << "[QUOTE PARSE] answers type: number";
        QTest::newRow("special that is no object gives no country") << R"({"answers":{"special":"FR"}})"
                                                                    << "" << qint64(1) << ""
                                                                    << R"({"special":"FR"})"
                                                                    << "[QUOTE PARSE] answers type: object";
        // Null counts as no country given, while a number in the same place is a type error. The
        // answers themselves are kept, null included.
        QTest::newRow("null country") << R"({"answers":{"special":{"country":null}}})"
                                      << "" << qint64(1) << ""
                                      << R"({"special":{"country":null}})"
                                      << "[QUOTE PARSE] Parsing quote detail";
    }
    void detailedQuote()
    {
        QFETCH(QString, json);
        QFETCH(QString, logLine);
        const Quote q = Quote::fromDetailJson(parse(json), QStringLiteral("do"));
        QTEST(q.id, "id");
        QTEST(qint64(q.status), "status");
        QTEST(q.country, "country");
        QTEST(optionalText(q.answers), "answers");
        QCOMPARE(q.productCode, QStringLiteral("do"));
        // On failure the message lists every captured line, which shows what was logged instead.
        QVERIFY2(LogCapture::contains(logLine), qPrintable(LogCapture::lines().join(u'\n')));
    }

    // Answers are kept whole and later copied, compared and printed level by level: a depth the
    // stack cannot follow is refused, and the quote still loads without them.
    void deepAnswersAreRefused_data()
    {
        QTest::addColumn<QString>("nesting"); // "text" or "code"
        // The answers object is the first level and the nested arrays are the rest: 64 levels are
        // 1 object and 63 arrays.
        QTest::addColumn<int>("levels");      // of the answers object and what it holds
        QTest::addColumn<bool>("kept");
        // The limit is inclusive: 64 levels are kept, and 65 in the next row are refused.
        QTest::newRow("answers text 64 levels deep") << "text" << 64 << true;
        QTest::newRow("answers text 65 levels deep") << "text" << 65 << false;
        QTest::newRow("answers text 100,000 levels deep") << "text" << 100000 << false;
        // Answers that arrive as an object are not decoded from text, so this row shows that the
        // depth limit covers that way in as well.
        QTest::newRow("answers object built 100,000 levels deep") << "code" << 100000 << false;
    }
    void deepAnswersAreRefused()
    {
        QFETCH(QString, nesting);
        QFETCH(int, levels);
        QFETCH(bool, kept);
        // The number of arrays under "special", one less than levels because the answers object
        // takes up the first. levels must be at least 2 for the built variant to match, as it
        // always holds one array.
        const auto inner = std::size_t(levels - 1);
        Json record = {{"id", "Q-5"}, {"status", 2}};
        if (nesting == u"text") {
            // For 3 levels this gives {"special":[[]]}: one object and two arrays.
            record["answers"] = "{\"special\":" + std::string(inner, '[') + std::string(inner, ']') + "}";
        } else {
            Json value = Json::array();
            // Starts at 1 because value is already one array. It builds from the inside out and
            // moves each layer into the next, since copying would walk the whole nesting again at
            // every step.
            for (std::size_t i = 1; i < inner; ++i) {
                Json outer = Json::array();
                outer.push_back(std::move(value));
                value = std::move(outer);
            }
            record["answers"] = Json::object();
            record["answers"]["special"] = std::move(value);
        }
        const Quote q = Quote::fromDetailJson(record, QStringLiteral("pi"));
        QCOMPARE(q.id, QStringLiteral("Q-5"));
        // The id is still read in both cases: refusing the answers does not refuse the record.
        QCOMPARE(q.answers.has_value(), kept);
        // The message must appear exactly when the answers are dropped, so a kept row also proves
        // that nothing was logged as refused.
        QCOMPARE(
            LogCapture::contains(QStringLiteral("[QUOTE PARSE] Error decoding answers: nested deeper than 64 levels")),
            !kept);
    }

    void options()
    {
        // Mixes good entries with ones to be skipped or defaulted. Company 4 is listed twice, the
        // second time as 4.0, which has to count as the same id for the later name to win.
        const Json json = parse(R"({
            "companies":[{"id":3,"name":"Northgate Re"},"junk",{"id":4,"name":"Old Name"},{"id":4.0,"name":"Calder Mutual"}],
            "quotes":[
                {"underwriter":3,"limit1":2500000.0,"premium1":1234.99,"deductible1":-1.5,"status":2,
                 "hide_deductible":true,"message":null,"soft_decline":false,"declined_reason":null},
                7,
                {"underwriter":4},
                {"underwriter":7,"limit2":null},
                {}
            ],
            "status":2,"id":"R-1","message":"ok","selectedoption":1,"selectedquote":0})");
        const QuoteResults results = QuoteResults::fromJson(json);
        QCOMPARE(results.quotes.size(), std::size_t(4)); // the number element is skipped
        QVERIFY(LogCapture::contains(QStringLiteral("[QUOTE RESULTS] Parsed 4 quote options")));

        const QuoteOption& first = results.quotes[0];
        // The option carries only the underwriter's number 3; the name comes from the company with
        // that id.
        QCOMPARE(first.underwriterName.value_or(QString()), QStringLiteral("Northgate Re"));
        QCOMPARE(optionalNumber(first.limit1), QStringLiteral("2500000"));
        // 1234.99 becomes 1234 and, below, -1.5 becomes -1: amounts are cut toward zero, where
        // rounding down would give -2.
        QCOMPARE(optionalNumber(first.premium1), QStringLiteral("1234"));
        QCOMPARE(optionalNumber(first.deductible1), QStringLiteral("-1"));
        QCOMPARE(optionalNumber(first.limit2), QStringLiteral("none"));
        QCOMPARE(first.status, qint64(2));
        QVERIFY(first.hideDeductible);

        // A later company with the same id replaces the earlier name.
        QCOMPARE(results.quotes[1].underwriterName.value_or(QString()), QStringLiteral("Calder Mutual"));
        // An underwriter the companies do not list has no name; the screens show "Unknown".
        QCOMPARE(optionalNumber(results.quotes[2].underwriter), QStringLiteral("7"));
        QVERIFY(!results.quotes[2].underwriterName);
        // The empty object is fifth in the JSON but at index 3 here, because the skipped number
        // leaves no gap.
        const QuoteOption& empty = results.quotes[3];
        QVERIFY(!empty.underwriter && !empty.underwriterName);
        // A missing status defaults to 1, Unknown, the same as for the quote itself.
        QCOMPARE(empty.status, qint64(1));
        QVERIFY(!empty.hideDeductible);
    }

    void resultsWithoutArrays()
    {
        // Text and an object stand where arrays belong. Both are taken as absent rather than as
        // type errors, and the other fields get their defaults.
        const QuoteResults results = QuoteResults::fromJson(parse(R"({"companies":"none","quotes":{"a":1}})"));
        QVERIFY(results.quotes.empty());
        QCOMPARE(results.status, qint64(1));
        QCOMPARE(results.id, QString());
        // The line with the count is written only when there was an array to parse, not as "Parsed
        // 0".
        QVERIFY(LogCapture::linesContaining(QStringLiteral("[QUOTE RESULTS] Parsed")).isEmpty());

        // pricing() on a quote gives the options of its results, so callers need not check whether
        // there are any results first.
        const Quote q =
            Quote::fromDetailJson(parse(R"({"quoteresults":{"quotes":[{"status":5}]}})"), QStringLiteral("pi"));
        QCOMPARE(q.pricing().size(), std::size_t(1));
        QCOMPARE(q.pricing()[0].status, qint64(5));
    }

    void typeErrorsNameTheirPath_data()
    {
        // Chooses the function under test: "list", "detail", or anything else for a single option.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("path");

        QTest::newRow("list status as text") << "list"
                                             << R"({"status":"2"})"
                                             << "status";
        QTest::newRow("list id as a number") << "list"
                                             << R"({"id":42})"
                                             << "id";
        // The user is not kept from a listed record, yet its type is still checked.
        QTest::newRow("list unused user as text") << "list"
                                                  << R"({"user":"x"})"
                                                  << "user";
        QTest::newRow("list insured as a boolean") << "list"
                                                   << R"({"insured":true})"
                                                   << "insured";
        // The value is a number, but far above the 64-bit maximum of about 9.2e18, so it is
        // refused instead of being converted to a meaningless integer.
        QTest::newRow("list status beyond 64 bits") << "list"
                                                    << R"({"status":1e30})"
                                                    << "status";
        QTest::newRow("detail currency as a number") << "detail"
                                                     << R"({"currency":3})"
                                                     << "currency";
        // The results would supply the id "R", but the record's own is read as well. The path is
        // "id", not "quoteresults.id", which tells the two apart.
        QTest::newRow("detail record id is checked even under results") << "detail"
                                                                        << R"({"id":5,"quoteresults":{"id":"R"}})"
                                                                        << "id";
        QTest::newRow("detail country of the risk as a number") << "detail"
                                                                << R"({"answers":{"special":{"country":5}}})"
                                                                << "answers.special.country";
        QTest::newRow("results status as text") << "detail"
                                                << R"({"quoteresults":{"status":"7"}})"
                                                << "quoteresults.status";
        QTest::newRow("results message as a number") << "detail"
                                                     << R"({"quoteresults":{"message":1}})"
                                                     << "quoteresults.message";
        // The index is the place in the JSON array, where the null is 0 and the option 1. It is
        // not the place in the parsed list, from which skipped elements are missing, so the path
        // leads to the right spot in the service's answer.
        QTest::newRow("option limit as text, counted with skipped elements")
            << "detail"
            << R"({"quoteresults":{"quotes":[null,{"limit1":"big"}]}})"
            << "quoteresults.quotes[1].limit1";
        QTest::newRow("company name as a number") << "detail"
                                                  << R"({"quoteresults":{"companies":[{"id":1,"name":5}]}})"
                                                  << "quoteresults.companies[0].name";
        QTest::newRow("option hide_deductible as text") << "option"
                                                        << R"({"hide_deductible":"yes"})"
                                                        << "hide_deductible";
        // Flags must be real booleans: 1 is not taken as true.
        QTest::newRow("option soft_decline as a number") << "option"
                                                         << R"({"soft_decline":1})"
                                                         << "soft_decline";
        // An empty path means the value passed in is itself of the wrong type.
        QTest::newRow("a record that is no object") << "list"
                                                    << R"([1])"
                                                    << "";
    }
    void typeErrorsNameTheirPath()
    {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        QFETCH(QString, path);
        const Json value = parse(json);
        try {
            if (kind == QLatin1String("list"))
                Quote::fromListJson(value, QStringLiteral("pi"));
            else if (kind == QLatin1String("detail"))
                Quote::fromDetailJson(value, QStringLiteral("pi"));
            else
                QuoteOption::fromJson(value, {});
            // Reached only if the parse returned normally. An exception of another type is not
            // caught below and fails the test as well.
            QFAIL("expected a type error");
        } catch (const json::ParseError& e) {
            QCOMPARE(QString::fromStdString(e.path()), path);
        }
    }

    void quoteStatusTable_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("label");
        // The dashboard tile the status is counted under; None means it is counted under no tile.
        QTest::addColumn<int>("counter");
        using C = quotes::DashboardCounter;
        using S = quotes::QuoteStatus;
        // Codes 0 and 1 both give Unknown, as do negative codes and those above 9 further down: an
        // unlisted code is not an error.
        QTest::newRow("0") << qint64(0) << int(S::Unknown) << "Unknown" << int(C::None);
        QTest::newRow("1") << qint64(1) << int(S::Unknown) << "Unknown" << int(C::None);
        QTest::newRow("2") << qint64(2) << int(S::Quoted) << "Quoted" << int(C::Quoted);
        // Codes 3, 4 and 6 share the PendingReview counter, although each has its own label.
        QTest::newRow("3") << qint64(3) << int(S::Vri) << "VRI" << int(C::PendingReview);
        QTest::newRow("4") << qint64(4) << int(S::Refer) << "Refer" << int(C::PendingReview);
        // Declined quotes, like expired ones and those not taken up, have a label but add to no
        // counter.
        QTest::newRow("5") << qint64(5) << int(S::Declined) << "Declined" << int(C::None);
        QTest::newRow("6") << qint64(6) << int(S::ForStamping) << "For Stamping" << int(C::PendingReview);
        QTest::newRow("7") << qint64(7) << int(S::Bound) << "Bound" << int(C::Bound);
        QTest::newRow("8") << qint64(8) << int(S::Expired) << "Expired" << int(C::None);
        QTest::newRow("9") << qint64(9) << int(S::NotTakenUp) << "Not Taken Up" << int(C::None);
        QTest::newRow("10") << qint64(10) << int(S::Unknown) << "Unknown" << int(C::None);
        QTest::newRow("-2") << qint64(-2) << int(S::Unknown) << "Unknown" << int(C::None);
        // The code is 4294967298. Cut to 32 bits it would be 2 and pass for Quoted, so the lookup
        // has to use the full width.
        QTest::newRow("beyond 32 bits") << (qint64(1) << 32 | 2) << int(S::Unknown) << "Unknown" << int(C::None);
    }
    void quoteStatusTable()
    {
        QFETCH(qint64, code);
        const auto status = quotes::QuoteStatus::fromCode(code);
        // The label and the counter are both looked up from the status, not from the code, so a
        // wrong fromCode() shows in all three checks.
        QTEST(int(status), "status");
        QTEST(quotes::QuoteStatus::label(status), "label");
        QTEST(int(quotes::dashboardCounter(status)), "counter");
    }

    void optionStatusTable_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("label");
        using S = quotes::OptionStatus;
        QTest::newRow("1") << qint64(1) << int(S::Unknown) << "Unknown";
        QTest::newRow("2") << qint64(2) << int(S::Quoted) << "Quoted";
        QTest::newRow("3") << qint64(3) << int(S::Vri) << "VRI";
        // Options have a table of their own: code 4 reads "Referred" here but "Refer" for a quote,
        // so the two cannot be merged.
        QTest::newRow("4") << qint64(4) << int(S::Referred) << "Referred";
        QTest::newRow("5") << qint64(5) << int(S::Declined) << "Declined";
        // The option table ends at 5. Code 6, which is For Stamping on a quote, is Unknown on an
        // option.
        QTest::newRow("6") << qint64(6) << int(S::Unknown) << "Unknown";
    }
    void optionStatusTable()
    {
        QFETCH(qint64, code);
        const auto status = quotes::OptionStatus::fromCode(code);
        QTEST(int(status), "status");
        QTEST(quotes::OptionStatus::label(status), "label");
    }

    void newestFirstByInstantKeepingTies()
    {
        // Converting to local time drops the offset the text was written with, so the order can
        // rest only on the instant.
        const auto at = [](const char* id, const char* iso) {
            Quote q;
            q.id = QString::fromLatin1(id);
            q.created = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toLocalTime();
            return q;
        };
        // "tie-a" and "tie-b" share an instant and stand apart in the input. The sort has to be
        // stable for them to come out in the order they went in.
        std::vector<Quote> list{at("old", "2026-01-01T10:00:00Z"), at("tie-a", "2026-03-01T10:00:00Z"),
                                at("offset", "2026-03-01T11:30:00+02:00"), at("tie-b", "2026-03-01T10:00:00Z"),
                                at("new", "2026-06-01T00:00:00Z")};
        QStringList ids;
        for (const auto& q : quotes::newestFirst(std::move(list)))
            ids << q.id;
        // 11:30 at +02:00 is 09:30 UTC: older than the tie, newer than "old".
        QCOMPARE(ids, (QStringList{"new", "tie-a", "tie-b", "offset", "old"}));
    }
};

TARNWELL_TEST_MAIN(QuoteModelTest, QCoreApplication)
#include "tst_quote_model.moc"
