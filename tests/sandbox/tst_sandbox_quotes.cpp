// Black-box checks of the sandbox's quote list, detail, pricing, binding and quote slips: each
// case starts the real binary and talks to it over verified TLS.

#include "sandbox_process.h"
#include "sandbox_session.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The product names as they appear in the request paths; the seed check goes through all of them
// for both offices.
const std::vector<std::string> kProducts = {"cyber", "pi", "do"};
// Seed quotes of the demo office: for stamping, quoted with a broken slip image, quoted.
const std::string kForStamping = "Q-000006";
const std::string kBrokenSlip = "Q-000002";
const std::string kQuoted = "Q-000001";

httplib::Headers bearer(const std::string& jwt)
{
    return {{"Authorization", "Bearer " + jwt}};
}

// Signs in again on each call. An answer without a jwt gives an empty text, which then shows up as
// refused calls.
std::string jwtOf(SandboxSession& ctx, const std::string& email = kDemo)
{
    return ctx.signIn(email).value("jwt", "");
}

// Checks for status 200 under the caller's line and unwraps the result. A null return is a normal
// outcome, since the service answers 200 with a null result for a quote or product it does not
// find.
json resultOf(SandboxSession& ctx, const Reply& reply, const std::string& what, int line)
{
    ctx.checkEqual(reply.status, 200, "status of " + what, line);
    return reply.data.is_object() && reply.data.contains("result") ? reply.data["result"] : json();
}

json detailOf(SandboxSession& ctx, const std::string& jwt, const std::string& product, const std::string& id)
{
    return resultOf(ctx, ctx.get("/api/v1/quote/" + product + "/" + id, bearer(jwt)), "detail of " + id, __LINE__);
}

// The reply stays unchecked because callers expect 200, 404 or 409 depending on the quote and the
// office.
Reply proceed(SandboxSession& ctx, const std::string& jwt, const std::string& id)
{
    return ctx.send("POST", "/api/v1/quote/proceed/" + id, "{}", bearer(jwt));
}

// A body with only answers creates a quote and the new id is returned. A body that also names an
// id replaces the answers of that quote.
std::string submit(SandboxSession& ctx, const std::string& jwt, const std::string& product, const json& body)
{
    const json result =
        resultOf(ctx, ctx.send("POST", "/api/v1/quote/" + product, body.dump(), bearer(jwt)), "submit", __LINE__);
    return result.value("id", "");
}

