#pragma once
// A bare HTTPS server on 127.0.0.1 (port 0) with the sandbox's server certificate, answering from a
// small table of fixed answers and recording every request it gets. Runs on a thread of its own.

#include <QString>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tarnwell::testing {

class TlsTestServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string authorization;
        std::string pushToken;
        std::string body;
    };

    TlsTestServer();
    ~TlsTestServer();

    bool start();
    int port() const;
    QString origin() const; // https://localhost:PORT

    // Requests to path get this answer; anything else gets 404.
    void answer(const std::string& path, int status, std::string body, std::string contentType = "application/json");
    // Requests to path are sent on to the same path at targetOrigin.
    void redirect(const std::string& path, int status, const QString& targetOrigin);
    // Requests to path get a JSON text {"result":"xx..."} of total bytes, sent chunked (without a
    // Content-Length), chunk bytes at a time and interval apart; the sending stops when the client
    // goes.
    void stream(const std::string& path, int status, std::size_t total, std::size_t chunk,
                std::chrono::milliseconds interval);

    std::vector<Request> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tarnwell::testing
