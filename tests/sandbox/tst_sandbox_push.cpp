// Black-box checks of the sandbox's device registration and push relay: each case starts the
// real binary and talks to it over verified TLS.

#include "sandbox_process.h"
#include "sandbox_session.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

httplib::Headers bearer(const std::string& jwt)
{
    return {{"Authorization", "Bearer " + jwt}};
}

// Platform and device name are fixed here, and registrationIsCheckedAndStored compares the stored
// record with these exact values, so a change here has to be made there too.
json registrationBody(const std::string& deviceId, const std::string& token)
{
    return {{"device_id", deviceId}, {"token", token}, {"platform", "android"}, {"device_name", "Unknown Device"}};
}

// Hands the reply back unchecked, because callers use it both for registrations that must succeed
// and for ones that must be refused.
Reply registerDevice(SandboxSession& ctx, const std::string& jwt, const json& body)
{
    return ctx.post("/api/v1/notifications/register", body, bearer(jwt));
}

// Every call asks the relay for another token, so two calls stand for two separate devices. The
// token is also added to the session's secrets, and an answer that is not an object gives an empty
// token, which fails the length check.
std::string relayToken(SandboxSession& ctx)
{
    const Reply reply = ctx.post("/push/v1/token", {{"projectId", "tarnwell-test"}});
    CHECK_EQ(reply.status, 200);
    const std::string token = reply.data.is_object() ? reply.data["result"].value("token", "") : "";
    CHECK(token.size() >= 32);
    ctx.secrets.push_back(token);
    return token;
}

// The after argument is the cursor of the last message already taken, with 0 meaning from the
// beginning. The short default wait keeps a poll that is expected to come back empty from slowing
// the case down.
Reply poll(SandboxSession& ctx, const std::string& token, long long after, int waitSeconds = 1)
{
    return ctx.get("/push/v1/messages?after=" + std::to_string(after) + "&wait=" + std::to_string(waitSeconds),
                   {{"X-Push-Token", token}});
}

// Reads the stored records through the control interface, so the case must have started the
// sandbox with the control token. An answer that is not a list becomes an empty one, and the
// status check above it then tells a failed call from a list with no records.
json registrations(SandboxSession& ctx)
{
    const Reply reply = ctx.get("/__sandbox/push/registrations", kControl);
    CHECK_EQ(reply.status, 200);
    return reply.data.is_array() ? reply.data : json::array();
}

// The pointer leads into the list that was passed in, so the caller must keep that list in a named
// variable for as long as it uses the record. Null means no record has this device id.
const json* recordOf(const json& list, const std::string& deviceId)
{
    for (const auto& record : list) {
        if (record.value("device_id", "") == deviceId) return &record;
    }
    return nullptr;
}

// Refusals come first and the one good registration last, so the empty list in between shows that
// no refused call left a record behind.
void registrationIsCheckedAndStored(SandboxSession& ctx)
{
    ctx.start({"--control-token", kControlToken});
    const json body = registrationBody("device-a", "push-token-a");
    CHECK_REFUSED(ctx.post("/api/v1/notifications/register", body), 401, "Unauthorized");
    CHECK_REFUSED(registerDevice(ctx, "not-a-jwt", body), 401, "Unauthorized");

    const std::string jwt = ctx.signIn().value("jwt", "");
    // The body is raw text because some rows are not valid JSON objects at all.
    struct Bad {
        const char* what;
        std::string body;
        const char* message;
    };
    const std::vector<Bad> bad = {
        {"not JSON", "device_id=a", "Request body must be a JSON object"},
        {"a list", "[]", "Request body must be a JSON object"},
        {"no token", R"({"device_id":"d","platform":"android","device_name":"x"})",
         "Field \"token\" is required and must be a non-empty text"},
        {"an empty device id", R"({"device_id":"","token":"t","platform":"android","device_name":"x"})",
         "Field \"device_id\" is required and must be a non-empty text"},
        {"a number for platform", R"({"device_id":"d","token":"t","platform":1,"device_name":"x"})",
         "Field \"platform\" is required and must be a text"},
        {"no device name", R"({"device_id":"d","token":"t","platform":"android"})",
         "Field \"device_name\" is required and must be a text"},
    };
    // All rows report the same source line, so the row's own description is what tells a failing
    // one from the others.
    for (const auto& b : bad)
        checkRefused(ctx, ctx.send("POST", "/api/v1/notifications/register", b.body, bearer(jwt)), 400, b.message,
                     __LINE__, b.what);
    CHECK(registrations(ctx).empty());

    CHECK_EQ(registerDevice(ctx, jwt, body).status, 200);
    const json list = registrations(ctx);
    CHECK_EQ(list.size(), 1u);
    const json* record = recordOf(list, "device-a");
    CHECK(record != nullptr);
    // The checks below dereference the record, so the case ends here when it was not found.
    if (!record) return;
    CHECK_EQ((*record)["token"], "push-token-a");
    CHECK_EQ((*record)["platform"], "android");
    CHECK_EQ((*record)["device_name"], "Unknown Device");
    CHECK_EQ((*record)["broker"], kDemo);
    CHECK_EQ((*record)["company_id"], 1042);
}