// The detail once pricing has run, or the last detail seen after five seconds.
json pricedDetail(SandboxSession& ctx, const std::string& jwt, const std::string& product, const std::string& id)
{
    json detail;
    // One hundred tries with 50 ms between them make up the five seconds, plus the time of the
    // calls themselves.
    for (int i = 0; i < 100; ++i) {
        detail = detailOf(ctx, jwt, product, id);
        // A result that is still null is not an object, so the loop goes on until the prices are
        // there.
        if (detail.is_object() && detail["quoteresults"].is_object()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // This may still be an unpriced detail, so a caller that goes into the results has to check
    // that they are an object first.
    return detail;
}

bool numberOrNull(const json& v)
{
    return v.is_null() || v.is_number();
}
bool textOrNull(const json& v)
{
    return v.is_null() || v.is_string();
}

// The keys and types the client's parser insists on.
void checkListed(SandboxSession& ctx, const json& q, const std::string& product)
{
    // The question mark only keeps the failure text readable when the id is missing.
    const std::string id = q.value("id", "?");
    ctx.check(q["id"].is_string() && q["created"].is_string() && q["status"].is_number_integer(),
              id + " has a text id and created and a whole-number status", __LINE__);
    for (const char* key : {"user", "broker", "underwriter"})
        ctx.check(numberOrNull(q[key]), id + " " + key + " is a number or null", __LINE__);
    for (const char* key : {"insured", "country", "industry"})
        ctx.check(textOrNull(q[key]), id + " " + key + " is a text or null", __LINE__);
    ctx.checkEqual(q.value("product", ""), product, id + " product", __LINE__);
}

// Expects a quote that already has its results. It checks the types of the outer keys first, then
// that id and status agree with the quote around them, and then every underwriter's option.
void checkResults(SandboxSession& ctx, const json& d)
{
    const std::string id = d.value("id", "?");
    const json& r = d["quoteresults"];
    ctx.check(r["companies"].is_array() && r["quotes"].is_array() && r["status"].is_number_integer()
                  && r["message"].is_string() && r["id"].is_string() && r["selectedoption"].is_number_integer()
                  && r["selectedquote"].is_number_integer(),
              id + " results have the client's keys and types", __LINE__);
    ctx.checkEqual(r.value("id", ""), id, id + " results id (the client takes it as the quote id)", __LINE__);
    // The two fallbacks differ on purpose: if both statuses were missing, 0 against -1 would still
    // fail.
    ctx.checkEqual(r.value("status", 0), d.value("status", -1), id + " results status equals the quote's", __LINE__);
    for (const auto& o : r["quotes"]) {
        // The flag gathers all type checks of one option, so an option gives one result that names
        // its underwriter.
        bool ok = o["underwriter"].is_number_integer() && o["status"].is_number_integer()
                  && numberOrNull(o["declined_reason"]) && textOrNull(o["message"]) && o["hide_deductible"].is_boolean()
                  && o["soft_decline"].is_boolean();
        // Builds the nine names limit1 to limit3, premium1 to premium3 and deductible1 to
        // deductible3. Each may be null, as for a limit that was not asked for.
        for (const char* key : {"limit", "premium", "deductible"})
            for (int n = 1; n <= 3; ++n)
                ok = ok && numberOrNull(o[key + std::to_string(n)]);
        ctx.check(ok, id + " option of " + o.value("underwriter", json()).dump() + " has the client's types", __LINE__);
    }
}

// Tries four endpoints, each without a bearer and with a damaged one, which makes eight refusals.
// One of them is the binding call, so the quote's status is read afterwards with a valid bearer
// and must still be 6.
void bearerRequired(SandboxSession& ctx)
{
    // One character added to a valid jwt is enough to make it invalid.
    const std::string forged = jwtOf(ctx) + "x";
    for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
             {"GET", "/api/v1/quotes/cyber"},
             {"GET", "/api/v1/quote/cyber/" + kQuoted},
             {"POST", "/api/v1/quote/proceed/" + kForStamping},
             {"GET", "/api/v1/form/slip/cyber/" + kQuoted + "/languages/101"}}) {
        for (const auto& headers : {httplib::Headers{}, bearer(forged)})
            checkRefused(ctx, ctx.send(method, path, "{}", headers), 401, "Unauthorized", __LINE__,
                         method + " " + path);
    }
    // Nothing was bound by the refused calls.
    CHECK_EQ(detailOf(ctx, jwtOf(ctx), "do", kForStamping).value("status", 0), 6);
}

