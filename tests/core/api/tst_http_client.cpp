// The HTTP layer against the real sandbox over TLS: answers, error kinds and time-outs.

#include "core/api/http_client.h"
#include "test_env.h"
#include "tls_test_server.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

using namespace tarnwell;
using namespace tarnwell::testing;
using api::RequestErrorKind;

// Makes calls through HttpClient and checks that each ends either in a Response or in a
// RequestError of the right kind, with status, body and message where they apply. The shared
// sandbox gives ordinary answers and those queued with addFault(); a TlsTestServer of the test's
// own is used where size or pace of the answer matters. init() resets the sandbox before each row,
// so a fault that was not used up cannot reach the next one. The last tests delete the client
// while its calls are unfinished. The metatype declarations let both types serve as table columns.
Q_DECLARE_METATYPE(RequestErrorKind)
Q_DECLARE_METATYPE(tarnwell::api::QueryParameters)

class HttpClientTest : public QObject {
    Q_OBJECT

    SandboxProcess sandbox;

    // Built anew for each client, so a test can change its copy freely. The sandbox must be
    // running by then, as its base URL goes in here.
    api::BaseOptions options(std::chrono::milliseconds receive = std::chrono::seconds(30))
    {
        api::BaseOptions o;
        o.baseUrl = sandbox.baseUrl();
        o.connectTimeout = std::chrono::seconds(5);
        o.receiveTimeout = receive;
        o.headers = {{QStringLiteral("Accept"), QStringLiteral("application/json")}};
        return o;
    }

    // The client is built directly in the caller's variable, so HttpClient needs neither a copy
    // nor a move constructor for this.
    api::HttpClient client(std::chrono::milliseconds receive = std::chrono::seconds(30))
    {
        return api::HttpClient(options(receive));
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY2(sandbox.start(), qPrintable(sandbox.error()));
        useSandbox(sandbox);
    }
    void init() { QVERIFY(sandbox.reset()); }

    void queryString_data()
    {
        QTest::addColumn<api::QueryParameters>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no parameters, no query string") << api::QueryParameters{} << "https://h/api/v1/naic/search";
        // The & inside the value becomes %26, or it would be read as the start of another
        // parameter; the & between the pairs stays. The pairs come out as listed, `term` before
        // `lang`.
        QTest::newRow("each key and value encoded") << api::QueryParameters{{"term", "food & drink"}, {"lang", "en"}}
                                                    << "https://h/api/v1/naic/search?term=food%20%26%20drink&lang=en";
        // The letter ü is the two UTF-8 bytes C3 BC, and each is escaped separately.
        QTest::newRow("non-ASCII text") << api::QueryParameters{{"q", "Müller"}}
                                        << "https://h/api/v1/naic/search?q=M%C3%BCller";
    }
    void queryString()
    {
        QFETCH(api::QueryParameters, query);
        QFETCH(QString, expected);
        // No request is sent here; the host is only text for building the address.
        api::RequestOptions o;
        o.baseUrl = QStringLiteral("https://h/api/v1");
        o.path = QStringLiteral("/naic/search");
        o.queryParameters = query;
        // FullyEncoded keeps the escapes; QUrl's default form decodes some of them for display and
        // would hide a mistake.
        QCOMPARE(o.uri().toString(QUrl::FullyEncoded), expected);
    }

    void answers_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body"); // compact JSON of the decoded body
        QTest::addColumn<bool>("isError");

