#pragma once
// A bare HTTPS server on 127.0.0.1 (port 0) with the sandbox's server certificate, answering from a
// small table of fixed answers and recording every request it gets. Runs on a thread of its own.

#include <QString>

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

    std::vector<Request> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tarnwell::testing
