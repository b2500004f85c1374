#pragma once

#include "worker_pool.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sandbox {

// An HTTPS server whose request workers only ever see connections with a request to read.
// One connection thread does every TLS handshake without blocking and watches idle keep-alive
// connections; a connection goes to a worker when its request arrives and comes back after
// the answer. A peer that connects and stays silent, or stops halfway through its hello, is
// dropped at the handshake deadline and never holds a worker.
class TlsServer : public httplib::Server {
public:
    TlsServer(const std::filesystem::path& cert, const std::filesystem::path& key, WorkerPool& workers);
    ~TlsServer() override;
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    bool is_valid() const override;

    static constexpr std::chrono::milliseconds kHandshakeDeadline{2000};
    // Connections waiting here at most; the one closest to its deadline makes room for a new one.
    static constexpr std::size_t kMaxWaitingConnections = 512;

    struct Connection;

private:
    // httplib hands every accepted socket here, on the accepting thread.
    bool process_and_close_socket(socket_t sock) override;

    void watch();
    void serve(std::unique_ptr<Connection> connection);
    void giveBack(std::unique_ptr<Connection> connection);
    void wake();
    // Stops the connection thread and closes what it holds; workers finish what they run.
    void stopWatching();

    class Queue;

    SSL_CTX* _ctx = nullptr;
    WorkerPool& _workers;
    int _wakeRead = -1;
    int _wakeWrite = -1;
    std::mutex _mutex;
    bool _stopping = false;
    std::vector<std::unique_ptr<Connection>> _incoming;
    std::thread _watcher;
};

} // namespace sandbox
