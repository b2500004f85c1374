// "/voice/extract" over verified TLS, as the quote form's extraction client calls it: the answer's
// shape, the bearer, refused bodies, and the faults that tests of the client inject.

#include "sandbox_session.h"

#include <QtTest>

#include <chrono>

namespace {

// Calls the extraction endpoint through one SandboxSession that initTestCase starts and signs in
// to, so the tests share a session and a token. The extract overloads post JSON with the bearer,
// while tests that depend on the exact bytes of a body use _session.send. Faults are queued over
// the control channel just before the request that is to meet them. Failures that the session
// records are judged once, in cleanupTestCase.
const std::string kExtract = "/api/v1/voice/extract";

// Built in code: moc reads raw string literals poorly.
const json kFields = json::array({
    {{"id", "company_name"}, {"label", "Applicant's legal name"}, {"type", "company"}},
    {{"id", "employees"}, {"label", "Number of employees"}, {"type", "number"}},
    {{"id", "revenue"}, {"label", "Annual gross revenue (%currencycode%)"}, {"type", "money"}},
    {{"id", "mfa"},
     {"label", "Is multi-factor authentication enforced for remote access and e-mail?"},
     {"type", "yesno"}},
    {{"id", "patch_days"},
     {"label", "Days to apply critical security patches"},
     {"type", "slider"},
     {"min", 5},
     {"max", 60},
     {"increment", 5}},
    {{"id", "industry"}, {"label", "Industry classification (NAICS)"}, {"type", "industry"}},
});

} // namespace

class TestSandboxVoice : public QObject {
    Q_OBJECT

    SandboxSession _session;
    std::string _jwt;

    // Returns the reply whatever its status, so the caller has to check it. The token is a
    // parameter so that needsTheBearer can send a damaged one.
    Reply extract(const json& body, const std::string& jwt)
    {
        return _session.post(kExtract, body, {{"Authorization", "Bearer " + jwt}});
    }
    Reply extract(const json& body) { return extract(body, _jwt); }

    // Must run before the request that is to meet the fault. A failing QCOMPARE leaves only this
    // helper: the test is marked as failed, but the calling slot runs on.
    void queueFault(const json& fault)
    {
        const auto reply = _session.control("/__sandbox/faults", fault);
        QCOMPARE(reply.status, 200);
    }

private slots:
    // The session has to be started before signIn. A sign-in answer without "jwt" gives an empty
    // token, and the failed check here keeps Qt Test from running the other tests.
    void initTestCase()
    {
        _session.start({"--control-token", kControlToken});
        _jwt = _session.signIn().value("jwt", "");
        QVERIFY(!_jwt.empty());
    }

    void cleanupTestCase()
    {
        // finish() comes before the check, so that a failure recorded while the session ends still
        // counts.
        _session.finish();
        QVERIFY2(_session.failures.empty(), qPrintable(QString::fromStdString(json(_session.failures).dump())));
    }

    void answersTheActionsOfAChunk()
    {
        // Spoken numbers arrive as words without punctuation. The chunk says nothing of patch_days
        // or industry, so these two offered fields must not appear among the actions.
        const auto reply = extract({{"transcript", "the insured is harbour lane bakery forty two employees annual "
                                                   "revenue two point five million and mfa is enforced"},
                                    {"fields", kFields}});
        QCOMPARE(reply.status, 200);
        const json& result = reply.data["result"];
        QVERIFY(result["elapsedMs"].is_number_integer());
        QCOMPARE(QString::fromStdString(result["model"].get<std::string>()), QString("tarnwell-rules-1"));
        json got = json::array();
        for (const auto& action : result["actions"]) {
            // Every member the client checks, in the order it logs them.
            std::vector<std::string> keys;
            for (const auto& item : action.items())
                keys.push_back(item.key());
            // Compares the whole list of names, so an extra member fails as well as a missing one.
            QCOMPARE(QString::fromStdString(json(keys).dump()), QString(R"(["action","field","message","value"])"));
            QVERIFY(action["message"].is_string());
            got.push_back({action["action"], action["field"], action["value"]});
        }
        // Numbers and amounts are expected as texts of plain digits: "two point five million"
        // becomes "2500000", not 2500000.
        QCOMPARE(QString::fromStdString(got.dump()),
                 QString(R"([["set","company_name","Harbour Lane Bakery"],["set","employees","42"],)"
                         R"(["set","revenue","2500000"],["set","mfa","yes"]])"));
    }

    void searchesAndSetsAnIndustry()
    {
        // Index 5 is the industry entry of kFields; a field inserted before it would shift the
        // index.
        const json industry = json::array({kFields[5]});
        auto reply = extract({{"transcript", "industry is dentists"}, {"fields", kFields}});
        // The message quotes the whole chunk after the field's label, while the value holds just
        // the words to search for.
        const json expected = json::array({{{"action", "search"},
                                            {"field", "industry"},
                                            {"message", "Industry classification (NAICS): \"industry is dentists\""},
                                            {"value", "dentists"}}});
        QCOMPARE(QString::fromStdString(reply.data["result"]["actions"].dump()),
                 QString::fromStdString(expected.dump()));
        // The second request offers the industry alone, together with results to choose from. "the
        // first one" then means entry 0, and its full name comes back as the value.
        reply = extract({{"transcript", "the first one"},
                         {"fields", industry},
                         {"industryOptions", {"Offices of Dentists", "Dental Laboratories"}}});
        QCOMPARE(QString::fromStdString(reply.data["result"]["actions"][0]["value"].dump()),
                 QString(R"("Offices of Dentists")"));
    }