// Gathers the ids, statuses and days of each office over all products, then compares the offices
// and tries the second one on quotes of the first.
void seedAndIsolation(SandboxSession& ctx)
{
    const std::string demo = jwtOf(ctx);
    const std::string second = jwtOf(ctx, kSecond);
    const auto now = std::time(nullptr);
    std::map<std::string, std::set<std::string>> ids;
    for (const auto& [who, jwt] : {std::pair{kDemo, demo}, std::pair{kSecond, second}}) {
        // Statuses and days are collected per office over all three products, so no single product
        // has to cover them all.
        std::set<int> statuses;
        std::set<std::string> days;
        for (const auto& product : kProducts) {
            const json list = resultOf(ctx, ctx.get("/api/v1/quotes/" + product, bearer(jwt)), product, __LINE__);
            CHECK(list.is_array());
            for (const auto& q : list) {
                checkListed(ctx, q, product);
                statuses.insert(q.value("status", 0));
                // The first ten characters of the ISO text are the year, month and day, so quotes
                // of the same day count once.
                days.insert(q.value("created", "").substr(0, 10));
                ids[who].insert(q.value("id", ""));
                // Zeroed first because strptime sets only the fields it reads.
                std::tm tm{};
                ctx.check(strptime(q.value("created", "").c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm) != nullptr,
                          "created is an ISO date-time", __LINE__);
                // The text ends in Z, so timegm reads it as UTC. A local-time conversion would
                // shift the age by the machine's time zone.
                const auto age = now - timegm(&tm);
                // The limit is 200 days of 86,400 seconds, or 17,280,000 seconds. A negative age
                // would mean a quote created in the future.
                ctx.check(age >= 0 && age < 200L * 86400, "created lies in the last months", __LINE__);
            }
        }
        // The set drops repeats, so a size of nine means nine different statuses were seen.
        ctx.checkEqual(statuses.size(), std::size_t{9}, who + " has quotes in every status 1 to 9", __LINE__);
        ctx.check(days.size() >= 8, who + "'s quotes are spread over many days", __LINE__);
    }
    for (const auto& id : ids[kDemo])
        ctx.check(!ids[kSecond].count(id), "the second office does not list " + id, __LINE__);

    // The second office cannot read, bind or see the slip of the first office's quotes.
    CHECK(detailOf(ctx, second, "do", kForStamping).is_null());
    // The refusal reads just like the one for an id that does not exist, so the second office
    // cannot learn that the quote is there.
    CHECK_REFUSED(proceed(ctx, second, kForStamping), 404, "Quote not found");
    CHECK_REFUSED(ctx.get("/api/v1/form/slip/cyber/" + kQuoted + "/languages/101", bearer(second)), 404,
                  "Quote not found");
    // The slip page takes its jwt from the query and not from a header, so it needs its own check
    // for the wrong office.
    CHECK_EQ(ctx.get("/product/slip/" + kQuoted + "?u=101&sliplang=en&jwt=" + second).status, 404);
    // Still at status 6, so the refused call of the other office did not bind it.
    CHECK_EQ(detailOf(ctx, demo, "do", kForStamping).value("status", 0), 6);
}

void detailShapes(SandboxSession& ctx)
{
    const std::string jwt = jwtOf(ctx);
    // An unknown id, a real id under the wrong product, a file name in place of an id and an
    // unknown product all get the same answer: 200 with a null result.
    for (const auto& [product, id] : std::vector<std::pair<std::string, std::string>>{
             {"cyber", "Q-999999"}, {"pi", kQuoted}, {"cyber", "quotes.json"}, {"nope", kQuoted}}) {
        const Reply reply = ctx.get("/api/v1/quote/" + product + "/" + id, bearer(jwt));
        CHECK_EQ(reply.status, 200);
        ctx.check(reply.data.contains("result") && reply.data["result"].is_null(),
                  product + "/" + id + " gives result null", __LINE__);
    }
    CHECK(resultOf(ctx, ctx.get("/api/v1/quotes/nope", bearer(jwt)), "unknown product", __LINE__).is_null());
    // Ids are looked up, never used as paths: an encoded traversal finds nothing.
    CHECK_REFUSED(ctx.get("/api/v1/quote/cyber/..%2F..%2Fquotes.json", bearer(jwt)), 404, "Not found");

    const json d = detailOf(ctx, jwt, "cyber", kQuoted);
    CHECK(d["answers"].is_object() && d["currency"].is_string() && d["insured"].is_string());
    // The insured name of the detail must match the company name in the answers. The fallbacks
    // differ, so two missing values do not count as equal.
    CHECK_EQ(d.value("insured", ""), d["answers"].value("company_name", "?"));
    checkResults(ctx, d);
    // This seed quote has status 1 and waits for prices, which the client sees as null results.
    const json awaiting = detailOf(ctx, jwt, "cyber", "Q-000012");
    CHECK_EQ(awaiting.value("status", 0), 1);
    CHECK(awaiting["quoteresults"].is_null());
}