// Three registrations leave two records: the laptop's second token replaces its first, while the
// other office's desk keeps its own.
void latestTokenPerDeviceSurvivesRestart(SandboxSession& ctx)
{
    // mkdtemp writes the directory name over the six X characters, so this must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/tarnwell-push-state-XXXXXX";
    const fs::path state = mkdtemp(pattern);
    const std::vector<std::string> args = {"--state", state.string(), "--control-token", kControlToken};
    ctx.start(args);
    const std::string demo = ctx.signIn().value("jwt", "");
    const std::string second = ctx.signIn(kSecond).value("jwt", "");
    CHECK_EQ(registerDevice(ctx, demo, registrationBody("laptop", "token-old")).status, 200);
    CHECK_EQ(registerDevice(ctx, demo, registrationBody("laptop", "token-new")).status, 200);
    CHECK_EQ(registerDevice(ctx, second, registrationBody("desk", "token-desk")).status, 200);

    // The same arguments name the same state directory, so the records listed now must come from
    // what the first run saved there.
    ctx.start(args);
    const json list = registrations(ctx);
    CHECK_EQ(list.size(), 2u);
    const json* laptop = recordOf(list, "laptop");
    const json* desk = recordOf(list, "desk");
    CHECK(laptop && (*laptop)["token"] == "token-new" && (*laptop)["company_id"] == 1042);
    CHECK(desk && (*desk)["token"] == "token-desk" && (*desk)["company_id"] == 2087);
    // The file holds push tokens, so the read bit for other users must be clear.
    CHECK((fs::status(state / "push_registrations.json").permissions() & fs::perms::others_read) == fs::perms::none);
    // The sandbox is finished before its state directory is removed, so it does not lose its files
    // while running.
    ctx.finish();
    fs::remove_all(state);
}