        // Zero bytes are not valid JSON, so an empty body must become null without being parsed;
        // dump() then writes "null".
        QTest::newRow("204 without body is an empty answer, not an error")
            << QJsonObject{{"mode", "status"}, {"status", 204}, {"body", ""}} << 204 << "null" << false;
        QTest::newRow("500 with a JSON body is a bad response with the decoded body")
            << QJsonObject{{"mode", "status"},
                           {"status", 500},
                           {"body", R"({"message":"boom"})"},
                           {"contentType", "application/json"}}
            << 500 << R"({"message":"boom"})" << true;
        // Text that is not JSON is kept as a JSON string, which is why the expected dump has
        // quotes around it.
        QTest::newRow("500 with plain text keeps the text")
            << QJsonObject{{"mode", "status"}, {"status", 500}, {"body", "Service down"}, {"contentType", "text/plain"}}
            << 500 << R"("Service down")" << true;
        QTest::newRow("202 is success") << QJsonObject{{"mode", "status"},
                                                       {"status", 202},
                                                       {"body", R"({"result":1})"},
                                                       {"contentType", "application/json"}}
                                        << 202 << R"({"result":1})" << false;
    }
    void answers()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, isError);
        // The fault answers in place of the real /ping, which would refuse this client with a 401
        // for lack of a token.
        QVERIFY(sandbox.addFault(fault));
        auto http = client();
        try {
            const auto r = await(http.get(QStringLiteral("/ping")));
            // QVERIFY returns from the test on failure, so an answer where an error was expected
            // ends here. The catch block covers the opposite mix-up.
            QVERIFY(!isError);
            QCOMPARE(r.statusCode, status);
            QCOMPARE(QString::fromStdString(r.data.dump()), body);
        } catch (const api::RequestError& e) {
            QVERIFY2(isError, qPrintable(e.toString()));
            QCOMPARE(e.kind(), RequestErrorKind::badResponse);
            QVERIFY(e.response());
            QCOMPARE(e.response()->statusCode, status);
            QCOMPARE(QString::fromStdString(e.response()->data.dump()), body);
        }
    }

    void failures_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<RequestErrorKind>("kind");
        QTest::newRow("a server that does not answer in time")
            << QJsonObject{{"mode", "delay"}, {"delayMs", 2500}} << RequestErrorKind::receiveTimeout;
        QTest::newRow("a dropped connection") << QJsonObject{{"mode", "drop"}} << RequestErrorKind::connectionError;
        // The HTTP exchange itself succeeds and only decoding fails, so this is neither a
        // connection error nor a bad response.
        QTest::newRow("a malformed JSON answer") << QJsonObject{{"mode", "malformed"}} << RequestErrorKind::unknown;
    }
    void failures()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(RequestErrorKind, kind);
        QVERIFY(sandbox.addFault(fault));
        // 800 ms is well under the first row's delay of 2500 ms, so the client gives up long
        // before that answer comes.
        auto http = client(std::chrono::milliseconds(800));
        try {
            await(http.get(QStringLiteral("/ping")));
            QFAIL("expected a request error");
        } catch (const api::RequestError& e) {
            QCOMPARE(e.kind(), kind);
            // The message is optional in the type, but each of these kinds has to bring one with
            // text in it.
            QVERIFY(e.message() && !e.message()->isEmpty());
        }
    }

    // Answers are read whole into memory, so one over the limit is refused: by its declared length
    // before any of it is read, or by the bytes received.
    void answersOverTheLimitAreRefused_data()
    {
        QTest::addColumn<bool>("streamed"); // chunked, without a length
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("limit"); // 0: the client's default
        QTest::addColumn<QString>("refusal");

        constexpr qint64 MiB = 1024 * 1024;
        QTest::newRow("a declared length over the default limit")
            << false << 200 << 9 * MiB << qint64(0) << "larger than the limit of 8 MiB";
        // Without a declared length the client can only notice by counting; 64 MiB is eight times
        // the limit, so it has to stop long before the end.
        QTest::newRow("a chunked answer running past the default limit")
            << true << 200 << 64 * MiB << qint64(0) << "larger than the limit of 8 MiB";
        QTest::newRow("a refusal over the limit") << false << 500 << 9 * MiB << qint64(0) << "8 MiB";
        // 100 KiB would pass under the default limit, so the refusal shows that the call's own
        // limit replaces it.
        QTest::newRow("a limit of the call's own") << true << 200 << 100 * 1024ll << 64 * 1024ll << "64 KiB";
        // The limit itself is still allowed: 65536 bytes against 65536. An off-by-one in the
        // comparison would fail this row.
        QTest::newRow("an answer of exactly the limit is read") << false << 200 << 64 * 1024ll << 64 * 1024ll << "";
        // A call can also raise the limit: the same 9 MiB that the first row refuses is read here
        // under 16 MiB.
        QTest::newRow("a call's own larger limit") << true << 200 << 9 * MiB << 16 * MiB << "";
    }
    void answersOverTheLimitAreRefused()
    {
        QFETCH(bool, streamed);
        QFETCH(int, status);
        QFETCH(qint64, size);
        QFETCH(qint64, limit);
        QFETCH(QString, refusal);
        TlsTestServer server;
        QVERIFY(server.start());
        const std::string path = "/api/v1/big";
        if (streamed) {
            server.stream(path, status, std::size_t(size), 64 * 1024, std::chrono::milliseconds(0));
        } else {
            // The head has 11 bytes and the tail 2. For a size of 65536 the text in between gets
            // 65523, so the whole body has exactly the wanted length, which the row at the limit
            // depends on.
            const std::string head = "{\"result\":\"";
            const std::string tail = "\"}";
            server.answer(path, status, head + std::string(std::size_t(size) - head.size() - tail.size(), 'x') + tail);
        }
        api::BaseOptions o = options();
        o.baseUrl = server.origin() + QStringLiteral("/api/v1");
        api::HttpClient http(o);
        // 0 becomes "no limit given", which leaves the client's default in force; passing 0 on as
        // a limit would be a different request.
        const std::optional<qint64> own = limit > 0 ? std::optional<qint64>(limit) : std::nullopt;
        try {
            const auto r = await(http.get(QStringLiteral("/big"), {}, own));
            QVERIFY2(refusal.isEmpty(), "an answer over the limit was read");
            // The 13 bytes around the text are taken off. Streamed answers are built to the same
            // shape, so one formula serves both.
            QCOMPARE(qint64(r.data["result"].get_ref<const std::string&>().size()), size - 13);
        } catch (const api::RequestError& e) {
            QVERIFY2(!refusal.isEmpty(), qPrintable(e.toString()));
            // The kind is the same for status 200 and 500: what failed is reading the body, not
            // the request. The status is still reported, but the data stays null, with no
            // half-read body passed on.
            QCOMPARE(e.kind(), RequestErrorKind::unknown);
            QVERIFY2(e.message()->contains(refusal), qPrintable(e.toString()));
            QVERIFY(e.response());
            QCOMPARE(e.response()->statusCode, status);
            QVERIFY(e.response()->data.is_null());
        }
    }

    // The receive time-out bounds the whole answer: a server sending a byte now and then, each
    // well within the time-out, still runs out of time.
    void theReceiveTimeOutIsADeadline_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<bool>("timesOut");
        // 40 bytes at 150 ms each take about 6 seconds against a deadline of 1 second. A time-out
        // that began again with each byte would not fire, as no gap is longer than 150 ms.
        QTest::newRow("one byte every 150 ms") << 1 << 150 << true;
        QTest::newRow("the status, then silence") << 1 << 5000 << true;
        // One chunk of 4096 holds all 40 bytes, so this row shows that the short deadline does not
        // hurt a prompt answer.
        QTest::newRow("a whole answer at once") << 4096 << 0 << false;
    }
    void theReceiveTimeOutIsADeadline()
    {
        QFETCH(int, chunk);
        QFETCH(int, intervalMs);
        QFETCH(bool, timesOut);
        TlsTestServer server;
        QVERIFY(server.start());
        server.stream("/api/v1/drip", 200, 40, std::size_t(chunk), std::chrono::milliseconds(intervalMs));
        api::BaseOptions o = options(std::chrono::milliseconds(1000));
        o.baseUrl = server.origin() + QStringLiteral("/api/v1");
        api::HttpClient http(o);
        try {
            const auto r = await(http.get(QStringLiteral("/drip")));
            QVERIFY2(!timesOut, "a dripping answer was waited for to its end");
            // 40 bytes less the 13 around the text leave 27.
            QCOMPARE(r.data["result"].get_ref<const std::string&>().size(), size_t(27));
        } catch (const api::RequestError& e) {
            QVERIFY2(timesOut, qPrintable(e.toString()));
            QCOMPARE(e.kind(), RequestErrorKind::receiveTimeout);
            QCOMPARE(*e.message(), QStringLiteral("The service did not answer within 1000 ms"));
        }
    }

    void refusedConnectionIsAConnectionError()
    {
        api::BaseOptions o;
        // Nothing is expected to listen on port 1 of the local machine, so the connection is
        // refused at once and no time-out is involved.
        o.baseUrl = QStringLiteral("https://127.0.0.1:1/api/v1");
        api::HttpClient http(o);
        try {
            await(http.get(QStringLiteral("/ping")));
            QFAIL("expected a request error");
        } catch (const api::RequestError& e) {
            QCOMPARE(e.kind(), RequestErrorKind::connectionError);
            // No server answered, so there is no response to attach; callers must check for one
            // before they read a status.
            QVERIFY(!e.response());
        }
    }

    void untrustedCertificateIsRefused()
    {
        // A server whose certificate no trusted CA signed: TLS verification must stop the call.
        QTemporaryDir dir;
        const QString key = dir.filePath(QStringLiteral("k.pem")), cert = dir.filePath(QStringLiteral("c.pem"));
        QProcess openssl;
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.setStandardErrorFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=localhost",
                       "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout", key, "-out", cert});
        // This also fails when the program could not be started, so the test needs openssl on the
        // path.
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
        // Declared after `dir`, so the server is gone before its key and certificate files are
        // deleted.
        SandboxProcess rogue({QStringLiteral("--cert"), cert, QStringLiteral("--key"), key});
        QVERIFY2(rogue.start(), qPrintable(rogue.error()));
        api::BaseOptions o;
        o.baseUrl = rogue.baseUrl();
        api::HttpClient http(o);
        try {
            await(http.get(QStringLiteral("/ping")));
            QFAIL("an untrusted server was accepted");
        } catch (const api::RequestError& e) {
            QCOMPARE(e.kind(), RequestErrorKind::badCertificate);
        }
        // The call must stop in the TLS handshake: no request reached the server, so it saw
        // neither path nor headers.
        QCOMPARE(rogue.count(QStringLiteral("/api/v1/ping")), 0);
    }

    void requestHooksRunInArrivalOrder()
    {
        // The hook finishes without suspending, so the list shows the order in which the client
        // calls hooks.
        struct Recorder : api::Interceptor {
            QStringList order;
            QCoro::Task<> onRequest(api::RequestOptions& o) override
            {
                order << o.path;
                co_return;
            }
        };
        auto http = client();
        // Shared with the client, so the test can read the list afterwards.
        auto recorder = std::make_shared<Recorder>();
        http.addInterceptor(recorder);
        std::vector<QCoro::Task<api::Response>> calls;
        // All five calls are started before any is awaited; awaiting each in turn would force the
        // order the test wants to observe.
        for (int i = 0; i < 5; ++i)
            calls.push_back(http.get(QStringLiteral("/nothing-%1").arg(i)));
        for (auto& c : calls) {
            try {
                // These paths need not exist, and an error is as good as an answer here: only the
                // order of the hooks counts.
                await(std::move(c));
            } catch (const api::RequestError&) {
            }
        }
        // The extra parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(recorder->order, (QStringList{"/nothing-0", "/nothing-1", "/nothing-2", "/nothing-3", "/nothing-4"}));
    }

    // Sign-out deletes the client while a call's hook still reads the keyring. Calls queued behind
    // it end without running a hook: what the hooks use (the token store) goes with the client.
    void clientGoneWhileAHookWaits()
    {
        // The hook suspends for 100 ms, which leaves time to delete the client in the middle of
        // it. The timer lives in the coroutine's frame and so lasts until the wait is over.
        struct Slow : api::Interceptor {
            int started = 0;
            QCoro::Task<> onRequest(api::RequestOptions&) override
            {
                ++started;
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(100);
                co_await timer;
            }
        };
        auto slow = std::make_shared<Slow>();
        auto http = std::make_unique<api::HttpClient>(options());
        http->addInterceptor(slow);
        // The first call enters its hook right away and suspends there; the second has to wait
        // behind it.
        auto first = http->get(QStringLiteral("/nothing"));
        auto queued = http->get(QStringLiteral("/nothing-either"));
        // The event loop has not run since the calls were made, so both are unfinished at this
        // point.
        http.reset();
        // Tasks can be moved but not copied, so the loop goes over pointers to them.
        for (auto* call : {&first, &queued}) {
            try {
                await(std::move(*call));
                QFAIL("a call outlived its client");
            } catch (const api::RequestError& e) {
                QCOMPARE(e.kind(), RequestErrorKind::cancel);
            }
        }
        // 1 and not 2: the queued call ended without entering its hook. The test's own share keeps
        // `slow` readable after the client is gone.
        QCOMPARE(slow->started, 1);
    }

    // The client deleted with a call on the wire (sign-out, or the program closing): the call ends
    // as cancelled at once, instead of waiting for good on a reply that went with the client.
    void clientGoneWithACallOnTheWire()
    {
        QVERIFY(sandbox.addFault(QJsonObject{{"mode", "delay"}, {"delayMs", 3000}}));
        auto http = std::make_unique<api::HttpClient>(options());
        std::optional<RequestErrorKind> ended;
        bool answered = false;
        // The coroutine reaches `ended` and `answered` through the lambda's captures, which live
        // in the lambda object. It therefore needs a name and must outlive the task; a temporary
        // lambda would leave the coroutine with dangling references.
        const auto call = [&](QCoro::Task<api::Response> task) -> QCoro::Task<> {
            try {
                co_await task;
                answered = true;
            } catch (const api::RequestError& e) {
                ended = e.kind();
            }
        };
        // Starts at once and is held without being awaited, so the test can go on and delete the
        // client meanwhile.
        auto running = call(http->get(QStringLiteral("/ping")));
        QTest::qWait(300); // sent; the answer is held back
        QVERIFY(!ended && !answered);
        http.reset();
        // The server holds its answer for 3000 ms and only about 300 have passed, so an end within
        // the next 1000 ms can only come from deleting the client.
        QTRY_VERIFY_WITH_TIMEOUT(ended.has_value(), 1000);
        QCOMPARE(*ended, RequestErrorKind::cancel);
        QVERIFY(!answered);
    }
};

TARNWELL_TEST_MAIN(HttpClientTest, QCoreApplication)
#include "tst_http_client.moc"