// Starts from answers that both underwriters quote, and lets each case name only what differs.
json cyberAnswers(const json& changes)
{
    // Amounts and yes-or-no answers come both as JSON values and as text, such as "4,200,000.00"
    // beside 38 and "yes" beside true, so pricing has to read both forms.
    json a = {{"company_name", "Harrow Lane Bakeries Ltd"},
              {"domicile", "GB"},
              {"localcurrency", "GBP"},
              {"industry", {{"code", 311811}, {"name", "Retail Bakeries"}}},
              {"revenue", "4,200,000.00"},
              {"employees", 38},
              {"records_held", "12000"},
              {"mfa", true},
              {"offline_backups", "yes"},
              {"prior_incidents", 0},
              {"data_sensitivity", "personal"},
              {"limit1", "1000000"},
              {"limit2", 2000000}};
    // Replaces whole top-level values and adds keys the base lacks, such as ir_plan. A nested
    // object like industry would be replaced, not merged.
    a.update(changes);
    return a;
}

// Submits every row first, sees each one unpriced, and then waits for the prices and compares them
// with the row. At the end it checks that prices repeat for equal answers and are voided by new
// ones.
void pricing(SandboxSession& ctx)
{
    // The delay has to be long enough for the detail read right after a submit to find the quote
    // still unpriced.
    ctx.start({"--pricing-delay-ms", "300"});
    const std::string jwt = jwtOf(ctx);
    // The option statuses stand in the order of the underwriters: 2 is quoted, 3 asks for VRI, 4
    // is referred and 5 is declined.
    struct Row {
        const char* what;
        std::string product;
        json answers;
        int quoteStatus;
        std::vector<int> optionStatuses;
    };
    const json risky = {
        {"mfa", "no"}, {"prior_incidents", 3}, {"records_held", 2000000}, {"data_sensitivity", "health"}};
    json worst = risky;
    worst.update({{"offline_backups", "no"}, {"revenue", 900000000}, {"localcurrency", "USD"}});
    // The quote's status follows its best option. Options 2 and 3 give 2, options 5 and 4 give 4,
    // and only 5 and 5 give 5.
    const std::vector<Row> rows = {
        {"a clean risk is quoted by both", "cyber", cyberAnswers(json::object()), 2, {2, 2}},
        {"an unknown answer sends the last underwriter to VRI",
         "cyber",
         cyberAnswers({{"ir_plan", "notknown"}}),
         2,
         {2, 3}},
        {"seven risk points: declined by one, referred by the other", "cyber", cyberAnswers(risky), 4, {5, 4}},
        {"nine risk points: declined by both", "cyber", cyberAnswers(worst), 5, {5, 5}},
        {"a single underwriter asks for VRI",
         "pi",
         {{"firm_name", "Ashdown Surveyors"},
          {"fee_income", 800000},
          {"staff", 6},
          {"review_process", "notknown"},
          {"limit1", 500000}},
         3,
         {3}},
    };

    // The ids keep the order of the rows, so the second loop can find a row's quote by its index.
    std::vector<std::string> ids;
    for (const Row& row : rows) {
        const std::string id = submit(ctx, jwt, row.product, {{"answers", row.answers}});
        ids.push_back(id);
        // Must directly follow the row's own submit. Reading after all submits could come later
        // than the delay, when the prices are already there.
        const json fresh = detailOf(ctx, jwt, row.product, id);
        ctx.checkEqual(fresh.value("status", 0), 1, std::string(row.what) + ": unpriced at first", __LINE__);
        ctx.check(fresh["quoteresults"].is_null(), std::string(row.what) + ": no results at first", __LINE__);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const json d = pricedDetail(ctx, jwt, row.product, ids[i]);
        ctx.checkEqual(d.value("status", 0), row.quoteStatus, std::string(row.what) + ": quote status", __LINE__);
        // The status check above has already reported the row, and there are no options to look
        // at.
        if (!d["quoteresults"].is_object()) continue;
        checkResults(ctx, d);
        const json options = d["quoteresults"]["quotes"];
        ctx.checkEqual(options.size(), row.optionStatuses.size(),
                       std::string(row.what) + ": one option per underwriter", __LINE__);
        // Both sizes bound the loop because a wrong number of options is reported above but does
        // not stop the case.
        for (std::size_t k = 0; k < options.size() && k < row.optionStatuses.size(); ++k) {
            const json& o = options[k];
            const int s = o.value("status", 0);
            ctx.checkEqual(s, row.optionStatuses[k], std::string(row.what) + ": option status", __LINE__);
            const bool priced = s == 2 || s == 3;
            // Works in both directions: statuses 2 and 3 need a premium above zero, and referred
            // or declined options must not have one.
            ctx.check(priced == o["premium1"].is_number() && (!priced || o["premium1"].get<long long>() > 0),
                      std::string(row.what) + ": premiums exactly when quoted or VRI", __LINE__);
            // Limits come from the answers, also when sent as text; a declined option offers none.
            ctx.checkEqual(o["limit1"].dump(),
                           s == 5                ? "null"
                           : row.product == "pi" ? "500000"
                                                 : "1000000",
                           std::string(row.what) + ": limit1", __LINE__);
            // The pi row asks for one limit only, so its second stays null. In the row with
            // options 5 and 4, the declined option offers null and the referred one still shows
            // 2000000.
            ctx.checkEqual(o["limit2"].dump(), s == 5 || row.product == "pi" ? "null" : "2000000",
                           std::string(row.what) + ": limit2", __LINE__);
            // With at most two underwriters, only the option at index 1 hides its deductibles.
            ctx.checkEqual(o.value("hide_deductible", true), k % 2 == 1,
                           std::string(row.what) + ": the second underwriter hides deductibles", __LINE__);
        }
        const auto names = d["quoteresults"]["companies"];
        // The client gets just a number in each option, so that number must be found in companies
        // together with a text name.
        for (const auto& o : options) {
            bool named = false;
            for (const auto& c : names)
                named = named || (c["id"] == o["underwriter"] && c["name"].is_string());
            ctx.check(named, std::string(row.what) + ": every underwriter is named in companies", __LINE__);
        }
    }

    // A clean quote's premium grows with the limit, and the same answers give the same price.
    const json first = pricedDetail(ctx, jwt, "cyber", ids[0])["quoteresults"]["quotes"][0];
    // The base answers ask for 1,000,000 and then 2,000,000, so the second premium has to be the
    // higher one.
    CHECK(first["premium2"].get<long long>() > first["premium1"].get<long long>());
    // A second quote with its own id shows that the price depends on the answers and not on the
    // quote.
    const std::string twin = submit(ctx, jwt, "cyber", {{"answers", rows[0].answers}});
    CHECK_EQ(pricedDetail(ctx, jwt, "cyber", twin)["quoteresults"]["quotes"][0]["premium1"].dump(),
             first["premium1"].dump());

    // New answers void the old prices until the underwriters have priced again.
    submit(ctx, jwt, "cyber", {{"id", ids[0]}, {"answers", cyberAnswers(worst)}});
    // Read within the delay after the change, so the old results must already be gone.
    CHECK(detailOf(ctx, jwt, "cyber", ids[0])["quoteresults"].is_null());
    // This quote had status 2 before. With the worst answers it must end at 5, which shows that it
    // was really priced again.
    CHECK_EQ(pricedDetail(ctx, jwt, "cyber", ids[0]).value("status", 0), 5);
}

