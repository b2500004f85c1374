// The server library first: Qt's keyword macros must not reach its code.
#include <httplib.h>

#include "tls_test_server.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

namespace tarnwell::testing {

namespace {
struct Answer {
    int status = 404;
    std::string body;
    std::string contentType;
    std::string location;
};

// Recipe for a generated body: sendStreamed makes each piece on demand, so a large total never
// sits in memory whole.
struct Stream {
    int status = 200;
    std::size_t total = 0;
    std::size_t chunk = 1;
    std::chrono::milliseconds interval{0};
};

// Bytes [offset, offset + n) of {"result":"xx...x"} that is total bytes long.
std::string streamedText(std::size_t offset, std::size_t n, std::size_t total)
{
    // Head is 11 bytes and tail 2, so total must be at least 13, which stream() enforces; offset +
    // n must not pass total, or the tail index overruns. With total 20, offset 8 and n 5 the
    // result is ":"xx, and the tail starts at byte 18.
    static const std::string head = R"({"result":")";
    static const std::string tail = R"("})";
    std::string out;
    out.reserve(n);
    for (std::size_t i = offset; i < offset + n; ++i) {
        if (i < head.size())
            out += head[i];
        else if (i >= total - tail.size())
            out += tail[i - (total - tail.size())];
        else
            out += 'x';
    }
    return out;
}
} // namespace

struct TlsTestServer::Impl {
    httplib::SSLServer server{TARNWELL_TEST_TLS_DIR "/server.pem", TARNWELL_TEST_TLS_DIR "/server.key"};
    std::thread thread;
    int port = 0;
    // Guards answers, streams and seen, which the test's thread and the server's threads share.
    mutable std::mutex mutex;
    std::map<std::string, Answer> answers;
    std::map<std::string, Stream> streams;
    std::vector<Request> seen;
    // Atomic because sendStreamed reads it without holding the mutex.
    std::atomic<bool> stopping{false};

    // The library calls this repeatedly, offset being the bytes written so far; returning false
    // breaks the answer off.
    bool sendStreamed(const Stream& s, std::size_t offset, httplib::DataSink& sink)
    {
        if (offset >= s.total) {
            sink.done();
            return true;
        }
        // The first piece goes out at once. Later waits run in 10 ms slices so that stopping is
        // noticed quickly; an interval of 25 ms therefore becomes three slices.
        if (offset > 0) {
            for (auto waited = std::chrono::milliseconds(0); waited < s.interval;
                 waited += std::chrono::milliseconds(10)) {
                if (stopping) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        const std::size_t n = std::min(s.chunk, s.total - offset);
        const std::string piece = streamedText(offset, n, s.total);
        if (stopping || !sink.write(piece.data(), piece.size())) return false;
        return true;
    }

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        std::lock_guard lock(mutex);
        // Recorded before any lookup, so requests that end in 404 show up in requests() too.
        seen.push_back({req.method, req.path, req.get_header_value("Authorization"),
                        req.get_header_value("X-Push-Token"), req.body});
        if (const auto stream = streams.find(req.path); stream != streams.end()) {
            res.status = stream->second.status;
            res.set_chunked_content_provider("application/json",
                                             [this, s = stream->second](std::size_t offset, httplib::DataSink& sink) {
                                                 return sendStreamed(s, offset, sink);
                                             });
            return;
        }
        const auto it = answers.find(req.path);
        if (it == answers.end()) {
            res.status = 404;
            return;
        }
        res.status = it->second.status;
        if (!it->second.location.empty()) res.set_header("Location", it->second.location);
        if (!it->second.body.empty()) res.set_content(it->second.body, it->second.contentType.c_str());
    }
};

TlsTestServer::TlsTestServer()
    : d(std::make_unique<Impl>())
{
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); };
    d->server.Get(".*", handler);
    d->server.Post(".*", handler);
    d->server.Put(".*", handler);
    d->server.Delete(".*", handler);
}

TlsTestServer::~TlsTestServer()
{
    // Set before stop(), so that a running stream gives up instead of holding up the join. The
    // join must finish before Impl is destroyed, since the thread uses its server.
    d->stopping = true;
    d->server.stop();
    if (d->thread.joinable()) d->thread.join();
}

bool TlsTestServer::start()
{
    // False when the certificate or key could not be loaded.
    if (!d->server.is_valid()) return false;
    // A client that leaves in the middle of an answer must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // Binding happens here, not on the new thread, so port() and origin() are valid once start()
    // returns true.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0) return false;
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    return true;
}

int TlsTestServer::port() const
{
    return d->port;
}

QString TlsTestServer::origin() const
{
    return QStringLiteral("https://localhost:%1").arg(d->port);
}

void TlsTestServer::answer(const std::string& path, int status, std::string body, std::string contentType)
{
    std::lock_guard lock(d->mutex);
    // A path lives in one map at a time; handle looks in streams first, so a leftover entry there
    // would hide this answer.
    d->streams.erase(path);
    d->answers[path] = Answer{status, std::move(body), std::move(contentType), {}};
}

void TlsTestServer::redirect(const std::string& path, int status, const QString& targetOrigin)
{
    std::lock_guard lock(d->mutex);
    d->streams.erase(path);
    // The path brings its own leading slash, so targetOrigin must not end in one.
    d->answers[path] = Answer{status, {}, {}, targetOrigin.toStdString() + path};
}

void TlsTestServer::stream(const std::string& path, int status, std::size_t total, std::size_t chunk,
                           std::chrono::milliseconds interval)
{
    std::lock_guard lock(d->mutex);
    d->answers.erase(path);
    // A total of 5 becomes 13, giving {"result":""}. A chunk of 0 becomes 1, as empty pieces would
    // never advance the offset.
    d->streams[path] = Stream{status, std::max<std::size_t>(total, 13), std::max<std::size_t>(chunk, 1), interval};
}

std::vector<TlsTestServer::Request> TlsTestServer::requests() const
{
    std::lock_guard lock(d->mutex);
    // Returns a copy made under the lock, so later requests don't change it.
    return d->seen;
}

} // namespace tarnwell::testing
