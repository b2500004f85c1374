#pragma once

#include "sandbox_process.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using json = nlohmann::json;

inline const std::string kDemo = "demo@tarnwell.test";
inline const std::string kSecond = "second@tarnwell.test";
inline const std::string kPassword = "Broker2026!";
inline const std::string kControlToken = "test-control-token";
inline const httplib::Headers kControl = {{"X-Sandbox-Control", kControlToken}};

struct Reply {
    int status = 0; // 0 when no complete answer arrived
    httplib::Error error = httplib::Error::Success;
    std::string body;
    std::string contentType;
    httplib::Headers headers;
    json data; // discarded when the body is not JSON
};

// One running sandbox and what a case learnt from it: its failures, and the secrets that
// must never show up in the sandbox's log.
class SandboxSession {
public:
    ~SandboxSession() { finish(); }

    void start(const std::vector<std::string>& args);
    // Every run ends here: nothing secret in the log, and a clean exit on SIGTERM.
    void finish();

    // Over TLS verified against the sandbox CA.
    Reply send(const std::string& method, const std::string& path, const std::string& body = {},
               const httplib::Headers& headers = {});
    Reply get(const std::string& path, const httplib::Headers& headers = {}) { return send("GET", path, {}, headers); }
    Reply post(const std::string& path, const json& body, const httplib::Headers& headers = {})
    {
        return send("POST", path, body.dump(), headers);
    }

    Reply login(const std::string& email = kDemo, const std::string& password = kPassword);
    // The result of a successful sign-in, or an empty object after recording a failure.
    json signIn(const std::string& email = kDemo);
    Reply refresh(const std::string& token);
    Reply ping(const std::string& token) { return get("/api/v1/ping", {{"Authorization", "Bearer " + token}}); }
    Reply control(const std::string& path, const json& body) { return post(path, body, kControl); }

    void check(bool ok, const std::string& what, int line);
    template<typename A, typename B>
    void checkEqual(const A& actual, const B& expected, const std::string& what, int line)
    {
        if (actual == expected) return;
        std::ostringstream text;
        text << what << ": got " << actual << ", expected " << expected;
        check(false, text.str(), line);
    }

    std::unique_ptr<SandboxProcess> sandbox;
    std::vector<std::string> failures;
    std::vector<std::string> secrets;

private:
    void rememberTokens(const Reply& reply);
};

#define CHECK(cond) ctx.check((cond), #cond, __LINE__)
#define CHECK_EQ(actual, expected) ctx.checkEqual((actual), (expected), #actual, __LINE__)

// An error answer in the service's shape with exactly this message.
void checkRefused(SandboxSession& ctx, const Reply& reply, int status, const std::string& message, int line,
                  const std::string& what = "");
#define CHECK_REFUSED(reply, status, message) checkRefused(ctx, (reply), (status), (message), __LINE__)

// One named case: prepares its own session (starting the sandbox or not) and checks through it.
struct NamedCase {
    std::string name;
    std::function<void(SandboxSession&)> run;
};

// Runs every case in a fresh session, prints PASS/FAIL lines and "N passed, M failed", and gives
// the exit status.
int runCases(const std::vector<NamedCase>& cases);

// A case that either starts a plain sandbox first or starts its own.
struct Case {
    const char* name;
    bool startFirst;
    void (*run)(SandboxSession&);
};

int runCases(const std::vector<Case>& cases);
