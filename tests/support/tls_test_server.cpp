// The server library first: Qt's keyword macros must not reach its code.
#include <httplib.h>

#include "tls_test_server.h"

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
} // namespace

struct TlsTestServer::Impl {
    httplib::SSLServer server{TARNWELL_TEST_TLS_DIR "/server.pem", TARNWELL_TEST_TLS_DIR "/server.key"};
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::map<std::string, Answer> answers;
    std::vector<Request> seen;

    void handle(const httplib::Request& req, httplib::Response& res)
    {
        std::lock_guard lock(mutex);
        seen.push_back({req.method, req.path, req.get_header_value("Authorization"),
                        req.get_header_value("X-Push-Token"), req.body});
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
    d->server.stop();
    if (d->thread.joinable()) d->thread.join();
}

bool TlsTestServer::start()
{
    if (!d->server.is_valid()) return false;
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
    d->answers[path] = Answer{status, std::move(body), std::move(contentType), {}};
}

void TlsTestServer::redirect(const std::string& path, int status, const QString& targetOrigin)
{
    std::lock_guard lock(d->mutex);
    d->answers[path] = Answer{status, {}, {}, targetOrigin.toStdString() + path};
}

std::vector<TlsTestServer::Request> TlsTestServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->seen;
}

} // namespace tarnwell::testing