// Follows one message through the relay: token, send, poll, repeated poll, acknowledgement by
// cursor, and at last a token the relay has forgotten.
void relayDeliversByLongPoll(SandboxSession& ctx)
{
    ctx.start({"--control-token", kControlToken});
    CHECK_REFUSED(ctx.post("/push/v1/token", json::object()), 400,
                  "Field \"projectId\" is required and must be a text");
    CHECK_REFUSED(ctx.get("/push/v1/messages"), 401, "Unknown push token");
    CHECK_REFUSED(poll(ctx, "feedface", 0), 401, "Unknown push token");

    const std::string token = relayToken(ctx);
    CHECK(relayToken(ctx) != token);
    const Reply sent =
        ctx.control("/__sandbox/push/send",
                    {{"token", token}, {"messageId", "m-1"}, {"notification", nullptr}, {"data", {{"quote_id", 42}}}});
    // The delivered count is 1 for the token just issued and 0 for one the relay does not know.
    CHECK_EQ(sent.status, 200);
    CHECK_EQ(sent.data["result"]["delivered"], 1);
    CHECK_EQ(
        ctx.control("/__sandbox/push/send", {{"token", "unknown"}, {"messageId", "m-x"}}).data["result"]["delivered"],
        0);
    CHECK_REFUSED(ctx.control("/__sandbox/push/send", {{"messageId", 5}}), 400,
                  "Needs a text \"messageId\", \"notification\" an object or null, \"data\" an object, and optionally "
                  "a text \"token\" or a whole number \"companyId\"");

    const Reply first = poll(ctx, token, 0);
    CHECK_EQ(first.status, 200);
    const json result = first.data.value("result", json::object());
    CHECK_EQ(result.value("messages", json::array()).size(), 1u);
    // Indexing the first message below needs exactly one to be there.
    if (result.value("messages", json::array()).size() != 1) return;
    const json message = result["messages"][0];
    CHECK_EQ(message["messageId"], "m-1");
    CHECK(message["notification"].is_null());
    // The number must arrive as the whole number 42 and not as the text "42".
    CHECK(message["data"]["quote_id"].is_number_integer() && message["data"]["quote_id"] == 42);
    const long long cursor = result.value("cursor", 0LL);
    CHECK(cursor > 0);

    // Until a poll acknowledges it, a message is delivered again.
    CHECK_EQ(poll(ctx, token, 0).data["result"]["messages"].size(), 1u);
    // Sending back the cursor acknowledges m-1, so this poll finds nothing new, ends with status
    // 200 and returns the same cursor.
    const Reply quiet = poll(ctx, token, cursor);
    CHECK_EQ(quiet.status, 200);
    CHECK(quiet.data["result"]["messages"].empty());
    CHECK_EQ(quiet.data["result"]["cursor"], cursor);
    CHECK_REFUSED(ctx.get("/push/v1/messages?after=-1", {{"X-Push-Token", token}}), 400,
                  "\"after\" and \"wait\" must be whole numbers (wait at most 60)");

    CHECK_EQ(ctx.control("/__sandbox/push/forget-tokens", json::object()).status, 200);
    // A cursor that was valid a moment ago does not help once the token itself is gone.
    CHECK_REFUSED(poll(ctx, token, cursor), 401, "Unknown push token");
}

// Each office registers a device whose token came from the relay, so a status change can be
// followed from the quote through the registration to the poll of the right device.
void quoteStatusIsPushedToTheOffice(SandboxSession& ctx)
{
    ctx.start({"--control-token", kControlToken});
    const std::string demoToken = relayToken(ctx);
    const std::string secondToken = relayToken(ctx);
    CHECK_EQ(registerDevice(ctx, ctx.signIn().value("jwt", ""), registrationBody("d1", demoToken)).status, 200);
    CHECK_EQ(registerDevice(ctx, ctx.signIn(kSecond).value("jwt", ""), registrationBody("d2", secondToken)).status,
             200);

    // Q-000001 belongs to the demo office, and status 6 is the one the title below calls For
    // Stamping.
    CHECK_EQ(ctx.control("/__sandbox/quote-status", {{"id", "Q-000001"}, {"status", 6}}).status, 200);
    const json messages = poll(ctx, demoToken, 0).data["result"]["messages"];
    CHECK_EQ(messages.size(), 1u);
    if (messages.size() != 1) return;
    CHECK_EQ(messages[0]["notification"]["title"], "Quote Q-000001 is For Stamping");
    CHECK(messages[0]["notification"]["body"].get<std::string>().find("Q-000001") != std::string::npos);
    // The whole object is compared, so an additional key or a status sent as text would fail as
    // well.
    CHECK_EQ(messages[0]["data"], json({{"quote_id", "Q-000001"}, {"product", "cyber"}, {"status", 6}}));
    // The other office's device hears nothing.
    CHECK(poll(ctx, secondToken, 0).data["result"]["messages"].empty());
}

void stoppingDoesNotWaitForOpenPolls(SandboxSession& ctx)
{
    ctx.start({});
    const std::string token = relayToken(ctx);
    // The thread gets copies of the token and port and does not touch the session, which the main
    // thread is stopping at the same time.
    std::thread waiting([token, port = ctx.sandbox->port()] {
        tlsExchange(port, TARNWELL_TEST_CA_FILE,
                    "GET /push/v1/messages?wait=60 HTTP/1.1\r\nHost: localhost\r\nX-Push-Token: " + token
                        + "\r\nConnection: close\r\n\r\n",
                    20000);
    });
    // Gives the poll time to reach the sandbox. Without the pause the stop could come first and
    // the case would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto started = std::chrono::steady_clock::now();
    ctx.finish();
    // The poll asked to wait 60 seconds, so a stop that waited for it would go far past this
    // limit.
    CHECK(std::chrono::steady_clock::now() - started < std::chrono::seconds(5));
    // A std::thread that is still joinable when destroyed ends the whole program, so it has to be
    // joined.
    waiting.join();
}