// Sends amounts far beyond any whole-number type, as numbers and as text, and checks that every
// amount offered back is null or between zero and the cap.
void hugeAmounts(SandboxSession& ctx)
{
    ctx.start({"--pricing-delay-ms", "100"});
    const std::string jwt = jwtOf(ctx);
    // Every row is quoted on the otherwise good base answers, and limit1 is what a quoted option
    // must offer back.
    struct Row {
        const char* what;
        json changes;
        long long limit1; // as offered back
    };
    // This is 10 to the 15th. It fits a signed 64-bit number, and a double still holds every whole
    // number up to it exactly.
    constexpr long long kCap = 1'000'000'000'000'000; // the largest amount the service prices
    // Only a huge limit comes back as the cap. A huge revenue, retention or number of employees
    // leaves the requested limit of 1,000,000 as it was.
    const std::vector<Row> rows = {
        {"a limit of 1e300", {{"limit1", 1e300}}, kCap},
        {"a limit of 1e300 as text", {{"limit1", "1e300"}}, kCap},
        {"a revenue of 1e300", {{"revenue", 1e300}}, 1'000'000},
        {"a retention of 1e300", {{"retention", "1e300"}}, 1'000'000},
        {"a number of employees of -1e300", {{"employees", -1e300}}, 1'000'000},
        {"every amount near the largest double",
         {{"limit1", 1.7e308}, {"limit2", "1.7e308"}, {"revenue", 1.7e308}},
         kCap},
    };
    std::vector<std::string> ids;
    for (const Row& row : rows)
        ids.push_back(submit(ctx, jwt, "cyber", {{"answers", cyberAnswers(row.changes)}}));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string what = rows[i].what;
        const json d = pricedDetail(ctx, jwt, "cyber", ids[i]);
        if (!d["quoteresults"].is_object()) {
            // Fails the row by name and goes on, so one unpriced quote does not hide the others.
            ctx.check(false, what + ": priced", __LINE__);
            continue;
        }
        checkResults(ctx, d);
        for (const auto& o : d["quoteresults"]["quotes"]) {
            for (const char* key : {"limit", "premium", "deductible"}) {
                for (int n = 1; n <= 3; ++n) {
                    const json& v = o[key + std::to_string(n)];
                    // Whole numbers are required here, not just numbers, so an amount written back
                    // as 1e300 would fail too.
                    ctx.check(
                        v.is_null() || (v.is_number_integer() && v.get<long long>() >= 0 && v.get<long long>() <= kCap),
                        what + ": " + key + std::to_string(n) + " is a whole amount within range, got " + v.dump(),
                        __LINE__);
                }
            }
            // Only quoted options are held to the exact limit, since a declined one offers none.
            if (o.value("status", 0) == 2) {
                ctx.checkEqual(o["limit1"].dump(), json(rows[i].limit1).dump(), what + ": limit1 offered", __LINE__);
                // Even with extreme answers, a quoted option's premium must be at least 250.
                ctx.check(o["premium1"].is_number_integer() && o["premium1"].get<long long>() >= 250,
                          what + ": quoted with a premium", __LINE__);
            }
        }
    }
    // The slip shows the capped amounts too.
    const Reply page = ctx.get("/product/slip/" + ids[0] + "?u=101&sliplang=en&jwt=" + jwt);
    CHECK_EQ(page.status, 200);
    // The cap is written out in full with its separators, in USD although these answers name GBP
    // as the local currency.
    CHECK(page.body.find("USD 1,000,000,000,000,000") != std::string::npos);
    // These digits begin the smallest signed 64-bit number, -9,223,372,036,854,775,808, which
    // often appears when a double that is too large is converted to a whole number.
    CHECK(page.body.find("-9,223") == std::string::npos && page.body.find("-9223") == std::string::npos);
}

