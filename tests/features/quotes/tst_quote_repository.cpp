// The quote repository and its container entries against the running sandbox, with the service's
// answers injected: per-product failures, the cached quote list, quote detail failures, stored
// answers, and binding followed by a fresh detail.

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/di/container.h"
#include "features/quotes/data/quote_repository.h"
#include "features/quotes/providers/quotes_provider.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTest>

#include <map>
#include <unordered_map>

using namespace tarnwell;
using namespace tarnwell::testing;
using quotes::Json;
using quotes::Quote;
using quotes::QuoteParams;
using quotes::QuoteRepository;

namespace {
// The path prefix the sandbox serves under. answer() and requests() both add it, so the cases name
// paths without it.
const QString apiRoot = QStringLiteral("/api/v1");

// Builds the description of one injected answer for addFault(): a fixed status and JSON body for a
// path under apiRoot. With count left at 1 it covers one request; a path that is asked twice needs
// a count of 2 or a second answer.
QJsonObject answer(const QString& path, const QString& body, int status = 200, int count = 1)
{
    return {{"mode", "status"}, {"path", apiRoot + path}, {"status", status},
            {"body", body},     {"count", count},         {"contentType", "application/json"}};
}

// Keeps the order of the quotes, so comparing the result checks the sorting as well as the
// contents.
QStringList ids(const std::vector<Quote>& quotes)
{
    QStringList out;
    for (const auto& q : quotes)
        out << q.id;
    return out;
}

// Awaits the task and turns its failure into text. A task that finishes gives "no failure", which
// matches none of the expected messages, so an unexpected success fails the case too.
QString failureOf(QCoro::Task<Quote>&& task)
{
    try {
        await(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

// Runs the event loop while polling, so that a reload started elsewhere can receive its reply. It
// reads only the loading flag and does not await the entry, which shows that the load was started
// without a reader.
template<typename T> void waitUntilLoaded(const di::AsyncEntry<T>& entry)
{
    QTRY_VERIFY_WITH_TIMEOUT(!entry.isLoading(), 10000);
}
} // namespace

class QuoteRepositoryTest : public QObject {
    Q_OBJECT

    SandboxProcess sandbox;
    // Declared before the container, which is given its address, so that it is destroyed after it.
    // All cases share it.
    platform::ChannelRegistry registry;
    std::unique_ptr<di::Container> container;
    // Belongs to the container's world, not to this class: init() fetches it again from each new
    // container, and it must not be used after cleanup().
    QuoteRepository* repo = nullptr;

    // Takes the path in decoded form and without the prefix, as answer() does.
    int requests(const QString& path) { return sandbox.count(apiRoot + path); }
    // Adds up the requests for every product's quote list, whatever the product code. The slash
    // after "quotes" matters: "/quotes/pi" counts, while a detail such as "/quote/cyber/Q-000042"
    // does not.
    int quoteListRequests()
    {
        int n = 0;
        const QJsonObject counts = sandbox.counts();
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (it.key().startsWith(apiRoot + QStringLiteral("/quotes/"))) n += it.value().toInt();
        return n;
    }

private Q_SLOTS:
    // The log capture comes first so that it also sees the start-up. The secure store is real and
    // may hold a login from an earlier run, so it is wiped before any container reads it.
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY2(sandbox.start(), qPrintable(sandbox.error()));
        useSandbox(sandbox);
        registerRealSecureStore(registry);
        wipeSecureStore(registry);
    }

    // A container per case: its cached entries start empty.
    void init()
    {
        container = std::make_unique<di::Container>(&registry, false);
        QVERIFY(
            await(container->authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)));
        // Login comes before the sandbox reset and the clearing of the log, so what a case injects
        // and looks for in the log begins after signing in.
        repo = quotes::quoteRepositoryProvider(*container);
        QVERIFY(sandbox.reset());
        LogCapture::clear();
    }

    void cleanup() { container.reset(); }

    // Runs once after all cases. An empty list passes; otherwise its entries become the failure
    // message, one to a line.
    void cleanupTestCase()
    {
        const QStringList leaks = leakedSecrets(sandbox);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    // Four products answer in four ways, and only beta's quotes can be shown. The other three must
    // neither fail the list nor keep beta's quotes out of it.
    void failingProductsLeaveTheOthersQuotes()
    {
        QVERIFY(sandbox.addFault(answer(QStringLiteral("/products/brokerCanCreate"),
                                        R"({"result":[{"code":"alpha"},{"code":"beta"},{"code":"gamma"},)"
                                        R"({"code":"delta"}]})")));
        QVERIFY(sandbox.addFault(answer(QStringLiteral("/quotes/alpha"), R"({"message":"down"})", 500)));
        // Sent as B-1, B-2, B-3 but expected as B-2 (June 2024), B-1 (January 2024), B-3 (December
        // 2023), so the list has to be sorted by creation time, newest first. B-3 has no status
        // and is still kept.
        QVERIFY(sandbox.addFault(answer(QStringLiteral("/quotes/beta"),
                                        R"({"result":[{"id":"B-1","created":"2024-01-05T10:00:00Z","status":2},)"
                                        R"({"id":"B-2","created":"2024-06-01T10:00:00Z","status":7},)"
                                        R"({"id":"B-3","created":"2023-12-31T23:00:00Z"}]})")));
        // A status sent as text is the wrong type, unlike B-3's missing one, so G-1 does not reach
        // the list.
        QVERIFY(sandbox.addFault(answer(QStringLiteral("/quotes/gamma"), R"({"result":[{"id":"G-1","status":"2"}]})")));
        // A successful answer with a null result counts as no quotes; the "No result in response"
        // line is looked for below.
        QVERIFY(sandbox.addFault(answer(QStringLiteral("/quotes/delta"), R"({"result":null})")));

        auto& entry = quotes::allQuotesProvider(*container);
        const auto quotes = await(entry.get());
        // Failures of single products are not recorded as a failure of the whole entry.
        QVERIFY(!entry.hasError());
        QCOMPARE(ids(quotes), (QStringList{"B-2", "B-1", "B-3"}));
        // The records carry no product code, so it has to come from the product whose list was
        // asked for.
        QCOMPARE(quotes.front().productCode, QStringLiteral("beta"));
        QCOMPARE(quotes.front().status, qint64(7));
        // One request each: the 500 for alpha is not retried, and it does not stop the products
        // after it from being asked.
        for (const char* product : {"alpha", "beta", "gamma", "delta"})
            QCOMPARE(requests(QStringLiteral("/quotes/") + QLatin1String(product)), 1);
        QVERIFY(LogCapture::contains(QStringLiteral("[QUOTES] No result in response")));
        QVERIFY(LogCapture::contains(QStringLiteral("[QUOTES] Got 3 quotes")));
    }

    // An empty product list is a success, not a failure: the result is empty and no quote list is
    // requested.
    void emptyProductListMakesOneRequest()
    {
        QVERIFY(sandbox.addFault(answer(QStringLiteral("/products/brokerCanCreate"), R"({"result":[]})")));
        QVERIFY(await(quotes::allQuotesProvider(*container).get()).empty());
        QCOMPARE(requests(QStringLiteral("/products/brokerCanCreate")), 1);
        QCOMPARE(quoteListRequests(), 0);
    }

    // Without the product list there is nothing to ask quotes for, so this failure is passed on,
    // unlike that of a single product. It reaches both the awaiting caller and the entry's own
    // error state.
    void productListFailureIsTheListsFailure()
    {
        QVERIFY(sandbox.addFault(answer(QStringLiteral("/products/brokerCanCreate"), R"({"message":"down"})", 503)));
        auto& entry = quotes::allQuotesProvider(*container);
        QVERIFY_THROWS_EXCEPTION(std::exception, await(entry.get()));
        QVERIFY(entry.hasError() && !entry.errorText().isEmpty());
        QCOMPARE(quoteListRequests(), 0);
    }

    void secondReadSendsNothingRefreshDoes()
    {
        // The count of 2 covers the first load and the refresh, which asks for the products again.
        QVERIFY(sandbox.addFault(
            answer(QStringLiteral("/products/brokerCanCreate"), R"({"result":[{"code":"pi"}]})", 200, 2)));
        // Two single answers for the same path are used in the order they were added: status 2 for
        // the first load, 7 for the refresh. The status therefore tells a cached list from a fresh
        // one.
        QVERIFY(sandbox.addFault(answer(QStringLiteral("/quotes/pi"), R"({"result":[{"id":"P-1","status":2}]})")));
        QVERIFY(sandbox.addFault(answer(QStringLiteral("/quotes/pi"), R"({"result":[{"id":"P-1","status":7}]})")));

        auto& entry = quotes::allQuotesProvider(*container);
        QCOMPARE(await(entry.get()).front().status, qint64(2));
        // Switching between the dashboard and the list reads the entry again.
        entry.ensureLoaded();
        // Checked directly after ensureLoaded(), before the event loop can run, so a load started
        // by it would still be seen here.
        QVERIFY(!entry.isLoading());
        QCOMPARE(await(quotes::allQuotesProvider(*container).get()).front().status, qint64(2));
        QCOMPARE(requests(QStringLiteral("/products/brokerCanCreate")), 1);
        QCOMPARE(requests(QStringLiteral("/quotes/pi")), 1);

        entry.refresh();
        QVERIFY(entry.isRefreshing());
        QCOMPARE(entry.value().front().status, qint64(2)); // still shown while loading
        // get() during a refresh waits for the new load; the old status 2 is only available
        // through value().
        QCOMPARE(await(entry.get()).front().status, qint64(7));
        QCOMPARE(requests(QStringLiteral("/products/brokerCanCreate")), 2);
        QCOMPARE(requests(QStringLiteral("/quotes/pi")), 2);
    }

    // Every row is answered with status 200, so the failure has to come from the shape of the
    // body. Each row gives the start of the message and the log line that tells similar cases
    // apart.
    void detailFailures_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("null result") << R"({"status":"ok","result":null})"
                                     << "Quote not found"
                                     << "[QUOTES] Quote not found - result is null";
        // The message is the same as for a null result; only the log line shows that the key was
        // absent.
        QTest::newRow("missing result") << R"({"status":"ok"})"
                                        << "Quote not found"
                                        << "[QUOTES] data[result] type: null";
        QTest::newRow("array result") << R"({"result":[1]})"
                                      << "Unexpected response format"
                                      << "[QUOTES] Unexpected result type: array";
        // The message begins with the path of the offending field, and the log names the record's
        // keys although reading it failed.
        QTest::newRow("record of the wrong type") << R"({"result":{"status":"7"}})"
                                                  << "result.status: "
                                                  << "[QUOTES] Quote detail keys: [status]";
        QTest::newRow("body that is no object") << R"([])"
                                                << "top level: "
                                                << "[QUOTES] Response type: array";
    }
    // The same failure must reach the awaiting caller and the entry's error text. Only the start
    // is compared, because some messages go on with details after the field's path.
    void detailFailures()
    {
        QFETCH(QString, body);
        QFETCH(QString, message);
        QFETCH(QString, line);
        QVERIFY(sandbox.addFault(answer(QStringLiteral("/quote/cyber/Q-000404"), body)));
        auto& entry = quotes::quoteDetailProvider(*container, {QStringLiteral("cyber"), QStringLiteral("Q-000404")});
        QVERIFY(failureOf(entry.get()).startsWith(message));
        QVERIFY(entry.errorText().startsWith(message));
        QVERIFY2(LogCapture::contains(line), qPrintable(LogCapture::lines().join(u'\n')));
    }

    // Both a and b name the same quote but are built from separate strings, so equality, hash and
    // ordering must all work on the text. The other key shares the id and differs in product
    // alone, which must be enough for a separate entry.
    void equalKeysShareOneDetail()
    {
        const QuoteParams a{QStringLiteral("cyber"), QStringLiteral("Q-000042")};
        const QuoteParams b{QString::fromLatin1("cyber"), QStringLiteral("Q-0000") + QStringLiteral("42")};
        const QuoteParams other{QStringLiteral("pi"), QStringLiteral("Q-000042")};
        QCOMPARE(a, b);
        QCOMPARE(std::hash<QuoteParams>{}(a), std::hash<QuoteParams>{}(b));
        QVERIFY(!(a == other));
        std::map<QuoteParams, int> ordered{{a, 1}};
        QCOMPARE(ordered.count(b), std::size_t(1));
        // Comparing addresses proves that both keys lead to the same entry, not merely to equal
        // contents.
        QCOMPARE(&quotes::quoteDetailProvider(*container, a), &quotes::quoteDetailProvider(*container, b));
        QVERIFY(&quotes::quoteDetailProvider(*container, a) != &quotes::quoteDetailProvider(*container, other));
    }

    void bindingPostsAndReloadsTheDetail()
    {
        const QuoteParams key{QStringLiteral("cyber"), QStringLiteral("Q-000042")};
        const QString detail = QStringLiteral("/quote/cyber/Q-000042");
        // The outer status stays 2 in both answers; only the one inside quoteresults goes from 2
        // to 6. The entry is expected to show 6 after the reload, so the inner status is the one
        // that counts.
        QVERIFY(sandbox.addFault(
            answer(detail, R"({"result":{"id":"Q-000042","status":2,"quoteresults":{"id":"Q-000042","status":2}}})")));
        QVERIFY(sandbox.addFault(
            answer(detail, R"({"result":{"id":"Q-000042","status":2,"quoteresults":{"id":"Q-000042","status":6}}})")));
        QVERIFY(sandbox.addFault(
            answer(QStringLiteral("/quote/proceed/Q-000042"), R"({"status":"ok","result":{"id":"Q-000042"}})")));

        // The reference is kept across the invalidation below, which refreshes this same entry in
        // place.
        auto& entry = quotes::quoteDetailProvider(*container, key);
        QCOMPARE(await(entry.get()).status, qint64(2));
        // A key built again by another screen finds the cached detail.
        QCOMPARE(await(quotes::quoteDetailProvider(*container, {key.product, key.id}).get()).status, qint64(2));
        QCOMPARE(requests(detail), 1);

        // The returned JSON is the content of "result" alone, without the "status" around it.
        const Json bound = await(repo->proceedToBind(key.id));
        QCOMPARE(QString::fromStdString(bound.dump()), QStringLiteral(R"({"id":"Q-000042"})"));
        QCOMPARE(requests(QStringLiteral("/quote/proceed/Q-000042")), 1);
        QVERIFY(LogCapture::contains(QStringLiteral("[QUOTES] Proceeding to bind: Q-000042")));

        // Reloading is a separate step that the caller takes after binding, with the same key the
        // detail was read with.
        quotes::invalidateQuoteDetail(*container, key);
        QVERIFY(entry.isRefreshing());
        QCOMPARE(entry.value().status, qint64(2)); // the old detail stays on show meanwhile
        waitUntilLoaded(entry);
        QCOMPARE(entry.value().status, qint64(6));
        QCOMPARE(requests(detail), 2);
    }

    // A bind answer without a result gives an empty object, whereas a quote detail without one
    // fails as not found.
    void bindingWithoutResult()
    {
        QVERIFY(sandbox.addFault(answer(QStringLiteral("/quote/proceed/Q-7"), R"({"status":"ok"})")));
        QCOMPARE(QString::fromStdString(await(repo->proceedToBind(QStringLiteral("Q-7"))).dump()),
                 QStringLiteral("{}"));
    }

    void idsStayOnePathSegment()
    {
        // Encoded, the slash and question mark stay inside the id; the sandbox decodes the path.
        QVERIFY(sandbox.addFault(answer(QStringLiteral("/quote/cyber/Q/1?x#y"), R"({"result":{"id":"Q/1?x#y"}})")));
        // Left unencoded, the slash would split the id into two segments, the question mark would
        // begin a query, and the part after the hash would be a fragment, which HTTP does not
        // send. The injected answer would then not match.
        const Quote q = await(repo->getQuoteDetail(QStringLiteral("cyber"), QStringLiteral("Q/1?x#y")));
        QCOMPARE(q.id, QStringLiteral("Q/1?x#y"));
        QCOMPARE(requests(QStringLiteral("/quote/cyber/Q/1?x#y")), 1);
    }

    // Absent answers are normal and give an empty object; answers of the wrong kind are failures
    // that name the field.
    void storedAnswers_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("answers"); // compact JSON, or the start of the failure
        QTest::newRow("object") << R"({"result":{"answers":{"revenue":5,"special":{"country":"FR"}}}})"
                                << R"({"revenue":5,"special":{"country":"FR"}})";
        // The answers may also arrive as a string that itself holds JSON. The escaped text is
        // parsed a second time and gives the same kind of object as the row above.
        QTest::newRow("text holding an object") << "{\"result\":{\"answers\":\"{\\\"revenue\\\":5}\"}}"
                                                << R"({"revenue":5})";
        QTest::newRow("no result") << R"({"result":null})"
                                   << "{}";
        QTest::newRow("no answers") << R"({"result":{"id":"Q-1"}})"
                                    << "{}";
        QTest::newRow("text that holds no object") << R"({"result":{"answers":"not json"}})"
                                                   << "failure: result.answers: ";
        QTest::newRow("answers of another type") << R"({"result":{"answers":[1]}})"
                                                 << "failure: result.answers: ";
        QTest::newRow("result of another type") << R"({"result":"Q-1"})"
                                                << "failure: result: ";
    }
    // Success and failure end up in one string, and the "failure: " prefix keeps an exception's
    // text from being taken for JSON.
    void storedAnswers()
    {
        QFETCH(QString, body);
        QFETCH(QString, answers);
        QVERIFY(sandbox.addFault(answer(QStringLiteral("/quote/pi/Q-9"), body)));
        QString got;
        try {
            got = QString::fromStdString(
                await(repo->getQuoteAnswers(QStringLiteral("pi"), QStringLiteral("Q-9"))).dump());
        } catch (const std::exception& e) {
            got = QStringLiteral("failure: ") + QString::fromUtf8(e.what());
        }
        // Comparing the start is enough for the "{}" rows too: an object with contents would have
        // a quotation mark after the brace.
        QVERIFY2(got.startsWith(answers), qPrintable(got));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included below it.
TARNWELL_TEST_MAIN(QuoteRepositoryTest, QCoreApplication)
#include "tst_quote_repository.moc"
