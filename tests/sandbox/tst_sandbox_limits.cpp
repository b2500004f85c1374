// Black-box checks of what the sandbox takes in: body size and nesting limits, deep bodies that
// must not bring it down, offices' storage quotas, and state files that stay compact, survive
// a crash, are checked when read and are not rewritten whole for every change.

#include "sandbox_process.h"
#include "sandbox_session.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The request body limit under test; the sizes below are taken from it so that they land exactly
// on the boundary or one byte past it.
constexpr std::size_t kMiB = 1024 * 1024;

httplib::Headers bearer(const std::string& jwt)
{
    return {{"Authorization", "Bearer " + jwt}};
}

// A sign-in body padded with blanks to exactly `size` bytes.
std::string paddedLogin(std::size_t size)
{
    std::string body =
        json{{"username", kDemo}, {"password", kPassword}, {"device_id", "d"}, {"device_name", "n"}, {"platform", "p"}}
            .dump();
    // The blanks go right after the opening brace, where JSON allows them, so the sign-in means
    // the same at any size. `size` must not be below the unpadded length: the subtraction is
    // unsigned and would wrap to a huge count.
    body.insert(1, size - body.size(), ' ');
    return body;
}

// Quote answers whose value under "a" nests `levels` arrays.
std::string nestedQuote(std::size_t levels)
{
    // The arrays open and close in equal number, so the text is valid JSON and only its depth can
    // be objected to. With `levels` at 30 the whole body is 32 deep.
    return R"({"answers":{"company_name":"Deep Ltd","a":)" + std::string(levels, '[') + std::string(levels, ']') + "}}";
}

// Writes the HTTP request by hand, so that the chunk sizes are exactly those the test asks for and
// no Content-Length is sent. `chunk` must be above zero or the loop does not advance.
std::string chunkedLogin(const std::string& body, std::size_t chunk)
{
    std::ostringstream request;
    request << "POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        // substr clips the last piece. A body of 4096 bytes in chunks of 1000 gives four full
        // chunks, announced as 3e8, and one of 96 bytes, announced as 60, since chunk sizes are
        // written in hexadecimal.
        const auto part = body.substr(at, chunk);
        request << std::hex << part.size() << "\r\n" << part << "\r\n";
    }
    // A chunk of size zero marks the end of the body.
    request << "0\r\n\r\n";
    return request.str();
}

// Tries both sides of the limit with a declared length, then with chunks. The padded body is a
// valid sign-in, so size alone decides between 200 and 413.
void bodySizeLimit(SandboxSession& ctx)
{
    ctx.secrets.push_back(kPassword);
    struct Row {
        const char* what;
        std::size_t size;
        int status;
    };
    for (const Row& row : {Row{"a body of exactly 1 MiB", kMiB, 200}, Row{"a body one byte over 1 MiB", kMiB + 1, 413},
                           Row{"a body of 8 MiB", 8 * kMiB, 413}}) {
        const Reply reply = ctx.send("POST", "/api/v1/auth/login", paddedLogin(row.size));
        ctx.checkEqual(reply.status, row.status, row.what, __LINE__);
        if (row.status == 413)
            checkRefused(ctx, reply, 413, "Request body too large (at most 1 MiB)", __LINE__, row.what);
    }

    // Chunked bodies carry no length up front; they are cut off at the limit just the same.
    const int port = ctx.sandbox->port();
    // Shows first that a chunked sign-in is accepted at all, so the 413 below can only be due to
    // size.
    const std::string small = tlsExchange(port, TARNWELL_TEST_CA_FILE, chunkedLogin(paddedLogin(4096), 1000), 5000);
    CHECK(small.starts_with("HTTP/1.1 200"));
    // 2 MiB in chunks of 64 KiB makes 32 chunks. Sixteen of them fill the limit exactly, so the
    // seventeenth is the first to exceed it.
    const std::string large =
        tlsExchange(port, TARNWELL_TEST_CA_FILE, chunkedLogin(paddedLogin(2 * kMiB), 64 * 1024), 5000);
    CHECK(large.starts_with("HTTP/1.1 413"));
    CHECK(large.find("Request body too large (at most 1 MiB)") != std::string::npos);
    // An ordinary sign-in must still work after the oversized ones.
    CHECK_EQ(ctx.login().status, 200);
}