// Binds one quote, tries everything that must not bind, moves another to status 6 through the
// control interface, and then restarts on the same state directory to see that both stay bound.
void binding(SandboxSession& ctx)
{
    const auto state = fs::temp_directory_path() / ("tst-sandbox-bind-" + std::to_string(getpid()));
    // The name holds the process id, and ids are used again, so a directory left by an earlier run
    // is cleared first.
    fs::remove_all(state);
    ctx.start({"--state", state.string(), "--control-token", kControlToken});
    const std::string jwt = jwtOf(ctx);

    const json done = resultOf(ctx, proceed(ctx, jwt, kForStamping), "bind", __LINE__);
    CHECK_EQ(done.value("status", 0), 7);
    const json bound = detailOf(ctx, jwt, "do", kForStamping);
    CHECK_EQ(bound.value("status", 0), 7);
    // The results carry their own copy of the status, and binding has to move both from 6 to 7.
    CHECK_EQ(bound["quoteresults"].value("status", 0), 7);
    // The same call that just succeeded is refused now, because the quote is at 7 and only 6 can
    // be bound.
    CHECK_REFUSED(proceed(ctx, jwt, kForStamping), 409, "Only a quote for stamping can be bound");
    // A bound quote's answers are what was bound.
    CHECK_REFUSED(ctx.send("POST", "/api/v1/quote/do", json{{"id", kForStamping}, {"answers", json::object()}}.dump(),
                           bearer(jwt)),
                  409, "A quote for stamping or bound can no longer be changed");
    // None of these three is at status 6. The refusal is 409 because the quotes exist; the unknown
    // id below gets 404.
    for (const std::string& id : {kQuoted, std::string("Q-000004"), std::string("Q-000012")})
        CHECK_REFUSED(proceed(ctx, jwt, id), 409, "Only a quote for stamping can be bound");
    CHECK_REFUSED(proceed(ctx, jwt, "Q-999999"), 404, "Quote not found");

    // Tests can move a quote on by hand; then it binds like any other.
    CHECK_EQ(ctx.control("/__sandbox/quote-status", {{"id", kQuoted}, {"status", 6}}).status, 200);
    CHECK_EQ(proceed(ctx, jwt, kQuoted).status, 200);
    // The first run must have ended before the second one starts on the same directory.
    ctx.finish();

    // The new status survives a restart and the seed is not copied again.
    ctx.start({"--state", state.string()});
    // Signs in again for the new run. Had the seed been copied over the state, these two quotes
    // would be back at their old statuses and not at 7.
    CHECK_EQ(detailOf(ctx, jwtOf(ctx), "do", kForStamping).value("status", 0), 7);
    CHECK_EQ(detailOf(ctx, jwtOf(ctx), "cyber", kQuoted).value("status", 0), 7);
    ctx.finish();
    fs::remove_all(state);
}

