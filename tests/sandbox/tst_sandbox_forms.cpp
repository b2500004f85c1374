// Black-box checks of the sandbox's products, questionnaires, reference lists, demo answers and
// quote submission: each case starts the real binary and talks to it over verified TLS.

#include "sandbox_process.h"
#include "sandbox_session.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ordered = nlohmann::ordered_json;

// The order matters as well as the content: productList compares the served codes with this list
// in sequence. definitions and demoData loop over it, so a code added here also needs a definition
// and demo data.
const std::vector<std::string> kProducts = {"cyber", "pi", "do"};

// Reads the bytes unchanged. A file that can't be opened gives an empty string instead of an
// error, so the caller's JSON parse is where a missing file shows up.
std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns a path without creating the folder; callers create it themselves, copy into it or pass
// it to the sandbox. The process id keeps parallel runs apart, while the same name within one run
// gives the same path and wipes what an earlier call left there.
fs::path freshFolder(const std::string& name)
{
    const auto folder = fs::temp_directory_path() / ("tst-sandbox-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    return folder;
}

httplib::Headers bearer(const std::string& jwt)
{
    return {{"Authorization", "Bearer " + jwt}};
}

// Signs in anew on each call, so cases that send several requests keep the token, or the headers
// made from it, in a variable.
std::string jwtOf(SandboxSession& ctx, const std::string& email = kDemo)
{
    return ctx.signIn(email).value("jwt", "");
}

// The caller passes its own line so that a failure points at the request being tested and not at
// this helper. An absent result and a null result both come back as null, which is what
// unknownProducts checks for.
json resultOf(SandboxSession& ctx, const Reply& reply, const std::string& what, int line)
{
    ctx.checkEqual(reply.status, 200, "status of " + what, line);
    ctx.checkEqual(reply.data.value("status", ""), std::string("success"), "envelope status of " + what, line);
    return reply.data.is_object() && reply.data.contains("result") ? reply.data["result"] : json();
}

// What the client reads from either country shape: code, English name, currency code.
std::tuple<std::string, std::string, std::string> readCountry(const json& c)
{
    std::string name;
    // The name may be an object keyed by language or a plain string, and the Country key is read
    // when neither gives a text. An entry with none of them yields an empty name, which
    // countries() reports as a failure.
    if (c.contains("name") && c["name"].is_object()) name = c["name"].value("en", "");
    if (c.contains("name") && c["name"].is_string()) name = c["name"];
    if (name.empty()) name = c.value("Country", "");
    // The capitalised key wins if both are present. The value may be a string or an object holding
    // String, so {"Currency": {"String": "EUR"}} and {"currency": "EUR"} both give EUR. A null or
    // missing currency becomes an empty text.
    const json currency = c.contains("Currency") ? c["Currency"] : c.value("currency", json());
    std::string code = currency.is_object()   ? currency.value("String", "")
                       : currency.is_string() ? currency.get<std::string>()
                                              : "";
    return {c.contains("Code") ? c.value("Code", "") : c.value("code", ""), name, code};
}

void bearerRequired(SandboxSession& ctx)
{
    const std::vector<std::pair<std::string, std::string>> endpoints = {
        {"GET", "/api/v1/products/brokerCanCreate"}, {"GET", "/api/v1/form/def/cyber"},
        {"GET", "/api/v1/form/currencies"},          {"GET", "/api/v1/form/countries"},
        {"GET", "/api/v1/demodata/cyber/en"},        {"POST", "/api/v1/quote/cyber"},
    };
    // The extra letter lands in the last part of the token, the signature in a JWT, so header and
    // claims stay intact and the refusal has to come from checking the signature.
    const std::string forged = jwtOf(ctx) + "x";
    for (const auto& [method, path] : endpoints) {
        // Six endpoints with three kinds of header make 18 requests: no header at all, a spoiled
        // token, and a scheme other than Bearer. Each must get the same 401, and the method and
        // path in the label tell which one failed.
        for (const auto& headers : {httplib::Headers{}, bearer(forged), httplib::Headers{{"Authorization", "Basic x"}}})
            checkRefused(ctx, ctx.send(method, path, R"({"answers":{}})", headers), 401, "Unauthorized", __LINE__,
                         method + " " + path);
    }
}

void productList(SandboxSession& ctx)
{
    const json list =
        resultOf(ctx, ctx.get("/api/v1/products/brokerCanCreate", bearer(jwtOf(ctx))), "products", __LINE__);
    CHECK(list.is_array());
    std::vector<std::string> codes;
    for (const auto& product : list) {
        codes.push_back(product.value("code", ""));
        const json title = product.value("title", json());
        // A title may be plain text or an object of translations; plain text must not be empty,
        // and an object must at least have an English entry.
        CHECK((title.is_string() && !title.get<std::string>().empty()) || (title.is_object() && title.contains("en")));
        CHECK(!product.contains("icon") || product["icon"].is_string());
    }
    // Comparing the lists as JSON text checks order, duplicates and extra products in one step.
    CHECK_EQ(json(codes).dump(), json(kProducts).dump());
}

void definitions(SandboxSession& ctx)
{
    const auto headers = bearer(jwtOf(ctx));
    for (const auto& code : kProducts) {
        const json def = resultOf(ctx, ctx.get("/api/v1/form/def/" + code, headers), code, __LINE__);
        CHECK(def.is_object());
        // The lookups below index into the definition and would throw on a null result, so a
        // failed product is skipped and the remaining ones are still checked.
        if (!def.is_object()) continue;
        ctx.checkEqual(def["product"].value("code", ""), code, "product code of " + code, __LINE__);
        // Falling back to null makes a missing question list fail the array check below instead of
        // throwing.
        const json questions = def["required"]["section"].value("questions", json());
        ctx.check(questions.is_array() && questions.size() >= 20, code + " asks 20 or more required questions",
                  __LINE__);
        const json forms = def.value("underwriter_forms", json::array());
        const json ids = def.value("underwriterIDs", json::array());
        // Equal sizes here and the membership test below work together: a form without an id, or
        // with an id outside the list, fails the second test, and an id left without a form shows
        // up as a size difference.
        ctx.check(!forms.empty() && forms.size() == ids.size(), code + " has one form per underwriter id", __LINE__);
        for (const auto& form : forms)
            ctx.check(std::find(ids.begin(), ids.end(), form.value("underwriter_id", -1)) != ids.end(),
                      code + " lists each form's underwriter", __LINE__);
        // The check for an empty list is needed because all_of is true on one. A limit written as
        // 1000000.0 or as a text fails, since just JSON integers pass.
        const json limits = def.value("limits", json::array());
        ctx.check(!limits.empty()
                      && std::all_of(limits.begin(), limits.end(),
                                     [](const json& l) { return l.is_number_integer() && l.get<long long>() > 0; }),
                  code + " offers whole-number limits", __LINE__);
    }
}

void unknownProducts(SandboxSession& ctx)
{
    const auto headers = bearer(jwtOf(ctx));
    // Product codes are looked up, never turned into file names.
    for (const std::string code : {"motor", "CYBER", "cyber.json", "%2E%2E", "cyber%00"}) {
        // Reading an unknown product is not an error: the reply is a 200 success with a null
        // result. The codes try another letter case, a file suffix, an encoded parent folder and
        // an encoded zero byte after a real code, which a comparison stopping at that byte would
        // take for cyber.
        const json def = resultOf(ctx, ctx.get("/api/v1/form/def/" + code, headers), "definition of " + code, __LINE__);
        ctx.check(def.is_null(), "no definition for " + code, __LINE__);
        const json demo =
            resultOf(ctx, ctx.get("/api/v1/demodata/" + code + "/en", headers), "demo of " + code, __LINE__);
        ctx.check(demo.is_null(), "no demo data for " + code, __LINE__);
        // Unlike the two reads above, submitting for an unknown code is refused with 404, because
        // there is nothing to store the quote under.
        checkRefused(ctx, ctx.send("POST", "/api/v1/quote/" + code, R"({"answers":{}})", headers), 404,
                     "Unknown product", __LINE__, "submit for " + code);
    }
    // An encoded slash is decoded before routing, so such a code is a longer path that no route takes.
    CHECK_REFUSED(ctx.get("/api/v1/form/def/..%2Fforms%2Fcyber", headers), 404, "Not found");
    // A known product in a language without demo data also answers with success and null, not with
    // 404.
    CHECK(resultOf(ctx, ctx.get("/api/v1/demodata/cyber/fr", headers), "French demo data", __LINE__).is_null());
    CHECK_EQ(ctx.get("/api/v1/form/def/", headers).status, 404);
    CHECK_EQ(ctx.get("/api/v1/form/def/cyber/extra", headers).status, 404);
}

void currencies(SandboxSession& ctx)
{
    const json list = resultOf(ctx, ctx.get("/api/v1/form/currencies", bearer(jwtOf(ctx))), "currencies", __LINE__);
    std::map<std::string, double> rates;
    for (const auto& c : list) {
        // The currency code may stand under either key, and a missing rate counts as 1.0.
        const std::string code = c.contains("currency") ? c.value("currency", "") : c.value("code", "");
        const json rate = c.value("rate", json(1.0));
        ctx.check(rate.is_number() && rate.get<double>() > 0, code + " has a positive rate", __LINE__);
        // A rate that is not a number is stored as 0, so the range checks at the end fail cleanly.
        rates[code] = rate.is_number() ? rate.get<double>() : 0;
    }
    // This must run before the lookups below, because indexing the map with a missing code would
    // insert it and make contains() true.
    for (const char* code : {"USD", "EUR", "GBP", "CAD", "MXN", "BRL", "JPY", "CHF", "AUD"})
        ctx.check(rates.contains(code), std::string("currency list holds ") + code, __LINE__);
    CHECK_EQ(rates["USD"], 1.0);
    // Wide bands leave room for rate changes but fix the direction, US dollars per unit. The yen
    // shows it: about 0.0067 passes, while its inverse of 150 yen per dollar fails. The euro alone
    // would not, since 1.085 and its inverse 0.92 both fit.
    CHECK(rates["EUR"] > 0.8 && rates["EUR"] < 1.5 && rates["JPY"] > 0.003 && rates["JPY"] < 0.02);
}

void countries(SandboxSession& ctx)
{
    // The expected countries come from the iso-codes data installed on the system. Without that
    // file the text is empty and parse throws, so the machine running this case needs the package.
    const json iso = json::parse(readFile("/usr/share/iso-codes/json/iso_3166-1.json"));
    std::set<std::string> isoCodes;
    for (const auto& c : iso["3166-1"])
        isoCodes.insert(c.value("alpha_2", ""));

    // The flags say which spelling of the code key must occur in the list: both for mixed, and
    // exactly one for each of the other shapes.
    struct Row {
        std::string shape;
        bool lower, capitalised;
    };
    for (const Row& row : {Row{"mixed", true, true}, Row{"lower", true, false}, Row{"capitalised", false, true}}) {
        // The shape is a start option, so each row runs its own sandbox and must finish it before
        // the next row starts another.
        ctx.start({"--country-shape", row.shape});
        const json list = resultOf(ctx, ctx.get("/api/v1/form/countries", bearer(jwtOf(ctx))), row.shape, __LINE__);
        // The size alone would miss a swapped country and the set comparison below would miss a
        // repeated one; together they show that each country comes exactly once.
        ctx.checkEqual(list.size(), isoCodes.size(), "country count (" + row.shape + ")", __LINE__);
        std::set<std::string> codes;
        std::map<std::string, std::string> currencyOf;
        bool sawLower = false, sawCapitalised = false;
        for (const auto& c : list) {
            sawLower |= c.contains("code");
            sawCapitalised |= c.contains("Code");
            const auto [code, name, currency] = readCountry(c);
            codes.insert(code);
            currencyOf[code] = currency;
            ctx.check(!name.empty(), "country " + code + " has a name", __LINE__);
        }
        ctx.check(codes == isoCodes, "every iso-codes country once (" + row.shape + ")", __LINE__);
        // Equality with both flags also rejects a stray entry: one capitalised country in the
        // lower shape is enough to fail.
        ctx.check(sawLower == row.lower && sawCapitalised == row.capitalised, "shapes of " + row.shape, __LINE__);
        // AQ stands for countries without a currency, which must read as an empty text and not as
        // an error.
        for (const auto& [code, currency] : std::map<std::string, std::string>{
                 {"DE", "EUR"}, {"US", "USD"}, {"GB", "GBP"}, {"JP", "JPY"}, {"BR", "BRL"}, {"CH", "CHF"}, {"AQ", ""}})
            ctx.checkEqual(currencyOf[code], currency, "currency of " + code + " (" + row.shape + ")", __LINE__);
        ctx.finish();
    }
}

void demoData(SandboxSession& ctx)
{
    const auto headers = bearer(jwtOf(ctx));
    for (const auto& code : kProducts) {
        const json def = resultOf(ctx, ctx.get("/api/v1/form/def/" + code, headers), code, __LINE__);
        const json items =
            resultOf(ctx, ctx.get("/api/v1/demodata/" + code + "/en", headers), "demo " + code, __LINE__);
        // Decoded as the client does: objects and JSON texts of objects are sets, the rest is skipped.
        std::vector<json> sets;
        int asText = 0, skipped = 0;
        for (const auto& item : items) {
            // With exceptions turned off, a text that is not JSON becomes a discarded value. That
            // is no object, so it is counted as skipped, just like a text holding an array or a
            // number.
            const json decoded = item.is_string() ? json::parse(item.get<std::string>(), nullptr, false) : item;
            if (decoded.is_object()) {
                sets.push_back(decoded);
                asText += item.is_string();
            } else {
                ++skipped;
            }
        }
        // Requires at least one set of each kind: two sets with one sent as text pass, two sets
        // both sent as text fail.
        ctx.check(sets.size() >= 2 && asText >= 1 && asText < int(sets.size()), code + ": sets as objects and texts",
                  __LINE__);
        ctx.check(skipped >= 1, code + ": an item the client must skip", __LINE__);

        // Questions that are always shown and always mandatory must be answered by every set.
        std::vector<json> sections = {def["required"]["section"]};
        // The shared section and the sections of each underwriter's form go into one list, so a
        // set has to answer for all underwriters at once.
        for (const auto& form : def["underwriter_forms"])
            for (const auto& section : form["sections"])
                sections.push_back(section);
        for (std::size_t n = 0; n < sets.size(); ++n) {
            ctx.check(sets[n].contains("limit1"), code + " set " + std::to_string(n) + " picks a first limit",
                      __LINE__);
            for (const auto& section : sections) {
                for (const auto& q : section["questions"]) {
                    // The mere presence of either key excludes a question, whatever its value,
                    // because the answer may then depend on other answers.
                    if (q.contains("visible") || q.contains("mandatory")) continue;
                    // A missing id reads as null and fails like an empty text does. 0 and false
                    // count as answers.
                    const json answer = sets[n].value(q.value("id", ""), json());
                    ctx.check(!answer.is_null() && answer != "",
                              code + " set " + std::to_string(n) + " answers " + q.value("id", ""), __LINE__);
                }
            }
        }
    }
}

// The body is ordered JSON, so its keys go out in the order the case wrote them, which the
// comparisons with the stored text rely on.
Reply submit(SandboxSession& ctx, const std::string& jwt, const std::string& product, const ordered& body)
{
    return ctx.send("POST", "/api/v1/quote/" + product, body.dump(), bearer(jwt));
}

// As stored: quotes.json, then the changes since, one per line of quotes.journal.
ordered storedQuote(const fs::path& state, const std::string& id)
{
    // Stays null if the id is found nowhere, so a caller comparing its answers sees "null" and
    // fails.
    ordered found;
    const ordered file = ordered::parse(readFile(state / "quotes.json"), nullptr, false);
    if (file.is_object() && file.contains("quotes"))
        for (const auto& quote : file["quotes"])
            if (quote.value("id", "") == id) found = quote;
    std::istringstream journal(fs::exists(state / "quotes.journal") ? readFile(state / "quotes.journal") : "");
    // Later lines override earlier ones and the base file, so the last change wins. A line that
    // does not parse, or that carries no quote, is passed over.
    for (std::string line; std::getline(journal, line);) {
        const ordered change = ordered::parse(line, nullptr, false);
        if (change.is_object() && change.contains("quote") && change["quote"].value("id", "") == id)
            found = change["quote"];
    }
    return found;
}

void submitAndUpdate(SandboxSession& ctx)
{
    const auto state = freshFolder("quotes");
    ctx.start({"--state", state.string()});
    const std::string jwt = jwtOf(ctx);

    // Key order, number kinds and texts must come back exactly as sent.
    const ordered answers = ordered::parse(R"({"revenue": "1,250,000.50", "employees": 42, "ratio": 1.0,
        "records_held": 9007199254740993, "mfa": true, "domicile": "CH", "localcurrency": "CHF",
        "registered_address": {"street": "Bahnhofstrasse 1", "city": "Zürich"}, "empty": "",
        "security_controls": "edr||pam", "limit1": 1000000, "targetPrice": 12500.75})");
    const Reply created =
        submit(ctx, jwt, "cyber", {{"answers", answers}, {"completedForms", {101, 102}}, {"sandboxStage", 0}});
    const json first = resultOf(ctx, created, "new quote", __LINE__);
    const std::string id = first.value("id", "");
    CHECK(!id.empty());
    // Comparing the dumped text catches what a comparison of values could hide: reordered keys,
    // 1.0 turned into 1, or 9007199254740993 rounded to an even neighbour by passing through a
    // double.
    CHECK_EQ(storedQuote(state, id)["answers"].dump(), answers.dump());
    CHECK_EQ(storedQuote(state, id)["completedForms"].dump(), "[101,102]");

    // An update replaces the answers as a whole. After it the stored quote holds just these two
    // keys, with "43" still a text and the null kept, and nothing left over from the first
    // submission.
    const ordered changed = {{"employees", "43"}, {"revenue", nullptr}};
    const json second =
        resultOf(ctx, submit(ctx, jwt, "cyber", {{"id", id}, {"answers", changed}}), "update", __LINE__);
    CHECK_EQ(second.value("id", ""), id);
    CHECK_EQ(storedQuote(state, id)["answers"].dump(), changed.dump());

    const std::string other =
        resultOf(ctx, submit(ctx, jwt, "pi", {{"answers", answers}}), "second", __LINE__).value("id", "");
    CHECK(!other.empty() && other != id);

    // Another office's broker, another product's path or an unknown id never reach the quote.
    const std::string outsider = jwtOf(ctx, kSecond);
    checkRefused(ctx, submit(ctx, outsider, "cyber", {{"id", id}, {"answers", answers}}), 404, "Quote not found",
                 __LINE__, "update by another office");
    checkRefused(ctx, submit(ctx, jwt, "do", {{"id", id}, {"answers", answers}}), 404, "Quote not found", __LINE__,
                 "update under another product");
    checkRefused(ctx, submit(ctx, jwt, "cyber", {{"id", "Q-999999"}, {"answers", answers}}), 404, "Quote not found",
                 __LINE__, "unknown id");
    // The refused updates carried the original answers, so if one had been written, the stored
    // text would no longer equal the changed set.
    CHECK_EQ(storedQuote(state, id)["answers"].dump(), changed.dump());

    // Covers a body that is not JSON, a top level that is not an object, missing or mistyped
    // answers, a numeric id, an empty id and form numbers sent as texts. The empty id must be
    // refused and not taken as a request for a new quote.
    for (const std::string body :
         {"not json", "[]", "{}", R"({"answers": []})", R"({"answers": "a"})", R"({"id": 7, "answers": {}})",
          R"({"id": "", "answers": {}})", R"({"answers": {}, "completedForms": ["101"]})"}) {
        const Reply reply = ctx.send("POST", "/api/v1/quote/cyber", body, bearer(jwt));
        ctx.checkEqual(reply.status, 400, "status for body " + body, __LINE__);
    }
    ctx.finish();

    // A restart on the same folder keeps the quotes and does not hand out their ids again.
    ctx.start({"--state", state.string()});
    // Signs in again for the newly started process instead of reusing the earlier token.
    const std::string again = jwtOf(ctx);
    const ordered last = {{"employees", 44}};
    CHECK_EQ(resultOf(ctx, submit(ctx, again, "cyber", {{"id", id}, {"answers", last}}), "after restart", __LINE__)
                 .value("id", ""),
             id);
    CHECK_EQ(storedQuote(state, id)["answers"].dump(), last.dump());
    const std::string fresh =
        resultOf(ctx, submit(ctx, again, "do", {{"answers", last}}), "new", __LINE__).value("id", "");
    // Both ids handed out before the restart are compared, since a counter starting over could
    // repeat either one.
    CHECK(!fresh.empty() && fresh != id && fresh != other);
    ctx.finish();
    fs::remove_all(state);
}