// Walks the nesting limit from its exact edge to depths that would exhaust the stack of a parser
// recursing once per level. The calls share one sandbox, so a crash in one row shows up in those
// after it.
void nestingLimit(SandboxSession& ctx)
{
    const std::string jwt = ctx.signIn().value("jwt", "");
    struct Row {
        const char* what;
        std::string body;
        int status;
    };
    // The body object and "answers" take two of the 32 levels.
    const std::vector<Row> rows = {
        {"32 levels", nestedQuote(30), 200},
        {"33 levels", nestedQuote(31), 400},
        {"100,000 levels", nestedQuote(100'000), 400},
        {"400,000 levels, near the size limit", nestedQuote(400'000), 400},
        {"400,000 unclosed levels", R"({"answers":)" + std::string(400'000, '{'), 400},
        {"brackets inside a text do not count",
         json{{"answers", {{"company_name", std::string(1000, '[') + "\"{{" + std::string(1000, '{')}}}}.dump(), 200},
    };
    // 400,000 pairs of brackets take about 800 KB, below the 1 MiB body limit, so the answer is
    // about depth and not size. In the last row the text holds an escaped quote, so a scan that
    // ignored escapes would think the string over and count the braces behind it.
    for (const Row& row : rows) {
        const Reply reply = ctx.send("POST", "/api/v1/quote/cyber", row.body, bearer(jwt));
        ctx.checkEqual(reply.status, row.status, row.what, __LINE__);
        // The unclosed row is not valid JSON either, yet must get the nesting message, so depth
        // has to be noticed before the missing ends are. The message is read only once the status
        // is known to be 400.
        if (row.status == 400 && reply.status == 400)
            ctx.checkEqual(reply.data.value("message", ""), "Request body nested too deeply (at most 32 levels)",
                           row.what, __LINE__);
    }
    // Control requests are held to the same limit.
    const std::string deepFault = R"({"mode":"status","body":)" + std::string(50, '[') + std::string(50, ']') + "}";
    // Fifty arrays inside the body object make 51 levels.
    CHECK_EQ(ctx.send("POST", "/__sandbox/faults", deepFault, kControl).status, 400);
    // Still serving, and the deepest accepted quote reads back whole.
    const Reply list = ctx.get("/api/v1/quotes/cyber", bearer(jwt));
    CHECK_EQ(list.status, 200);
    // Of the rows that use this name, only the one with 32 levels is accepted, so finding it shows
    // that quote was stored and can be listed.
    CHECK(list.body.find("Deep Ltd") != std::string::npos);
}

// Makes one change for each state file, namely a quote, a sign-in, a push registration and a
// sign-out, then stops the sandbox and looks at the files on disk.
void compactStateFiles(SandboxSession& ctx)
{
    // The process id keeps runs at the same time apart; the removal below clears what an earlier
    // process with the same id may have left.
    const auto state = fs::temp_directory_path() / ("tst-sandbox-compact-" + std::to_string(getpid()));
    fs::remove_all(state);
    ctx.start({"--state", state.string()});
    const json signedIn = ctx.signIn();
    const std::string jwt = signedIn.value("jwt", "");
    CHECK_EQ(ctx.send("POST", "/api/v1/quote/cyber", nestedQuote(30), bearer(jwt)).status, 200);
    CHECK_EQ(ctx.post("/api/v1/notifications/register",
                      {{"device_id", "d1"}, {"token", "t1"}, {"platform", "android"}, {"device_name", "n"}},
                      bearer(jwt))
                 .status,
             200);
    // Comes last because it signs out the session whose token the calls above use.
    CHECK_EQ(
        ctx.post("/api/v1/auth/logout", {{"refresh_token", signedIn.value("refresh_token", "")}}, bearer(jwt)).status,
        200);
    // The files are read only after a clean stop, when the sandbox has finished writing.
    ctx.finish();

    for (const char* name : {"quotes.json", "refresh_tokens.json", "push_registrations.json", "signed_out.json"}) {
        std::ifstream in(state / name, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The first newline must also be the last character. The emptiness test is essential: for
        // an empty or missing file both find() and size() - 1 give the same largest value, and the
        // comparison alone would pass.
        ctx.check(!text.empty() && text.find('\n') == text.size() - 1,
                  std::string(name) + " is one line (" + std::to_string(text.size()) + " bytes)", __LINE__);
    }
    // What was written reads back.
    ctx.start({"--state", state.string()});
    // Signs in afresh, since the first session was signed out before the stop.
    CHECK(ctx.get("/api/v1/quotes/cyber", bearer(ctx.signIn().value("jwt", ""))).body.find("Deep Ltd")
          != std::string::npos);
    ctx.finish();
    fs::remove_all(state);
}

// State files have a limit of 64 levels, above the 32 for requests, because storage adds levels of
// its own. A quote accepted at 32 sits at 34 inside quotes.json, under the store object, the list
// and the quote.
void deepStateFileStops(SandboxSession& ctx)
{
    const auto state = fs::temp_directory_path() / ("tst-sandbox-deep-" + std::to_string(getpid()));
    struct Row {
        const char* file;
        std::string text;
    };
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    // Each text is balanced JSON in the outer form its file uses, which leaves depth as the reason
    // to stop. The journal entry ends in a newline so that it counts as a complete record and not
    // as one cut short by a crash.
    const std::vector<Row> rows = {
        {"quotes.json", R"({"next":2,"quotes":[{"id":"Q-000001","product":"cyber","answers":{"a":)" + deep + "}}]}"},
        {"refresh_tokens.json", R"({"refresh_tokens":)" + deep + "}"},
        {"push_registrations.json", deep},
        {"quotes.journal", R"({"next":2,"quote":{"id":"Q-000001","product":"cyber","answers":{"a":)" + deep + "}}}\n"},
    };
    for (const Row& row : rows) {
        // Starts from an empty directory, so the file named in the message can only be the one
        // written for this row.
        fs::remove_all(state);
        fs::create_directories(state);
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before the sandbox starts.
        std::ofstream(state / row.file) << row.text;
        const ExitedRun run = runSandboxToExit({"--port", "0", "--state", state.string()}, 10000);
        // A status of 1 tells a deliberate stop from a process killed by running out of stack.
        ctx.checkEqual(run.exitStatus, 1, std::string(row.file) + ": exit status", __LINE__);
        ctx.check(run.output.find(row.file + std::string(" is nested deeper than 64 levels")) != std::string::npos,
                  std::string(row.file) + ": names the file; said " + run.output.substr(0, 200), __LINE__);
    }
    fs::remove_all(state);
}

// Gives an empty string for a file that cannot be opened, so a search in it simply finds nothing.
std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A quote whose answers take about `size` bytes.
json quoteOfSize(const std::string& name, std::size_t size)
{
    // `size` counts the notes alone; the name, keys and punctuation come on top, so tests near a
    // quota need to leave some room.
    return {{"answers", {{"company_name", name}, {"notes", std::string(size, 'x')}}}};
}

// Gives the insured names in the order listed. A quote without a name still adds an empty entry,
// so the length stays the number of quotes; a failed listing gives no names at all.
std::vector<std::string> namesListed(SandboxSession& ctx, const std::string& jwt)
{
    std::vector<std::string> names;
    const Reply list = ctx.get("/api/v1/quotes/cyber", bearer(jwt));
    if (list.status != 200 || !list.data["result"].is_array()) return names;
    for (const auto& quote : list.data["result"])
        names.push_back(quote["insured"].is_string() ? quote["insured"].get<std::string>() : "");
    return names;
}

// Matches whole names, so "Before Ltd" is not found in a longer name that contains it.
bool listed(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Fills the demo office up to its quota, has one more quote refused, then checks that nothing was
// stored, that another office can still submit and that a kept quote can still be changed.
void officeQuotas(SandboxSession& ctx)
{
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::size_t size; // of each quote's answers
        int accepted;     // of the office's next submissions
        int status;
        std::string message;
    };
    // The demo office starts with 14 seeded quotes.
    const std::vector<Row> rows = {
        {"quote count",
         {"--office-max-quotes", "16"},
         100,
         2,
         409,
         "Your office has reached its limit of 16 stored quotes; this quote was not saved"},
        {"stored bytes",
         {"--office-max-mib", "2"},
         900 * 1024,
         2,
         413,
         "Your office has reached its limit of 2 MiB of stored quotes; this quote was not saved"},
    };
    // By count, 14 seeded quotes and two more make exactly 16. By bytes, two quotes of 900 KiB
    // take about 1800 of 2048 KiB, and a third would need about 2700.
    for (const Row& row : rows) {
        // The quotas are start-up arguments, so every row runs a sandbox of its own.
        ctx.start(row.args);
        const std::string jwt = ctx.signIn().value("jwt", "");
        std::string firstId;
        for (int i = 0; i < row.accepted; ++i) {
            const Reply stored =
                ctx.post("/api/v1/quote/cyber", quoteOfSize("Kept " + std::to_string(i), row.size), bearer(jwt));
            ctx.checkEqual(stored.status, 200, std::string(row.what) + ": a submission within the quota", __LINE__);
            if (i == 0 && stored.status == 200) firstId = stored.data["result"].value("id", "");
        }
        // Listed just before the refused call, so the comparison needs no fixed number of seeded
        // quotes.
        const auto before = namesListed(ctx, jwt);
        const Reply refused = ctx.post("/api/v1/quote/cyber", quoteOfSize("Refused", row.size), bearer(jwt));
        checkRefused(ctx, refused, row.status, row.message, __LINE__, row.what);
        const auto after = namesListed(ctx, jwt);
        ctx.check(after.size() == before.size() && !listed(after, "Refused"),
                  std::string(row.what) + ": the refused quote is not stored", __LINE__);

        // An office's own quota leaves the others alone, and changing a kept quote within it works.
        const Reply other = ctx.post("/api/v1/quote/cyber", quoteOfSize("Other office", row.size),
                                     bearer(ctx.signIn(kSecond).value("jwt", "")));
        ctx.checkEqual(other.status, 200, std::string(row.what) + ": another office submits", __LINE__);
        // Half the size, so the byte quota has room: about 450 KiB replaces 900. The id marks it
        // as a change to a stored quote; in the count row the office is full, and a change counted
        // as a new quote would be refused.
        json update = quoteOfSize("Kept 0, changed", row.size / 2);
        update["id"] = firstId;
        ctx.checkEqual(ctx.post("/api/v1/quote/cyber", update, bearer(jwt)).status, 200,
                       std::string(row.what) + ": a kept quote changes", __LINE__);
        ctx.finish();
    }
}

// Runs the same submissions twice, ending once in a clean stop and once in a kill, and expects the
// same quotes after the restart either way.
void quotesSurviveStops(SandboxSession& ctx)
{
    const auto state = fs::temp_directory_path() / ("tst-sandbox-survive-" + std::to_string(getpid()));
    for (const bool crash : {false, true}) {
        const std::string how = crash ? "after a crash: " : "after a clean stop: ";
        fs::remove_all(state);
        // Long enough that no pricing lands in between.
        const std::vector<std::string> args = {"--state", state.string(), "--pricing-delay-ms", "600000"};
        ctx.start(args);
        std::string jwt = ctx.signIn().value("jwt", "");
        // Past a MiB, so that changes go to the journal rather than rewriting the store.
        for (const char* filler : {"Filler A", "Filler B"})
            CHECK_EQ(ctx.post("/api/v1/quote/cyber", quoteOfSize(filler, 600 * 1024), bearer(jwt)).status, 200);
        // Stored under one name and then changed under the same id, so that the restart has an
        // older and a newer version to tell apart.
        const Reply first = ctx.post("/api/v1/quote/cyber", quoteOfSize("Before Ltd", 10), bearer(jwt));
        CHECK_EQ(first.status, 200);
        json update = quoteOfSize("After Ltd", 10);
        update["id"] = first.data["result"].value("id", "");
        CHECK_EQ(ctx.post("/api/v1/quote/cyber", update, bearer(jwt)).status, 200);
        const Reply second = ctx.post("/api/v1/quote/cyber", quoteOfSize("Second Ltd", 10), bearer(jwt));
        if (crash) {
            // Shows that the changes really are in the journal before the kill; otherwise this
            // branch would not test reading them back.
            CHECK(fs::exists(state / "quotes.journal"));
            // Must come before the append, so that the running sandbox cannot write behind the
            // broken line.
            ctx.sandbox.reset(); // SIGKILL
            // As if it died halfway through writing one more change.
            std::ofstream(state / "quotes.journal", std::ios::app) << R"({"next":99,"quote":{"id":"Q-0)";
        } else {
            ctx.finish();
        }

        ctx.start(args);
        jwt = ctx.signIn().value("jwt", "");
        const auto names = namesListed(ctx, jwt);
        // The new name has to be there and the old one gone, so bringing back the original
        // submission without its change fails.
        ctx.check(listed(names, "After Ltd") && !listed(names, "Before Ltd"), how + "the change is kept", __LINE__);
        ctx.check(listed(names, "Second Ltd"), how + "the last quote is kept", __LINE__);
        // Catches a restart that adds the change as another quote instead of putting it in place
        // of the first.
        ctx.check(std::count(names.begin(), names.end(), "After Ltd") == 1, how + "no quote twice", __LINE__);
        // Numbers are not handed out twice.
        const Reply third = ctx.post("/api/v1/quote/cyber", quoteOfSize("Third Ltd", 10), bearer(jwt));
        // Ids are compared as text, which follows their numbers because they are padded with zeros
        // to one width, as in Q-000001. The status is tested first, so a refused submission is not
        // searched for an id.
        ctx.check(third.status == 200 && third.data["result"].value("id", "") > second.data["result"].value("id", ""),
                  how + "a new quote gets a new number", __LINE__);
        ctx.finish();
    }
    fs::remove_all(state);
}

// Enough to tell whether a file was written: a new file renamed over the old one changes the
// inode, and writing in place changes the size or the modification time.
struct FileStamp {
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
};

// A file that cannot be examined gives a stamp of zeros, which the size check on `before` then
// rejects.
FileStamp stampOf(const fs::path& file)
{
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) return {};
    return {info.st_ino, info.st_size, info.st_mtim};
}

// Builds a large store, restarts so that it sits in quotes.json, then makes two small changes and
// checks that this file was left alone while the journal grew a little.
void writesTouchOnlyTheirQuote(SandboxSession& ctx)
{
    const auto state = fs::temp_directory_path() / ("tst-sandbox-journal-" + std::to_string(getpid()));
    fs::remove_all(state);
    const std::vector<std::string> args = {"--state", state.string(), "--pricing-delay-ms", "600000"};
    // A store of a few MiB, folded into quotes.json by a restart.
    ctx.start(args);
    std::string jwt = ctx.signIn().value("jwt", "");
    // Three times 900 KiB is about 2700 KiB, clear of the 2 MiB the size check asks for.
    for (int i = 0; i < 3; ++i)
        CHECK_EQ(
            ctx.post("/api/v1/quote/cyber", quoteOfSize("Big " + std::to_string(i), 900 * 1024), bearer(jwt)).status,
            200);
    ctx.finish();
    ctx.start(args);
    jwt = ctx.signIn().value("jwt", "");
    const auto store = state / "quotes.json";
    // Taken after the restart, so that writes made while stopping or starting are not mistaken for
    // the effect of the small changes.
    const FileStamp before = stampOf(store);
    CHECK(before.size > 2 * 1024 * 1024);

    // Lets the file system's clock move on, so that a rewrite would show in the modification time
    // even where that is coarse.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Reply small = ctx.post("/api/v1/quote/cyber", quoteOfSize("Small Ltd", 100), bearer(jwt));
    CHECK_EQ(small.status, 200);
    json update = quoteOfSize("Small Ltd, changed", 100);
    // Makes the second submission a change to the first, so both a new quote and an update are
    // covered.
    update["id"] = small.data["result"].value("id", "");
    CHECK_EQ(ctx.post("/api/v1/quote/cyber", update, bearer(jwt)).status, 200);

    const FileStamp after = stampOf(store);
    CHECK(after.inode == before.inode && after.size == before.size && after.modified.tv_sec == before.modified.tv_sec
          && after.modified.tv_nsec == before.modified.tv_nsec);
    // file_size throws for a missing file, so existence is asked first; the zero used instead
    // fails the check that something was written.
    const auto written = fs::exists(state / "quotes.journal") ? fs::file_size(state / "quotes.journal") : 0;
    // The two quotes carry about 100 bytes of notes each, while writing the store again would take
    // more than 2 MiB.
    ctx.check(written > 0 && written < 16 * 1024,
              "two small changes write a few KiB, wrote " + std::to_string(written) + " bytes", __LINE__);
    ctx.finish();
    // A clean stop folds the changes in.
    CHECK(!fs::exists(state / "quotes.journal"));
    // Looks for the changed name, which was submitted after the restart, so it can be in
    // quotes.json only if the journal was folded in before it was removed.
    CHECK(readAll(store).find("Small Ltd, changed") != std::string::npos);
    fs::remove_all(state);
}

} // namespace

int main()
{
    // The first two cases are wrapped because their functions expect a running sandbox. The others
    // choose their own arguments, and most start it more than once.
    const std::vector<NamedCase> cases = {
        {"bodies over 1 MiB are refused with 413, chunked or not",
         [](SandboxSession& ctx) {
             ctx.start({});
             bodySizeLimit(ctx);
         }},
        {"bodies nested deeper than 32 levels are refused with 400, at any depth",
         [](SandboxSession& ctx) {
             // The nesting case also posts to the control path, so its sandbox is started with the
             // control token.
             ctx.start({"--control-token", kControlToken});
             nestingLimit(ctx);
         }},
        {"state files are written compactly", compactStateFiles},
        {"a state file nested too deeply stops the start with its name", deepStateFileStops},
        {"an office over its quota is refused clearly, and only that office", officeQuotas},
        {"quotes survive a clean stop and a crash", quotesSurviveStops},
        {"a change writes its own quote, not the whole store", writesTouchOnlyTheirQuote},
    };
    return runCases(cases);
}