void languages(SandboxSession& ctx)
{
    const std::string jwt = jwtOf(ctx);
    // Comparing the dumped text fixes the order of the languages as well as their names.
    CHECK_EQ(
        resultOf(ctx, ctx.get("/api/v1/form/slip/cyber/" + kQuoted + "/languages/102", bearer(jwt)), "langs", __LINE__)
            .dump(),
        R"(["en","es"])");
    // Covers numbers with no slip for this quote, plain text, and 101x, which must not pass as 101
    // because it begins with the right digits.
    for (const std::string underwriter : {"0", "301", "abc", "101x"})
        CHECK_REFUSED(ctx.get("/api/v1/form/slip/cyber/" + kQuoted + "/languages/" + underwriter, bearer(jwt)), 404,
                      "No slip from this underwriter");
    // The quote exists and the underwriter is valid, but the id belongs to cyber, so asking under
    // pi does not find it.
    CHECK_REFUSED(ctx.get("/api/v1/form/slip/pi/" + kQuoted + "/languages/101", bearer(jwt)), 404, "Quote not found");
}

// Checks the page in each language, then the refusals, then the slip with a missing image, and
// last a company name full of markup characters.
void slipPages(SandboxSession& ctx)
{
    ctx.start({"--pricing-delay-ms", "100"});
    const std::string jwt = jwtOf(ctx);
    // Ends at the language parameter, so each row below only adds its code and the jwt.
    const std::string base = "/product/slip/" + kQuoted + "?u=101&sliplang=";
    struct Row {
        std::string lang, htmlLang;
        std::vector<std::string> words;
    };
    // The rows also fix how amounts are written in each language. A language without a slip, here
    // fr, falls back to the English page.
    for (const Row& row : std::vector<Row>{{"en", "en", {"Quote Slip", "Premium", "Deductible", "USD 1,000,000"}},
                                           {"es", "es", {"Nota de Cotización", "Prima", "Deducible", "1.000.000 USD"}},
                                           {"fr", "en", {"Quote Slip"}}}) {
        const Reply page = ctx.get(base + row.lang + "&jwt=" + jwt);
        CHECK_EQ(page.status, 200);
        CHECK(page.contentType.starts_with("text/html"));
        ctx.check(page.body.find("<html lang=\"" + row.htmlLang + "\"") != std::string::npos,
                  row.lang + " page language", __LINE__);
        for (const auto& word : row.words)
            ctx.check(page.body.find(word) != std::string::npos, row.lang + " page says " + word, __LINE__);
        ctx.check(page.body.find("<img") == std::string::npos, "a normal slip has no image", __LINE__);
    }

    std::string tampered = jwt;
    // Picks a letter that surely differs from the one already there. The middle is used because
    // the last character of base64url text can carry unused bits, so changing it might not change
    // the decoded bytes.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    // No jwt, an empty one, one with a changed letter and one with a letter added must all end in
    // the same 401.
    const std::vector<std::string> refused = {"?u=101&sliplang=en", "?u=101&sliplang=es&jwt=", "?u=101&jwt=" + tampered,
                                              "?u=101&jwt=" + jwt + "x"};
    for (const std::string& query : refused) {
        const Reply page = ctx.get("/product/slip/" + kQuoted + query);
        CHECK_EQ(page.status, 401);
        // This address is opened as a page, so a refusal must be a complete HTML document too,
        // with the doctype as its very first text.
        CHECK(page.contentType.starts_with("text/html") && page.body.find("<!DOCTYPE html>") == 0);
        // The refusal must not carry slip content in either language.
        CHECK(page.body.find("Premium") == std::string::npos && page.body.find("Prima") == std::string::npos);
    }
    // With a valid jwt but an underwriter the quote does not have, the answer is 404 and not 401.
    CHECK_EQ(ctx.get("/product/slip/" + kQuoted + "?u=999&jwt=" + jwt).status, 404);

    // The broken-image variant: its image is a path nothing answers.
    const Reply broken = ctx.get("/product/slip/" + kBrokenSlip + "?u=201&sliplang=en&jwt=" + jwt);
    const auto img = broken.body.find("<img src=\"");
    CHECK(broken.status == 200 && img != std::string::npos);
    if (img != std::string::npos) {
        // The searched text is ten characters long, so this is the first character of the address.
        // For <img src="/x.png"> the next line takes /x.png, up to the closing quote.
        const auto start = img + 10;
        const std::string src = broken.body.substr(start, broken.body.find('"', start) - start);
        // It has to be a path on the sandbox itself, since the next line requests it from there.
        CHECK(src.starts_with("/"));
        CHECK_EQ(ctx.get(src).status, 404);
    }

    // Answers reach the page as text, never as markup.
    const std::string hostile = "<script>alert('x')</script> \"Tom\" & Jerry's";
    const std::string id = submit(ctx, jwt, "cyber", {{"answers", cyberAnswers({{"company_name", hostile}})}});
    // Called only for its waiting, so that the slip is requested after the quote has been priced.
    pricedDetail(ctx, jwt, "cyber", id);
    const Reply page = ctx.get("/product/slip/" + id + "?u=102&sliplang=es&jwt=" + jwt);
    CHECK_EQ(page.status, 200);
    CHECK(page.body.find("<script>") == std::string::npos && page.body.find("Jerry's") == std::string::npos);
    // The escaped name is searched as one piece, so text escaped twice, with &amp;lt; in place of
    // &lt;, would fail as well.
    CHECK(page.body.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &quot;Tom&quot; &amp; Jerry&#39;s")
          != std::string::npos);
    // The second underwriter hides deductibles on its slip too.
    CHECK(page.body.find("Según las condiciones de la póliza") != std::string::npos);
}

} // namespace

// The cases marked true never start the sandbox themselves and so need one already running, and
// they are written to leave the quotes unchanged. Those marked false start it with their own
// options, such as a pricing delay or a state directory.
int main()
{
    const std::vector<Case> cases = {
        {"quote endpoints require a valid bearer", true, bearerRequired},
        {"each office sees only its own seeded quotes, in every status", true, seedAndIsolation},
        {"details in the client's shape, unknown ones null", true, detailShapes},
        {"submitted quotes are priced by every underwriter after the delay", false, pricing},
        {"amounts far out of range are priced within range", false, hugeAmounts},
        {"proceeding binds a quote for stamping once and persists", false, binding},
        {"slips are offered in English and Spanish", true, languages},
        {"slip pages in both languages, signed in by jwt, escaped", false, slipPages},
    };

    return runCases(cases);
}