    void aChunkThatNamesNoFieldChangesNothing()
    {
        const auto reply = extract({{"transcript", "the weather is nice today"}, {"fields", kFields}});
        QCOMPARE(reply.status, 200);
        // Finding nothing is a normal answer: status 200 with an empty list, not null and not an
        // error.
        QCOMPARE(QString::fromStdString(reply.data["result"]["actions"].dump()), QString("[]"));
    }

    void needsTheBearer()
    {
        // The body is a valid one, so a 401 can come only from the missing or altered token.
        const json body = {{"transcript", "employees forty two"}, {"fields", kFields}};
        QCOMPARE(_session.post(kExtract, body).status, 401);
        QCOMPARE(extract(body, _jwt + "x").status, 401);
    }

    void refusesBadBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("transcript=x") << "Request body must be a JSON object";
        QTest::newRow("no fields") << QByteArray(R"({"transcript":"x","fields":[]})")
                                   << "\"fields\" must be a non-empty list";
        // 2001 characters are one more than the limit. The field beside them is well formed, so
        // the length is the only reason to refuse.
        QTest::newRow("a transcript over the limit") << QByteArray(
            R"({"transcript":")" + QByteArray(2001, 'a') + R"(","fields":[{"id":"a","label":"b","type":"text"}]})")
                                                     << "Transcript too long (at most 2000 characters)";
    }

    void refusesBadBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        // Sends the bytes as they are, because a row such as transcript=x could not be passed as a
        // json value. The content type is therefore set by hand.
        const auto reply = _session.send("POST", kExtract, body.toStdString(),
                                         {{"Authorization", "Bearer " + _jwt}, {"Content-Type", "application/json"}});
        QCOMPARE(reply.status, 400);
        // The extraction client reports "error"; other clients read "message".
        QCOMPARE(QString::fromStdString(reply.data.value("error", "")), error);
        QCOMPARE(QString::fromStdString(reply.data.value("message", "")), error);
    }

    void faultsReachIt()
    {
        // Without a fault this body gives one action, employees set to "42"; the checks below
        // build on that.
        const json body = {{"transcript", "employees forty two"}, {"fields", kFields}};
        queueFault({{"path", kExtract},
                    {"mode", "status"},
                    {"status", 503},
                    {"body", R"({"error":"Model overloaded"})"},
                    {"contentType", "application/json"}});
        auto reply = extract(body);
        QCOMPARE(reply.status, 503);
        QCOMPARE(QString::fromStdString(reply.data.value("error", "")), QString("Model overloaded"));

        // Replaces "actions" alone; "model" must still come from the real answer.
        queueFault({{"path", kExtract}, {"mode", "result"}, {"result", {{"actions", "not a list"}}}});
        reply = extract(body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(QString::fromStdString(reply.data["result"]["actions"].dump()), QString(R"("not a list")"));
        QCOMPARE(QString::fromStdString(reply.data["result"]["model"].dump()), QString(R"("tarnwell-rules-1")"));

        // 12.5 is a number, but not the integer that a normal answer carries in "elapsedMs".
        queueFault({{"path", kExtract}, {"mode", "result"}, {"result", {{"elapsedMs", 12.5}}}});
        reply = extract(body);
        QCOMPARE(QString::fromStdString(reply.data["result"]["elapsedMs"].dump()), QString("12.5"));
        QCOMPARE(reply.data["result"]["actions"].size(), std::size_t(1));

        queueFault({{"path", kExtract}, {"mode", "delay"}, {"delayMs", 400}});
        // Only the lower bound is checked, so a slow machine cannot fail the test, and
        // steady_clock is not moved by changes of the system time.
        const auto started = std::chrono::steady_clock::now();
        reply = extract(body);
        QVERIFY(std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(400));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.data["result"]["actions"][0]["value"].get<std::string>(), std::string("42"));

        // The status stays 200 and only the body is broken. A discarded value is what the JSON
        // library gives for text it could not parse without throwing.
        queueFault({{"path", kExtract}, {"mode", "malformed"}});
        reply = extract(body);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.data.is_discarded());

        // The result mode replaces members only of a real answer.
        QCOMPARE(_session.control("/__sandbox/faults", {{"mode", "result"}}).status, 400);
    }

    void keepsWhatTheClientSent()
    {
        // Written out as text rather than built as json, so that the order of members and the
        // spacing are known and can be compared exactly.
        const std::string body = R"({"transcript":"employees forty two","fields":[{"id":"employees",)"
                                 R"("label":"Number of employees","type":"number"}],"industryOptions":["A"]})";
        _session.send("POST", kExtract, body,
                      {{"Authorization", "Bearer " + _jwt}, {"Content-Type", "application/json"}});
        const auto reply = _session.get("/__sandbox/voice/requests", kControl);
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.data.is_array() && !reply.data.empty());
        // Earlier tests have sent requests to the same sandbox, so the last entry is the one to
        // compare.
        QCOMPARE(QString::fromStdString(reply.data.back().get<std::string>()), QString::fromStdString(body));
    }
};

// The guiless main needs no display. The moc include after it is required because a class with
// Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestSandboxVoice)
#include "tst_sandbox_voice.moc"
