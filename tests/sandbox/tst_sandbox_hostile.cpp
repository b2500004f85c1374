// The sandbox under hostile load: callers that spend rate limits, hold connections open or send
// costly work must not take the service away from the brokers who use it properly.

#include "sandbox_process.h"
#include "sandbox_session.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Size of each hostile burst. Against an allowance of ten a minute, sixteen calls leave six over,
// and the check below asks for only five 429s, so one call regained during the burst does not fail
// it.
constexpr int kHostile = 16;

// Measured on the steady clock, so setting the system time during a run cannot bend a result.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `count` calls at once and gives the statuses they got.
std::vector<int> inParallel(int count, const std::function<Reply(int)>& call)
{
    // One slot per call is laid out before any thread starts. The threads then write different
    // elements without a lock, which holds only while the vector is not resized.
    std::vector<int> statuses(static_cast<std::size_t>(count), 0);
    std::vector<std::thread> threads;
    // The loop index is copied into each thread because it moves on; the rest is captured by
    // reference and stays alive because the threads are joined before the return. An exception
    // leaving `call` would end the whole process through std::terminate.
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] { statuses[static_cast<std::size_t>(i)] = call(i).status; });
    for (auto& thread : threads)
        thread.join();
    return statuses;
}

int countOf(const std::vector<int>& statuses, int status)
{
    return static_cast<int>(std::count(statuses.begin(), statuses.end(), status));
}

// Runs one hostile burst per row and, straight after it, the broker's own refresh and sign-in, all
// against the same sandbox. What one row spends is therefore still spent when the next begins, and
// the flood at the end comes on top of all of it.
void hostileCallersSpendOwnAllowance(SandboxSession& ctx)
{
    // Ten a minute: sixteen hostile calls spend a whole bucket, which before meant the path's.
    ctx.start({"--token-rate", "10"});
    std::string refreshToken = ctx.signIn().value("refresh_token", "");
    const auto refreshBody = [](const std::string& token) { return json{{"refresh_token", token}}.dump(); };
    // `hostileBody` gets the number of the call, so a row can repeat one body or make a new one
    // each time. `ownBucketRunsOut` is false where every call names a different token, as no
    // single token is then used often enough to run out.
    struct Row {
        const char* what;
        std::string path;
        std::function<std::string(int)> hostileBody;
        bool ownBucketRunsOut;
    };
    const std::vector<Row> rows = {
        {"one unknown refresh token sent again and again", "/api/v1/auth/token/refresh",
         [&](int) { return refreshBody("stolen-looking-token"); }, true},
        {"a new invented refresh token every time", "/api/v1/auth/token/refresh",
         [&](int i) { return refreshBody("invented-" + std::to_string(i)); }, false},
        {"wrong passwords for another broker", "/api/v1/auth/login",
         [](int) {
             return json{{"username", kSecond},
                         {"password", "guess"},
                         {"device_id", "d"},
                         {"device_name", "n"},
                         {"platform", "p"}}
                 .dump();
         },
         true},
    };
    for (const Row& row : rows) {
        const auto statuses =
            inParallel(kHostile, [&](int i) { return ctx.send("POST", row.path, row.hostileBody(i)); });
        // A 401 or a 429 both count as refused. The two must add up to sixteen, so a single 200,
        // server error or unanswered call breaks the sum.
        ctx.check(countOf(statuses, 429) + countOf(statuses, 401) == kHostile,
                  std::string(row.what) + ": every hostile call is refused", __LINE__);
        if (row.ownBucketRunsOut)
            ctx.check(countOf(statuses, 429) >= 5, std::string(row.what) + ": its own allowance runs out", __LINE__);

        // The broker's own refresh and sign-in still go through.
        const Reply refreshed = ctx.refresh(refreshToken);
        ctx.checkEqual(refreshed.status, 200, std::string(row.what) + ": the broker's refresh", __LINE__);
        // Carries a newly issued token into the next row, which would otherwise present one
        // already exchanged. If the answer names no new token, the old one is kept.
        if (refreshed.status == 200) refreshToken = refreshed.data["result"].value("refresh_token", refreshToken);
        ctx.checkEqual(ctx.login().status, 200, std::string(row.what) + ": the broker's sign-in", __LINE__);
    }

    // An address that invents a name for every try meets a limit of its own.
    const auto flood = inParallel(48, [&](int i) {
        return ctx.send("POST", "/api/v1/auth/token/refresh", refreshBody("flood-" + std::to_string(i)));
    });
    CHECK(countOf(flood, 429) > 0);
    // Must follow the flood directly, while that allowance is still used up. The token is new
    // again, so the refusal cannot come from its own history.
    const Reply limited = ctx.send("POST", "/api/v1/auth/token/refresh", refreshBody("flood-again"));
    CHECK_REFUSED(limited, 429, "Too many requests, try again later");
    // The header is looked up first, so a missing one fails the check instead of being
    // dereferenced. Its value has to be a whole number of at least one second.
    const auto retryAfter = limited.headers.find("Retry-After");
    CHECK(retryAfter != limited.headers.end() && std::stoi(retryAfter->second) >= 1);
}