// Long polls that wait must not hold the request workers that every other call needs.
void waitingPollsLeaveTheWorkersFree(SandboxSession& ctx)
{
    // The limit equals the number of polls opened below, so those twelve fill it exactly and the
    // next one is refused.
    ctx.start({"--control-token", kControlToken, "--max-long-polls", "12"});
    const int port = ctx.sandbox->port();
    // Each poll opens its own connection by port, so the threads do not share the session object.
    const auto longPoll = [port](const std::string& token) {
        return tlsExchange(port, TARNWELL_TEST_CA_FILE,
                           "GET /push/v1/messages?wait=10 HTTP/1.1\r\nHost: localhost\r\nX-Push-Token: " + token
                               + "\r\nConnection: close\r\n\r\n",
                           15000);
    };
    // Tokens first: once the polls wait, a token request is a call like any other.
    std::vector<std::string> tokens;
    for (int i = 0; i < 12; ++i)
        tokens.push_back(relayToken(ctx));
    // Sized before the threads start, so each thread writes only its own element and the vector
    // never moves them.
    std::vector<std::string> answers(tokens.size());
    std::vector<std::thread> polls;
    // The index is copied because the loop changes it while the threads run; the vectors are
    // shared by reference.
    for (std::size_t i = 0; i < tokens.size(); ++i)
        polls.emplace_back([&, i] { answers[i] = longPoll(tokens[i]); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    // Twelve devices wait, more than there are workers; calls still answer at once.
    const auto started = std::chrono::steady_clock::now();
    // An unauthenticated call is enough here: its 401 still needs a free worker to answer.
    for (int i = 0; i < 3; ++i)
        CHECK_EQ(ctx.get("/api/v1/products/brokerCanCreate").status, 401);
    CHECK_EQ(ctx.signIn().contains("jwt"), true);
    CHECK(std::chrono::steady_clock::now() - started < std::chrono::seconds(3));

    // One more waiting device is one too many: it hears so at once and tries again later.
    const Reply crowded = poll(ctx, relayToken(ctx), 0, 10);
    // The refused device still holds an issued token. That is why the send below, which names no
    // receiver, counts 13 deliveries: twelve waiting devices and this one.
    CHECK_REFUSED(crowded, 503, "Too many devices waiting for messages, try again later");
    CHECK(std::chrono::steady_clock::now() - started < std::chrono::seconds(4));

    // A message reaches every waiting device.
    CHECK_EQ(ctx.control("/__sandbox/push/send", {{"messageId", "m-all"}, {"notification", nullptr}})
                 .data["result"]
                 .value("delivered", 0),
             13);
    // The answers may be read only after their threads have been joined.
    for (auto& poll : polls)
        poll.join();
    for (const auto& answer : answers)
        ctx.check(answer.starts_with("HTTP/1.1 200") && answer.find("m-all") != std::string::npos,
                  "a waiting device gets the message; got " + answer.substr(0, 40), __LINE__);
    // The polls began about a second before the clock started and would run out by themselves some
    // nine seconds after it. Ending within eight shows that the message woke them.
    CHECK(std::chrono::steady_clock::now() - started < std::chrono::seconds(8));
}

} // namespace

// Every case here is listed with false, and every one starts the sandbox itself with the options
// it needs.
int main()
{
    const std::vector<Case> cases = {
        {"device registration needs a bearer and a well-formed body, then is stored", false,
         registrationIsCheckedAndStored},
        {"a device keeps its latest token, per office, across a restart", false, latestTokenPerDeviceSurvivesRestart},
        {"the relay issues tokens and delivers messages by long poll", false, relayDeliversByLongPoll},
        {"quote status changes reach the registered devices of the quote's office", false,
         quoteStatusIsPushedToTheOffice},
        {"stopping does not wait for open long polls", false, stoppingDoesNotWaitForOpenPolls},
        {"waiting long polls leave the request workers free, up to a limit", false, waitingPollsLeaveTheWorkersFree},
    };
    return runCases(cases);
}
