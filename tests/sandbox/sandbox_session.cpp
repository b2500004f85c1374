/*
 * Drives one test case against a running sandbox and reports the results of a list of cases.
 * Requests go through one sending method that turns the HTTP result into a Reply, and sign-in and
 * refresh also store the passwords and tokens they handle. Ending a session searches the sandbox's
 * log for those stored secrets and then stops the process. Failed checks are collected in the
 * session rather than thrown, so a case runs on after one, and the runner decides pass or fail
 * from the collected list.
 */
#include "sandbox_session.h"

#include <chrono>
#include <csignal>
#include <iostream>

void SandboxSession::start(const std::vector<std::string>& args)
{
    // Ends a sandbox that is still running, so a case can restart by calling start again and the
    // earlier run is still checked.
    finish();
    sandbox = std::make_unique<SandboxProcess>(args);
}

void SandboxSession::finish()
{
    // Makes a repeated call harmless: the destructor calls this again after the runner or the case
    // has done so.
    if (!sandbox) return;
    const std::string log = sandbox->log();
    for (const auto& secret : secrets) {
        // An empty string is found at position 0 of any log, so the empty password that one case
        // tries would always count as a leak.
        if (!secret.empty()) check(log.find(secret) == std::string::npos, "log holds no password or token", __LINE__);
    }
    check(sandbox->stop() == 0, "sandbox exits with status 0 on SIGTERM", __LINE__);
    sandbox.reset();
}

// Needs a started sandbox. Each call opens a new connection, and any method other than GET or POST
// is sent as DELETE.
Reply SandboxSession::send(const std::string& method, const std::string& path, const std::string& body,
                           const httplib::Headers& headers)
{
    httplib::SSLClient client("127.0.0.1", sandbox->port());
    client.set_ca_cert_path(TARNWELL_TEST_CA_FILE);
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(5, 0);
    httplib::Result result = method == "GET"    ? client.Get(path, headers)
                             : method == "POST" ? client.Post(path, headers, body, "application/json")
                                                : client.Delete(path, headers, body, "application/json");
    Reply reply;
    reply.error = result.error();
    if (result) {
        reply.status = result->status;
        reply.body = result->body;
        reply.contentType = result->get_header_value("Content-Type");
        reply.headers = result->headers;
        // With exceptions turned off, a body that is not JSON gives a discarded value that the
        // case can test for.
        reply.data = json::parse(reply.body, nullptr, false);
    }
    return reply;
}

Reply SandboxSession::login(const std::string& email, const std::string& password)
{
    // Stored before sending, so that rejected passwords are searched for in the log as well.
    secrets.push_back(password);
    Reply reply = post("/api/v1/auth/login", {{"username", email},
                                              {"password", password},
                                              {"device_id", "device-1"},
                                              {"device_name", "Unknown Device"},
                                              {"platform", "unknown"}});
    rememberTokens(reply);
    return reply;
}

json SandboxSession::signIn(const std::string& email)
{
    const Reply reply = login(email);
    check(reply.status == 200 && reply.data.contains("result"), "sign-in of " + email + " succeeds", __LINE__);
    return reply.status == 200 ? reply.data["result"] : json::object();
}

Reply SandboxSession::refresh(const std::string& token)
{
    Reply reply = post("/api/v1/auth/token/refresh", {{"refresh_token", token}});
    rememberTokens(reply);
    return reply;
}

void SandboxSession::check(bool ok, const std::string& what, int line)
{
    if (!ok) failures.push_back("line " + std::to_string(line) + ": " + what);
}

// Refused replies carry a null result and are skipped. The keys cover both the current and the
// legacy sign-in answer.
void SandboxSession::rememberTokens(const Reply& reply)
{
    if (!reply.data.is_object() || !reply.data.contains("result") || !reply.data["result"].is_object()) return;
    for (const char* key : {"jwt", "token", "refresh_token"}) {
        const auto& result = reply.data["result"];
        if (result.contains(key) && result[key].is_string()) secrets.push_back(result[key].get<std::string>());
    }
}

void checkRefused(SandboxSession& ctx, const Reply& reply, int status, const std::string& message, int line,
                  const std::string& what)
{
    const std::string label = what.empty() ? "\"" + message + "\"" : what;
    ctx.checkEqual(reply.status, status, "status for " + label, line);
    // This json type keeps its keys sorted, so the two dumps compare equal whatever order the
    // service wrote them in.
    ctx.checkEqual(reply.data.dump(), json{{"status", "error"}, {"message", message}, {"result", nullptr}}.dump(),
                   "body for " + label, line);
}

int runCases(const std::vector<NamedCase>& cases)
{
    // Writing to a connection the sandbox has closed must fail the write, not end the test run.
    std::signal(SIGPIPE, SIG_IGN);
    int passed = 0;
    int failed = 0;
    const auto started = std::chrono::steady_clock::now();
    for (const NamedCase& testCase : cases) {
        SandboxSession ctx;
        try {
            testCase.run(ctx);
            // Called before the verdict, because failures found by the destructor would come too
            // late to be counted. When a case throws, the destructor still ends its sandbox.
            ctx.finish();
        } catch (const std::exception& e) {
            ctx.failures.push_back(std::string("exception: ") + e.what());
        }
        if (ctx.failures.empty()) {
            ++passed;
            std::cout << "PASS  " << testCase.name << "\n";
        } else {
            ++failed;
            std::cout << "FAIL  " << testCase.name << "\n";
            for (const auto& failure : ctx.failures)
                std::cout << "        " << failure << "\n";
        }
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "(" << seconds << " s)\n" << passed << " passed, " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}

// Wraps each plain case in a NamedCase. The lambda holds its own copy of the case, so it does not
// depend on the loop variable.
int runCases(const std::vector<Case>& cases)
{
    std::vector<NamedCase> named;
    for (const Case& c : cases)
        named.push_back({c.name, [c](SandboxSession& ctx) {
                             if (c.startFirst) ctx.start({});
                             c.run(ctx);
                         }});
    return runCases(named);
}