void damagedDataStops(SandboxSession& ctx)
{
    // One damage per row: the first occurrence of from in the file is replaced by to, and message
    // is a part of the output that must name the place.
    struct Row {
        const char* file;
        std::string from, to;
        std::string message;
    };
    // The rows depend on the data files as they stand, down to the spacing. Messages such as
    // questions[22] and [1].rate also hold positions, so inserting a question or currency before
    // those entries means updating the row.
    const std::vector<Row> rows = {
        {"forms/cyber.json", R"("min": 5,)", R"("min": "5",)",
         "required.section.questions[22].min must be a whole number"},
        {"forms/pi.json", R"("question": "current_cover")", R"("question": "current_cvoer")",
         "names no question of this form: \"current_cvoer\""},
        {"forms/do.json", R"("id": "revenue")", R"("id": "total_assets")", "repeats the id \"total_assets\""},
        {"demo/pi.json", R"("staff")", R"("staf")", "[0].staf is neither a question"},
        {"currencies.json", R"("rate": 1.085)", R"("rate": "1.085")", "currencies.json: [1].rate must be a positive"},
        {"products.json", R"("code": "pi")", R"("code": "../pi")", "[1].code must be a short lower-case code"},
        {"countries.json", "[", "{", "countries.json is not valid JSON"},
    };
    for (const Row& row : rows) {
        const auto data = freshFolder("data");
        // Works on a full copy, so the real data stays untouched and the changed file is the one
        // difference from a valid folder.
        fs::copy(TARNWELL_SANDBOX_DATA_DIR, data, fs::copy_options::recursive);
        std::string text = readFile(data / row.file);
        const auto at = text.find(row.from);
        ctx.check(at != std::string::npos, std::string("fixture finds its text in ") + row.file, __LINE__);
        // Replacing at npos would throw and end the case, so the row is reported and left. Its
        // folder is cleared when the next row asks for a fresh one.
        if (at == std::string::npos) continue;
        // The temporary stream is closed at the end of this statement, so the damaged text is on
        // disk before the sandbox starts.
        std::ofstream(data / row.file, std::ios::trunc) << text.replace(at, row.from.size(), row.to);
        const ExitedRun run = runSandboxToExit({"--port", "0", "--data", data.string()}, 10000);
        ctx.checkEqual(run.exitStatus, 1, std::string("exit status for a damaged ") + row.file, __LINE__);
        // The start of the actual output goes into the label, so a reworded message can be seen
        // from the failure itself.
        ctx.check(run.output.find(row.message) != std::string::npos,
                  "says \"" + row.message + "\"; said: " + run.output.substr(0, 300), __LINE__);
        fs::remove_all(data);
    }

    const auto state = freshFolder("badstate");
    fs::create_directories(state);
    // The quote's id is a number where a text is expected. The sandbox must stop on such a file
    // instead of starting without the stored quotes.
    std::ofstream(state / "quotes.json") << R"({"next": 1, "quotes": [{"id": 5}]})";
    const ExitedRun run = runSandboxToExit({"--port", "0", "--state", state.string()}, 10000);
    CHECK_EQ(run.exitStatus, 1);
    CHECK(run.output.find("quotes.json: every quote needs") != std::string::npos);
    fs::remove_all(state);
}

} // namespace

int main()
{
    // The flag is false for the three cases that start the sandbox themselves, with their own
    // options or until it exits. The others send requests straight away and count on one already
    // running, so a new case needs the flag that matches how it begins.
    const std::vector<Case> cases = {
        {"every form endpoint requires a valid bearer", true, bearerRequired},
        {"the product list names the three products", true, productList},
        {"each definition asks 20 or more required questions", true, definitions},
        {"unknown products give no definition or demo data and cannot be submitted", true, unknownProducts},
        {"currencies carry rates to US dollars", true, currencies},
        {"countries are every iso-codes country in both shapes", false, countries},
        {"demo data mixes objects, texts and items to skip", true, demoData},
        {"submit creates, updates and keeps quotes across a restart", false, submitAndUpdate},
        {"damaged data or quote files stop the sandbox with their location", false, damagedDataStops},
    };

    return runCases(cases);
}