// A connection this test holds open without ever sending a request.
class HeldConnection {
public:
    // How far the client goes before it falls silent: TCP connection only, a few bytes of a TLS
    // hello, or a complete handshake.
    enum class Stage { Connected, HalfHello, Handshaken };

    // Does all the work up front and throws nothing. If connect fails, the object still exists,
    // without TLS state and with handshaken() false.
    HeldConnection(int port, Stage stage)
    {
        _fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        if (stage == Stage::HalfHello) {
            // A TLS record header that promises a ClientHello which never comes.
            const unsigned char header[] = {0x16, 0x03, 0x01, 0x02, 0x00, 0x01};
            (void)::send(_fd, header, sizeof header, 0);
        } else if (stage == Stage::Handshaken) {
            _ctx = SSL_CTX_new(TLS_client_method());
            SSL_CTX_set_verify(_ctx, SSL_VERIFY_PEER, nullptr);
            SSL_CTX_load_verify_locations(_ctx, TARNWELL_TEST_CA_FILE, nullptr);
            X509_VERIFY_PARAM_set1_ip_asc(SSL_CTX_get0_param(_ctx), "127.0.0.1");
            _ssl = SSL_new(_ctx);
            // SSL_set_fd leaves ownership of the descriptor with the caller, so the destructor
            // closes it separately from SSL_free.
            SSL_set_fd(_ssl, _fd);
            _handshaken = SSL_connect(_ssl) == 1;
        }
    }
    ~HeldConnection()
    {
        if (_ssl) SSL_free(_ssl);
        if (_ctx) SSL_CTX_free(_ctx);
        if (_fd >= 0) close(_fd);
    }
    // A copy would free the same TLS objects and close the same descriptor twice. This is why the
    // test keeps these in unique_ptr.
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

    bool handshaken() const { return _handshaken; }
    // True once the server has closed its end.
    bool closedByServer(int waitMs) const
    {
        // Waits for data or a close, whichever comes first. `waitMs` bounds each wait, not the
        // whole call, so data arriving in between extends the total.
        pollfd pfd{_fd, POLLIN, 0};
        if (poll(&pfd, 1, waitMs) <= 0) return false;
        char byte;
        // Whatever TLS still sends (a session ticket) comes before the end.
        while (true) {
            // Reads raw bytes beneath TLS and throws them away, so the session is of no use
            // afterwards. MSG_DONTWAIT makes a drained socket report EAGAIN instead of blocking.
            const ssize_t n = recv(_fd, &byte, 1, MSG_DONTWAIT);
            if (n == 0) return true;
            if (n < 0) {
                // EAGAIN only means nothing is left to read for now, so the loop waits again.
                // Another error, such as a reset, counts as closed.
                if (errno != EAGAIN) return true;
                pfd.revents = 0;
                if (poll(&pfd, 1, waitMs) <= 0) return false;
            }
        }
    }

private:
    int _fd = -1;
    SSL_CTX* _ctx = nullptr;
    SSL* _ssl = nullptr;
    bool _handshaken = false;
};

// Opens sixteen silent connections per row and times an ordinary request while they are still
// open. If each one occupied a request worker, that request would have to wait for one to come
// free.
void idleConnectionsHoldNoWorker(SandboxSession& ctx)
{
    ctx.start({});
    const std::string jwt = ctx.signIn().value("jwt", "");
    struct Row {
        const char* what;
        HeldConnection::Stage stage;
        bool dropped; // the server gives up on it after the handshake deadline
    };
    const Row rows[] = {
        {"connections that never start the handshake", HeldConnection::Stage::Connected, true},
        {"connections that stop halfway through their hello", HeldConnection::Stage::HalfHello, true},
        {"connections that shook hands and never ask", HeldConnection::Stage::Handshaken, false},
    };
    for (const Row& row : rows) {
        // Declared inside the loop, so a row's connections are closed before the next row opens
        // its own.
        std::vector<std::unique_ptr<HeldConnection>> held;
        for (int i = 0; i < kHostile; ++i)
            held.push_back(std::make_unique<HeldConnection>(ctx.sandbox->port(), row.stage));
        if (row.stage == HeldConnection::Stage::Handshaken)
            ctx.check(std::all_of(held.begin(), held.end(), [](const auto& c) { return c->handshaken(); }),
                      std::string(row.what) + ": all shook hands", __LINE__);
        // A moment for the server to take them in.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

        // Only the request is timed, not the opening of the connections or the pause before it.
        const auto start = Clock::now();
        const Reply reply = ctx.ping(jwt);
        const double seconds = secondsSince(start);
        ctx.checkEqual(reply.status, 200, std::string(row.what) + ": a broker's request", __LINE__);
        ctx.check(seconds < 0.5,
                  std::string(row.what) + ": a broker's request answers at once, took " + std::to_string(seconds)
                      + " s",
                  __LINE__);
        // One connection stands for the row. The four seconds start here, after the pause and the
        // timed request, so the server has a little longer than that in total.
        if (row.dropped)
            ctx.check(held.front()->closedByServer(4000), std::string(row.what) + ": dropped after the deadline",
                      __LINE__);
    }
    // Still serving after they are gone.
    CHECK_EQ(ctx.ping(jwt).status, 200);
}

