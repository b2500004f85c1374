// Black-box checks of the sandbox's authentication service: each case starts the real binary
// and talks to it over TLS verified against the sandbox CA.

#include "sandbox_process.h"
#include "sandbox_session.h"
#include "token_codec.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void currentSignIn(SandboxSession& ctx)
{
    // Taken before the request, so the issue time in the token cannot be earlier than this.
    const auto before = std::time(nullptr);
    // Spaces and capitals in the address must not matter: the token's `sub` is compared with the
    // plain lower-case address below.
    const Reply reply = ctx.login("  Demo@Tarnwell.TEST ");
    CHECK_EQ(reply.status, 200);
    CHECK_EQ(reply.data.value("status", ""), "success");
    const json result = reply.data.value("result", json::object());
    CHECK_EQ(result.value("name", ""), "Dana Whitfield");
    // The type is checked separately because `value` with an int default would also convert a
    // floating-point 1042.0.
    CHECK(result.contains("company_id") && result["company_id"].is_number_integer());
    CHECK_EQ(result.value("company_id", 0), 1042);
    CHECK(!result.contains("token"));

    const auto parts = jwtParts(result.value("jwt", ""));
    CHECK_EQ(parts.size(), 3u);
    // A failed CHECK only records the failure and goes on, so the parts may be indexed only after
    // this test.
    if (parts.size() == 3) {
        CHECK_EQ(json::parse(fromBase64Url(parts[0]), nullptr, false), (json{{"alg", "HS256"}, {"typ", "JWT"}}));
        const json payload = json::parse(fromBase64Url(parts[1]), nullptr, false);
        CHECK_EQ(payload.value("sub", ""), kDemo);
        CHECK_EQ(payload.value("name", ""), "Dana Whitfield");
        CHECK_EQ(payload.value("company_id", 0), 1042);
        // An access token lives 900 s, 15 minutes, when no lifetime is given at start.
        CHECK_EQ(payload.value("exp", 0) - payload.value("iat", 0), 900);
        CHECK(payload.value("iat", 0) >= before && payload.value("iat", 0) <= before + 5);
        CHECK(!payload.value("jti", "").empty());
    }
    // The refresh token has to be base64url of exactly 32 bytes, which is 43 characters without
    // padding. A malformed one decodes to nothing and fails here with size 0.
    CHECK_EQ(fromBase64Url(result.value("refresh_token", "")).size(), 32u);
    const std::string expiresAt = result.value("refresh_token_expires_at", "");
    CHECK(std::regex_match(expiresAt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    // 2592000 s is 30 days. The 5 s of slack cover the time the sign-in itself takes.
    CHECK(std::abs(parseIsoUtc(expiresAt) - (before + 2592000)) <= 5);

    const Reply ping = ctx.ping(result.value("jwt", ""));
    CHECK_EQ(ping.status, 200);
    CHECK_EQ(ping.data["result"].dump(), (json{{"ok", true}, {"sub", kDemo}}).dump());

    // A second broker shows that name, company and `sub` follow the account that signed in and are
    // not fixed values.
    const json second = ctx.signIn(kSecond);
    CHECK_EQ(second.value("name", ""), "Marco Ruiz");
    CHECK_EQ(second.value("company_id", 0), 2087);
    CHECK_EQ(ctx.ping(second.value("jwt", "")).data["result"].value("sub", ""), kSecond);
}

// Runs with `--legacy-login`, where the access token is called `token` and nothing about
// refreshing is sent. The last check shows that this token is accepted like a current one.
void legacySignIn(SandboxSession& ctx)
{
    const json result = ctx.signIn();
    CHECK_EQ(result.value("name", ""), "Dana Whitfield");
    CHECK_EQ(result.value("company_id", 0), 1042);
    CHECK(!result.contains("jwt") && !result.contains("refresh_token") && !result.contains("refresh_token_expires_at"));
    CHECK_EQ(ctx.ping(result.value("token", "")).status, 200);
}

void refusedSignIns(SandboxSession& ctx)
{
    struct Row {
        const char* name;
        std::string email, password;
    };
    // All rows expect the same status and message, so an answer does not reveal whether the
    // address or the password was wrong. The first row differs from the real password only in the
    // case of one letter.
    for (const Row& row :
         {Row{"wrong password", kDemo, "broker2026!"}, Row{"unknown e-mail", "nobody@tarnwell.test", kPassword},
          Row{"empty password", kDemo, ""}, Row{"password of the other broker's address", "x" + kDemo, kPassword}}) {
        checkRefused(ctx, ctx.login(row.email, row.password), 401, "Invalid email or password", __LINE__, row.name);
    }

    // A valid body from which the loop below removes or mistypes one field at a time. With the
    // three fixed rows this makes 3 + 3 × 2 = 9 bad bodies, each with a single reason to be
    // refused.
    const json complete = {
        {"username", kDemo}, {"password", kPassword}, {"device_id", "d"}, {"device_name", "n"}, {"platform", "p"}};
    std::vector<std::pair<std::string, std::string>> badBodies = {
        {"not JSON", "username=demo"}, {"a list", "[]"}, {"empty", ""}};
    for (const char* field : {"username", "password", "device_id"}) {
        json missing = complete;
        missing.erase(field);
        badBodies.push_back({std::string("without ") + field, missing.dump()});
        json wrongType = complete;
        wrongType[field] = 42;
        badBodies.push_back({std::string(field) + " as a number", wrongType.dump()});
    }
    for (const auto& [name, body] : badBodies) {
        // Sent through `send` because `post` takes json and could not carry text such as
        // "username=demo".
        const Reply reply = ctx.send("POST", "/api/v1/auth/login", body);
        ctx.checkEqual(reply.status, 400, "status for a body " + name, __LINE__);
        // The wording of the message is left open here; it only has to be there, in an answer
        // marked as an error.
        CHECK(!reply.data.value("message", "").empty() && reply.data.value("status", "") == "error");
    }
}

// A refresh must hand out a new refresh token together with a working access token, and the token
// that was used must stop working.
void refreshRotates(SandboxSession& ctx)
{
    const json first = ctx.signIn();
    const std::string oldToken = first.value("refresh_token", "");
    const Reply renewed = ctx.refresh(oldToken);
    CHECK_EQ(renewed.status, 200);
    const json result = renewed.data.value("result", json::object());
    const std::string newToken = result.value("refresh_token", "");
    CHECK(!newToken.empty() && newToken != oldToken);
    CHECK(parseIsoUtc(result.value("refresh_token_expires_at", "")) > std::time(nullptr));
    CHECK_EQ(ctx.ping(result.value("jwt", "")).status, 200);

    CHECK_REFUSED(ctx.refresh(oldToken), 401, "Refresh token revoked");
    // Right length and alphabet but never issued, so it must be told apart from a token that was
    // known and then revoked. A body without any token is a bad request instead, as the next check
    // shows.
    CHECK_REFUSED(ctx.refresh(base64Url(std::string(32, 'x'))), 401, "Invalid refresh token");
    CHECK_EQ(ctx.post("/api/v1/auth/token/refresh", json::object()).status, 400);
}

// A used refresh token that comes back was copied: every token of its sign-in goes, the
// newest included, while other sign-ins keep theirs.
void replayRevokesTheChain(SandboxSession& ctx)
{
    // The process id keeps parallel test runs apart, and the removal clears what an earlier run
    // with the same id may have left.
    const auto state = std::filesystem::temp_directory_path() / ("tst-sandbox-chain-" + std::to_string(getpid()));
    std::filesystem::remove_all(state);
    ctx.start({"--state", state.string()});
    // `first`, `second` and `third` form one chain, each obtained by using the one before. `other`
    // comes from its own sign-in and must outlive whatever happens to that chain.
    const std::string first = ctx.signIn().value("refresh_token", "");
    const std::string other = ctx.signIn().value("refresh_token", "");
    const std::string second = ctx.refresh(first).data["result"].value("refresh_token", "");
    const std::string third = ctx.refresh(second).data["result"].value("refresh_token", "");
    CHECK(!second.empty() && !third.empty());

    struct Row {
        const char* what;
        int replayed; // position in a fresh chain of three
    };
    // Each row builds its own chain, because a replay revokes the whole chain and would spoil the
    // next row.
    for (const Row& row : {Row{"the first token", 0}, Row{"the middle token", 1}}) {
        std::vector<std::string> chain = {ctx.signIn().value("refresh_token", "")};
        for (int i = 0; i < 2; ++i)
            chain.push_back(ctx.refresh(chain.back()).data["result"].value("refresh_token", ""));
        // The replay has to come before the newest token is tried. The other way round, that token
        // would be used up by a normal refresh and the second check would prove nothing.
        checkRefused(ctx, ctx.refresh(chain[row.replayed]), 401, "Refresh token revoked", __LINE__,
                     std::string("replaying ") + row.what);
        checkRefused(ctx, ctx.refresh(chain[2]), 401, "Refresh token revoked", __LINE__,
                     std::string("the newest token after replaying ") + row.what);
    }

    // Chains are kept across a restart.
    ctx.finish();
    ctx.start({"--state", state.string()});
    // Replays the oldest token only after the restart. `third` has never been used, so its refusal
    // on the next line shows that the links between the tokens were read back from the state
    // folder.
    CHECK_REFUSED(ctx.refresh(first), 401, "Refresh token revoked");
    CHECK_REFUSED(ctx.refresh(third), 401, "Refresh token revoked");
    CHECK_EQ(ctx.refresh(other).status, 200);
    ctx.finish();
    std::filesystem::remove_all(state);
}

void signedOutAccessTokenIsRefused(SandboxSession& ctx)
{
    const auto state = std::filesystem::temp_directory_path() / ("tst-sandbox-out-" + std::to_string(getpid()));
    std::filesystem::remove_all(state);
    ctx.start({"--state", state.string()});
    // Two sign-ins of the same broker, so the checks can show that signing out ends one access
    // token and not the whole account.
    const std::string gone = ctx.signIn().value("jwt", "");
    const std::string kept = ctx.signIn().value("jwt", "");
    CHECK_EQ(ctx.ping(gone).status, 200);
    CHECK_EQ(ctx.post("/api/v1/auth/logout", json::object(), {{"Authorization", "Bearer " + gone}}).status, 200);

    // Takes the caller's line number so that a failure tells whether it happened before or after
    // the restart.
    const auto refusedEverywhere = [&](int line) {
        checkRefused(ctx, ctx.ping(gone), 401, "Unauthorized", line, "ping with the signed-out token");
        checkRefused(ctx, ctx.get("/api/v1/products/brokerCanCreate", {{"Authorization", "Bearer " + gone}}), 401,
                     "Unauthorized", line, "products with the signed-out token");
        // The slip page takes its token from the query string instead of a header, so this route
        // needs its own check.
        ctx.checkEqual(ctx.get("/product/slip/Q-000001?u=101&sliplang=en&jwt=" + gone).status, 401,
                       "slip page with the signed-out token", line);
        ctx.checkEqual(ctx.ping(kept).status, 200, "the broker's other sign-in", line);
    };
    refusedEverywhere(__LINE__);
    // Signing out twice is harmless.
    CHECK_EQ(ctx.post("/api/v1/auth/logout", json::object(), {{"Authorization", "Bearer " + gone}}).status, 200);

    ctx.finish();
    // The signed-out token has not run out by itself, so its refusal after a restart has to come
    // from what the state folder remembers.
    ctx.start({"--state", state.string()});
    refusedEverywhere(__LINE__);
    ctx.finish();
    std::filesystem::remove_all(state);
}

// Each kind of issuing has its own budget: using up sign-in must leave the full three for refresh
// and for push tokens. Ordinary requests stay unlimited even afterwards.
void issuingIsRateLimited(SandboxSession& ctx)
{
    ctx.start({"--token-rate", "3"});
    const std::string jwt = ctx.signIn().value("jwt", "");
    struct Row {
        const char* what;
        std::function<Reply()> send;
    };
    const std::vector<Row> rows = {
        {"sign-in", [&] { return ctx.login(kDemo, "wrong"); }},
        {"refresh", [&] { return ctx.refresh(base64Url(std::string(32, 'x'))); }},
        {"push token",
         [&] {
             return ctx.post("/push/v1/token", {{"projectId", "tarnwell-test"}});
         }},
    };
    for (const Row& row : rows) {
        // Sign-in used one of its three already.
        const int allowed = std::string(row.what) == "sign-in" ? 2 : 3;
        for (int i = 0; i < allowed; ++i) {
            const Reply reply = row.send();
            // A 401 is fine here, since the rows for sign-in and refresh fail on purpose. That
            // also shows that failed attempts use up the rate. Only a 429 or a missing answer is
            // wrong.
            ctx.check(reply.status != 0 && reply.status != 429, std::string(row.what) + " within the rate", __LINE__);
            // Only sign-in and refresh store their tokens by themselves, so a push token is added
            // by hand for the log search at the end.
            if (reply.status == 200) ctx.secrets.push_back(reply.data["result"].value("token", ""));
        }
        const Reply refused = row.send();
        checkRefused(ctx, refused, 429, "Too many requests, try again later", __LINE__, row.what);
        const auto retry = refused.headers.find("Retry-After");
        // atoi gives 0 for a header that is not a number, so the lower bound of 1 rejects that
        // too.
        ctx.check(retry != refused.headers.end() && std::atoi(retry->second.c_str()) >= 1
                      && std::atoi(retry->second.c_str()) <= 20,
                  std::string(row.what) + ": Retry-After in seconds", __LINE__);
    }
    // Everything else is not limited.
    for (int i = 0; i < 5; ++i)
        CHECK_EQ(ctx.ping(jwt).status, 200);
}

// Brokers whose hashes take long, so that a refusal without hashing stands out from the noise.
void unknownEmailTakesAsLong(SandboxSession& ctx)
{
    const auto data = std::filesystem::temp_directory_path() / ("tst-sandbox-slow-" + std::to_string(getpid()));
    // The sandbox data is copied so that the broker list can be replaced without touching the
    // folder other cases use.
    std::filesystem::remove_all(data);
    std::filesystem::copy(TARNWELL_SANDBOX_DATA_DIR, data, std::filesystem::copy_options::recursive);
    // The binary makes the hash itself, so the entry has the format it will read back. Both output
    // streams are parsed together, so anything printed besides the JSON makes the parse fail.
    const ExitedRun hashed = runSandboxToExit({"--hash-password", kPassword, "--iterations", "500000"}, 20000);
    json entry = json::parse(hashed.output, nullptr, false);
    CHECK(hashed.exitStatus == 0 && entry.is_object());
    // Without a valid entry there is no broker to sign in as, so the case ends with the failure
    // already recorded.
    if (!entry.is_object()) return;
    entry.update({{"email", kDemo}, {"name", "Dana Whitfield"}, {"company_id", 1042}});
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the sandbox starts and reads it.
    std::ofstream(data / "brokers.json") << json::array({entry}).dump();

    ctx.start({"--data", data.string()});
    CHECK_EQ(ctx.login().status, 200);
    // Measures the whole request including the TLS handshake. That part is the same for both kinds
    // of address, so it does not favour either.
    const auto timed = [&](const std::string& email) {
        const auto started = std::chrono::steady_clock::now();
        checkRefused(ctx, ctx.login(email, "not the password"), 401, "Invalid email or password", __LINE__, email);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    std::vector<double> known, unknown;
    // The two kinds alternate so that a change in machine load affects both alike, and each
    // unknown address is a new one.
    for (int i = 0; i < 3; ++i) {
        known.push_back(timed(kDemo));
        unknown.push_back(timed("nobody" + std::to_string(i) + "@tarnwell.test"));
    }
    std::sort(known.begin(), known.end());
    std::sort(unknown.begin(), unknown.end());
    // After sorting three values, index 1 is the median, which ignores one outlier. If a wrong
    // password takes 0.4 s, an unknown address must take at least 0.2 s.
    ctx.check(unknown[1] >= 0.5 * known[1],
              "an unknown e-mail takes " + std::to_string(unknown[1]) + " s against " + std::to_string(known[1])
                  + " s for a wrong password",
              __LINE__);
    ctx.finish();
    std::filesystem::remove_all(data);
}

// Runs with `--no-rotate`. The same refresh token is used in both rounds, and a result of size 1
// means the answer carries the new access token and no replacement refresh token.
void refreshWithoutRotation(SandboxSession& ctx)
{
    const std::string token = ctx.signIn().value("refresh_token", "");
    for (int round = 0; round < 2; ++round) {
        const Reply reply = ctx.refresh(token);
        CHECK_EQ(reply.status, 200);
        const json result = reply.data.value("result", json::object());
        CHECK_EQ(result.size(), 1u);
        CHECK_EQ(ctx.ping(result.value("jwt", "")).status, 200);
    }
}

void tokensExpire(SandboxSession& ctx)
{
    const json result = ctx.signIn();
    CHECK_EQ(ctx.ping(result.value("jwt", "")).status, 200); // lifetime 2 s: still at least 1 s left
    // Just over the 2 s that the case list sets for both lifetimes, so the access and the refresh
    // token have both run out.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    // An expired token gets its own message, different from the "Unauthorized" for forged ones, so
    // a client can tell when a refresh is worth trying.
    CHECK_REFUSED(ctx.ping(result.value("jwt", "")), 401, "Token expired");
    CHECK_REFUSED(ctx.refresh(result.value("refresh_token", "")), 401, "Refresh token expired");
}

void pingRefusesForgedTokens(SandboxSession& ctx)
{
    const auto parts = jwtParts(ctx.signIn().value("jwt", ""));
    // The rows below use all three parts, so a token of another shape ends the case once the
    // failure is recorded.
    if (parts.size() != 3) {
        CHECK(parts.size() == 3);
        return;
    }
    json payload = json::parse(fromBase64Url(parts[1]));
    // Only the broker changes; the lifetime and the other claims stay valid. The signature is then
    // the one thing that can give the altered payload away.
    payload["sub"] = kSecond;
    const std::string otherPayload = base64Url(payload.dump());
    const std::string noneHeader = base64Url(R"({"alg":"none","typ":"JWT"})");
    const std::string validPayload = parts[1];

    const std::vector<std::pair<std::string, httplib::Headers>> rows = {
        {"no Authorization header", {}},
        {"another scheme", {{"Authorization", "Basic " + parts[0]}}},
        {"not a token", {{"Authorization", "Bearer not-a-token"}}},
        {"payload changed, signature kept",
         {{"Authorization", "Bearer " + parts[0] + "." + otherPayload + "." + parts[2]}}},
        {"signed with another key",
         {{"Authorization",
           "Bearer " + parts[0] + "." + otherPayload + "." + signHs256("guess", parts[0] + "." + otherPayload)}}},
        {"algorithm none", {{"Authorization", "Bearer " + noneHeader + "." + validPayload + "."}}},
        {"signature cut", {{"Authorization", "Bearer " + parts[0] + "." + validPayload}}},
    };
    // The answer must be the same for each row, so it gives no hint about which check refused the
    // token.
    for (const auto& [name, headers] : rows) {
        const Reply reply = ctx.get("/api/v1/ping", headers);
        ctx.checkEqual(reply.data.dump(),
                       json{{"status", "error"}, {"message", "Unauthorized"}, {"result", nullptr}}.dump(), name,
                       __LINE__);
        ctx.checkEqual(reply.status, 401, name, __LINE__);
    }
}

void signOut(SandboxSession& ctx)
{
    const json demo = ctx.signIn();
    const json second = ctx.signIn(kSecond);
    // The header belongs to the first broker in all the sign-outs below, whichever refresh token
    // the body names.
    const httplib::Headers bearer = {{"Authorization", "Bearer " + demo.value("jwt", "")}};

    // Someone else's refresh token is left alone.
    const Reply other = ctx.post("/api/v1/auth/logout", {{"refresh_token", second.value("refresh_token", "")}}, bearer);
    CHECK_EQ(other.status, 200);
    // The sign-out still answers 200 for the other broker's token, so only a working refresh shows
    // that it was not revoked.
    CHECK_EQ(ctx.refresh(second.value("refresh_token", "")).status, 200);

    const Reply reply = ctx.post("/api/v1/auth/logout", {{"refresh_token", demo.value("refresh_token", "")}}, bearer);
    CHECK_EQ(reply.data.dump(), (json{{"status", "success"}, {"message", "Signed out"}, {"result", nullptr}}).dump());
    CHECK_REFUSED(ctx.refresh(demo.value("refresh_token", "")), 401, "Refresh token revoked");

    // This access token was signed out just above, yet signing out with it again succeeds, even
    // with an empty body that is not JSON. Leaving out the header is what gets refused.
    CHECK_EQ(ctx.send("POST", "/api/v1/auth/logout", "", bearer).status, 200);
    CHECK_REFUSED(ctx.post("/api/v1/auth/logout", json::object()), 401, "Unauthorized");

    // No body and no Content-Length at all: must answer at once, not wait for the peer to close.
    const auto started = std::chrono::steady_clock::now();
    // The request is written by hand so that no client library adds a Content-Length. A server
    // waiting for a body would run into the 4 s limit and fail the 2 s check below instead of
    // blocking the test run.
    const std::string raw = tlsExchange(ctx.sandbox->port(), TARNWELL_TEST_CA_FILE,
                                        "POST /api/v1/auth/logout HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
                                            + demo.value("jwt", "") + "\r\nConnection: close\r\n\r\n",
                                        4000);
    CHECK(raw.starts_with("HTTP/1.1 200"));
    CHECK(raw.find("Signed out") != std::string::npos);
    CHECK(std::chrono::steady_clock::now() - started < std::chrono::seconds(2));
}

void tokensSurviveRestart(SandboxSession& ctx)
{
    const auto state = std::filesystem::temp_directory_path() / ("tst-sandbox-state-" + std::to_string(getpid()));
    std::filesystem::remove_all(state);
    ctx.start({"--state", state.string()});
    const json result = ctx.signIn();
    const std::string refreshToken = result.value("refresh_token", "");
    // The files are read after the sandbox has exited, so what the checks see is its final state.
    ctx.finish();

    struct stat info {};
    // The mask drops the file type bits and leaves the permissions, which must allow the owner
    // alone to read and write the signing key.
    CHECK(stat((state / "jwt_secret").c_str(), &info) == 0 && (info.st_mode & 0777) == 0600);
    const std::string stored = readFile(state / "refresh_tokens.json");
    // The empty test comes first so that a failed sign-in is not mistaken for a leaked token. The
    // file may hold the token's SHA-256 but not the token itself.
    CHECK(!refreshToken.empty() && stored.find(refreshToken) == std::string::npos);
    CHECK(stored.find(sha256Hex(refreshToken)) != std::string::npos);

    ctx.start({"--state", state.string()});
    // Works only if the restarted sandbox signs with the same key, while the refresh on the next
    // line needs the stored token record.
    CHECK_EQ(ctx.ping(result.value("jwt", "")).status, 200);
    CHECK_EQ(ctx.refresh(refreshToken).status, 200);
    ctx.finish();

    // A fresh state folder means a fresh key: the old token is no longer ours.
    ctx.start({});
    // The token is still within its lifetime, so "Unauthorized" here comes from the signature and
    // not from expiry.
    CHECK_REFUSED(ctx.ping(result.value("jwt", "")), 401, "Unauthorized");
    ctx.finish();
    std::filesystem::remove_all(state);
}

void faultsReplaceAnswers(SandboxSession& ctx)
{
    const std::string jwt = ctx.signIn().value("jwt", "");

    // A status fault for sign-in, twice; other paths are untouched and do not use it up.
    CHECK_EQ(ctx.control("/__sandbox/faults", {{"path", "/api/v1/auth/login"},
                                               {"count", 2},
                                               {"mode", "status"},
                                               {"status", 503},
                                               {"body", "down for maintenance"}})
                 .status,
             200);
    // This request falls between setting the fault and the two sign-ins, so a fault that ignored
    // its path would show up here.
    CHECK_EQ(ctx.ping(jwt).status, 200);
    for (int i = 0; i < 2; ++i) {
        const Reply reply = ctx.login();
        CHECK_EQ(reply.status, 503);
        CHECK_EQ(reply.body, "down for maintenance");
        CHECK(reply.contentType.starts_with("text/plain"));
    }
    // The count of 2 is used up, so the third sign-in gets the real answer again.
    CHECK_EQ(ctx.login().status, 200);

    // Without a path and a count the fault hits the next request, whatever it is, and only that
    // one.
    ctx.control("/__sandbox/faults", {{"mode", "malformed"}});
    const Reply malformed = ctx.login();
    CHECK_EQ(malformed.status, 200);
    CHECK(malformed.contentType.starts_with("application/json"));
    // Status and content type look like a normal answer; only the body fails to parse. The check
    // for an empty body tells this fault from an answer that was lost.
    CHECK(malformed.data.is_discarded() && !malformed.body.empty());

    ctx.control("/__sandbox/faults", {{"mode", "drop"}, {"path", "/api/v1/ping"}});
    const Reply dropped = ctx.ping(jwt);
    // Status 0 is what a Reply holds when no complete answer arrived, and `error` then carries the
    // reason.
    CHECK_EQ(dropped.status, 0);
    CHECK(dropped.error != httplib::Error::Success);
    CHECK_EQ(ctx.ping(jwt).status, 200);

    ctx.control("/__sandbox/faults", {{"mode", "delay"}, {"delayMs", 300}});
    const auto started = std::chrono::steady_clock::now();
    const Reply delayed = ctx.ping(jwt);
    // Only a lower bound is checked, since a busy machine can add time. The real answer must still
    // follow the delay.
    CHECK(std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(300));
    CHECK_EQ(delayed.data["result"].value("sub", ""), kDemo);

    // Faults answer in the order they were queued.
    ctx.control("/__sandbox/faults", {{"mode", "status"}, {"status", 500}});
    ctx.control("/__sandbox/faults", {{"mode", "status"},
                                      {"status", 502},
                                      {"body", "{\"message\":\"bad gateway\"}"},
                                      {"contentType", "application/json"}});
    // Both faults match this path. The one queued first answers first, then the second, and the
    // third request is answered normally.
    CHECK_EQ(ctx.ping(jwt).status, 500);
    const Reply second = ctx.ping(jwt);
    CHECK_EQ(second.status, 502);
    CHECK_EQ(second.data.value("message", ""), "bad gateway");
    CHECK_EQ(ctx.ping(jwt).status, 200);

    // The rows are an unknown mode, a misspelt key, a count of zero, a path without a leading
    // slash and a body that is not an object.
    for (const json& bad :
         {json{{"mode", "explode"}}, json{{"mode", "status"}, {"stauts", 500}}, json{{"mode", "status"}, {"count", 0}},
          json{{"mode", "delay"}, {"path", "api"}}, json::array()}) {
        const Reply reply = ctx.control("/__sandbox/faults", bad);
        ctx.checkEqual(reply.status, 400, "fault " + bad.dump() + " is refused", __LINE__);
    }
    // A refused fault must not have been queued, or it would answer this request.
    CHECK_EQ(ctx.ping(jwt).status, 200);
}

// Started with a `--fault` option and no control token. The fault answers once with 418, and the
// next ping gets the usual 401 because it carries no token.
void faultFromCommandLine(SandboxSession& ctx)
{
    const Reply reply = ctx.get("/api/v1/ping");
    CHECK_EQ(reply.status, 418);
    CHECK_EQ(reply.body, "teapot");
    CHECK_EQ(ctx.get("/api/v1/ping").status, 401);
}

void countsAndControl(SandboxSession& ctx)
{
    // Two sign-ins, one of them refused, count as 2. The query string is left out of the path, and
    // a path that does not exist is counted too.
    ctx.login();
    ctx.login(kDemo, "wrong");
    ctx.get("/api/v1/ping?probe=1");
    ctx.get("/api/v1/no-such-thing");
    const Reply counts = ctx.get("/__sandbox/counts", kControl);
    CHECK_EQ(counts.status, 200);
    CHECK_EQ(counts.data.dump(),
             (json{{"/api/v1/auth/login", 2}, {"/api/v1/no-such-thing", 1}, {"/api/v1/ping", 1}}).dump());

    CHECK_REFUSED(ctx.get("/__sandbox/counts"), 403, "Forbidden");
    // One extra character at the end must be refused, so a comparison of only the beginning would
    // not pass.
    CHECK_REFUSED(ctx.get("/__sandbox/counts", {{"X-Sandbox-Control", kControlToken + "x"}}), 403, "Forbidden");
    CHECK_REFUSED(ctx.post("/__sandbox/reset", json::object()), 403, "Forbidden");

    // Queued so that the reset has something to clear besides the counts. It has no path, so it
    // would answer the ping below if it survived.
    ctx.control("/__sandbox/faults", {{"mode", "status"}, {"status", 500}});
    CHECK_EQ(ctx.control("/__sandbox/reset", json::object()).status, 200);
    CHECK_EQ(ctx.get("/__sandbox/counts", kControl).data, json::object());
    CHECK_EQ(ctx.get("/api/v1/ping").status, 401); // the queued fault went with the reset
    // Only the ping is listed although the counts were also requested since the reset, so control
    // requests are not counted themselves.
    CHECK_EQ(ctx.get("/__sandbox/counts", kControl).data, (json{{"/api/v1/ping", 1}}));
}

void controlOffWithoutToken(SandboxSession& ctx)
{
    // The right header does not help: without a token set at start these paths answer like any
    // unknown path, not with the 403 of a wrong token.
    CHECK_REFUSED(ctx.get("/__sandbox/counts", kControl), 404, "Not found");
    CHECK_REFUSED(ctx.post("/__sandbox/faults", {{"mode", "drop"}}, kControl), 404, "Not found");
    // Also shows that the drop fault refused above was not queued, since it would have cut this
    // connection.
    CHECK_EQ(ctx.login().status, 200);
}

void configAtRunTime(SandboxSession& ctx)
{
    // Both settings take effect on the next sign-in without a restart: it answers in the legacy
    // form with a token that lives 60 s.
    CHECK_EQ(ctx.control("/__sandbox/config", {{"legacyLogin", true}, {"accessTtl", 60}}).status, 200);
    const json legacy = ctx.signIn();
    CHECK(legacy.contains("token") && !legacy.contains("refresh_token"));
    const auto parts = jwtParts(legacy.value("token", ""));
    if (parts.size() == 3) {
        const json payload = json::parse(fromBase64Url(parts[1]), nullptr, false);
        CHECK_EQ(payload.value("exp", 0) - payload.value("iat", 0), 60);
    }

    // Switches back to the current form but without rotation. The refresh token must then work
    // twice and not be replaced.
    CHECK_EQ(ctx.control("/__sandbox/config", {{"legacyLogin", false}, {"rotate", false}}).status, 200);
    const std::string token = ctx.signIn().value("refresh_token", "");
    CHECK(!ctx.refresh(token).data["result"].contains("refresh_token"));
    CHECK_EQ(ctx.refresh(token).status, 200);

    // A value of the wrong type, a lifetime below the allowed range and an unknown name are each
    // refused as a bad request.
    CHECK_EQ(ctx.control("/__sandbox/config", {{"rotate", "yes"}}).status, 400);
    CHECK_EQ(ctx.control("/__sandbox/config", {{"accessTtl", 0}}).status, 400);
    CHECK_EQ(ctx.control("/__sandbox/config", {{"colour", "red"}}).status, 400);
}

void unknownPaths(SandboxSession& ctx)
{
    CHECK_REFUSED(ctx.get("/api/v1/nothing-here"), 404, "Not found");
    // A known path with the wrong method answers 404 like an unknown one, not 405.
    CHECK_REFUSED(ctx.get("/api/v1/auth/login"), 404, "Not found");
    CHECK_REFUSED(ctx.send("DELETE", "/api/v1/auth/login"), 404, "Not found");
}

void badStartOptions(SandboxSession& ctx)
{
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    ctx.start({}); // holds a port, so a second sandbox on it must fail rather than share it
    const std::string busyPort = std::to_string(ctx.sandbox->port());
    // The port rows cover one in use, one that is not a number and 70000, which is above the
    // highest port, 65535. Each message is only a part of the expected output, so surrounding text
    // may change.
    const std::vector<Row> rows = {
        {{"--port", busyPort}, "cannot listen on 127.0.0.1:" + busyPort},
        {{"--port", "http"}, "--port needs a whole number"},
        {{"--port", "70000"}, "--port needs a whole number"},
        {{"--access-ttl", "0"}, "--access-ttl needs a whole number"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--state"}, "--state needs a value"},
        {{"--fault", R"({"mode":"explode"})"}, "\"mode\" must be one of"},
        {{"--port", "0", "--cert", "/nonexistent/server.pem"}, "certificate not found: /nonexistent/server.pem"},
        {{"--port", "0", "--data", "/nonexistent"}, "cannot read /nonexistent/brokers.json"},
    };
    for (const Row& row : rows) {
        const ExitedRun run = runSandboxToExit(row.args, 5000);
        std::string args;
        for (const auto& arg : row.args)
            args += arg + " ";
        // Has to be above zero, not just different from it: -1 means the sandbox kept running
        // until the 5 s limit or died from a signal, which is no proper refusal.
        ctx.check(run.exitStatus > 0, "exits with an error status for " + args, __LINE__);
        ctx.check(run.output.find(row.message) != std::string::npos,
                  "says \"" + row.message + "\" for " + args + "; said: " + run.output.substr(0, 200), __LINE__);
    }
}

// Tells who starts the sandbox: main with a control token added, main with the row's arguments
// alone, or the case itself. In the last form the row's `args` are not used.
enum class Start { WithControl, WithoutControl, ByCase };

struct AuthCase {
    const char* name;
    Start start;
    std::vector<std::string> args;
    void (*run)(SandboxSession&);
};

} // namespace

int main()
{
    const std::vector<AuthCase> cases = {
        {"sign-in answers the current form with a verifiable token", Start::WithControl, {}, currentSignIn},
        {"legacy sign-in answers a token without refresh token", Start::WithControl, {"--legacy-login"}, legacySignIn},
        {"wrong credentials and bad bodies are refused", Start::WithControl, {}, refusedSignIns},
        {"refresh rotates the token and refuses the old one", Start::WithControl, {}, refreshRotates},
        {"a replayed refresh token revokes its whole chain", Start::ByCase, {}, replayRevokesTheChain},
        {"a signed-out access token is refused, also after a restart",
         Start::ByCase,
         {},
         signedOutAccessTokenIsRefused},
        {"sign-in, refresh and push tokens are rate-limited", Start::ByCase, {}, issuingIsRateLimited},
        {"an unknown e-mail takes as long to refuse as a wrong password", Start::ByCase, {}, unknownEmailTakesAsLong},
        {"refresh without rotation keeps the token usable",
         Start::WithControl,
         {"--no-rotate"},
         refreshWithoutRotation},
        {"access and refresh tokens expire after their lifetime",
         Start::WithControl,
         {"--access-ttl", "2", "--refresh-ttl", "2"},
         tokensExpire},
        {"ping refuses missing and forged tokens", Start::WithControl, {}, pingRefusesForgedTokens},
        {"sign-out revokes the broker's own refresh token", Start::WithControl, {}, signOut},
        {"tokens survive a restart on the same state folder", Start::ByCase, {}, tokensSurviveRestart},
        {"faults replace answers in order", Start::WithControl, {}, faultsReplaceAnswers},
        {"a fault given at start answers first",
         Start::WithoutControl,
         {"--fault", R"({"path":"/api/v1/ping","mode":"status","status":418,"body":"teapot"})"},
         faultFromCommandLine},
        {"requests are counted per path until reset", Start::WithControl, {}, countsAndControl},
        {"control endpoints are off without a control token", Start::WithoutControl, {}, controlOffWithoutToken},
        {"settings change at run time", Start::WithControl, {}, configAtRunTime},
        {"unknown paths answer 404 in the service's shape", Start::WithControl, {}, unknownPaths},
        {"bad start-up options end with a message", Start::ByCase, {}, badStartOptions},
    };

    std::vector<NamedCase> named;
    for (const AuthCase& c : cases)
        named.push_back({c.name, [c](SandboxSession& ctx) {
                             // A copy, because the captured case is const inside the lambda and
                             // the control token may have to be appended.
                             std::vector<std::string> args = c.args;
                             if (c.start == Start::WithControl) {
                                 args.push_back("--control-token");
                                 args.push_back(kControlToken);
                             }
                             // A case that starts its own sandbox enters with none running, so it
                             // must call start before it sends anything.
                             if (c.start != Start::ByCase) ctx.start(args);
                             c.run(ctx);
                         }});
    return runCases(named);
}