// As large as the extraction limits allow: forty choice questions of 500 options each and a
// chunk that keeps naming them.
json heavyExtraction()
{
    const std::vector<std::string> words = {"harbour", "granite", "meadow", "lantern", "copper", "willow",
                                            "falcon",  "summit",  "orchid", "timber",  "quartz", "beacon"};
    json fields = json::array();
    for (int f = 0; f < 40; ++f) {
        // Twelve words serve forty fields, and the appended index keeps the names apart: field 1
        // is "granite1" and field 13 is "granite13".
        const std::string own = words[static_cast<std::size_t>(f) % words.size()] + std::to_string(f);
        json labels = json::object();
        for (int o = 0; o < 500; ++o)
            labels["k" + std::to_string(f) + "_" + std::to_string(o)] =
                "territory " + words[static_cast<std::size_t>(o) % words.size()] + " " + own + " zone "
                + std::to_string(o);
        fields.push_back({{"id", "choice_" + std::to_string(f)},
                          {"label", "coverage area " + own},
                          {"type", "options"},
                          {"optionLabels", labels}});
    }
    std::string transcript;
    // Seven and forty share no factor, so the steps 0, 7, 14, 21, 28, 35, 2 and so on do not
    // return to a field until all have had a turn. The last phrase carries the text slightly past
    // 1900 characters.
    for (int f = 0; transcript.size() < 1900; f = (f + 7) % 40) {
        const std::string own = words[static_cast<std::size_t>(f) % words.size()] + std::to_string(f);
        // Near misses on purpose: "territory copper harbour0 zone" begins 42 of the 500 labels of
        // field 0, namely options 4, 16, 28 and on to 496.
        transcript += "coverage area " + own + " territory copper " + own + " zone ";
    }
    return {{"transcript", transcript}, {"fields", fields}};
}

void heavyExtractionStaysCheap(SandboxSession& ctx)
{
    ctx.start({});
    const std::string hostileJwt = ctx.signIn().value("jwt", "");
    const std::string otherJwt = ctx.signIn(kSecond).value("jwt", "");
    const std::string heavy = heavyExtraction().dump();
    // Keeps the load meaningful. A smaller body would prove little, and one over 1 MiB would be
    // turned away for its size before any extraction.
    CHECK(heavy.size() > 600 * 1024 && heavy.size() < 1024 * 1024);

    // Each answer must come within the client's five-second read time-out of this session.
    std::vector<int> statuses(8, 0);
    std::vector<std::thread> hostile;
    for (std::size_t i = 0; i < statuses.size(); ++i)
        hostile.emplace_back([&, i] {
            statuses[i] =
                ctx.send("POST", "/api/v1/voice/extract", heavy, {{"Authorization", "Bearer " + hostileJwt}}).status;
        });
    // Gives the eight heavy requests a head start, so the small one arrives while they are being
    // worked on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    const Reply other = ctx.post(
        "/api/v1/voice/extract",
        {{"transcript", "forty two employees"},
         {"fields", json::array({{{"id", "employees"}, {"label", "Number of employees"}, {"type", "number"}}})}},
        {{"Authorization", "Bearer " + otherJwt}});
    const double waited = secondsSince(start);
    // The threads write into `statuses` and read `heavy` by reference, so they are joined before
    // the results are looked at.
    for (auto& thread : hostile)
        thread.join();

    CHECK_EQ(other.status, 200);
    // Compares the serialized text, so the number spoken in words has to come back as the string
    // "42" and with no further action beside it.
    CHECK_EQ(other.data["result"]["actions"].dump(),
             json::array({{{"action", "set"},
                           {"field", "employees"},
                           {"message", "Number of employees: \"forty two employees\""},
                           {"value", "42"}}})
                 .dump());
    ctx.check(waited < 3.0, "another office waits " + std::to_string(waited) + " s", __LINE__);
    for (const int status : statuses)
        ctx.checkEqual(status, 200, "a heavy extraction answers in time", __LINE__);
}

} // namespace

int main()
{
    // Sets up OpenSSL on the main thread, before a case opens connections or starts threads.
    SSL_library_init();
    const std::vector<NamedCase> cases = {
        {"hostile callers spend their own allowance, not the broker's", hostileCallersSpendOwnAllowance},
        {"idle and half-open connections hold no request worker", idleConnectionsHoldNoWorker},
        {"the heaviest extraction allowed stays cheap and starves no other office", heavyExtractionStaysCheap},
    };
    return runCases(cases);
}
