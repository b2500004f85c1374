/*
 * One watcher thread runs the TLS handshakes and holds idle connections, so that a pool worker
 * gets a connection when there is something to read from it. An accepted socket becomes a
 * Connection and goes through _incoming, with a wake-up byte on a pipe, to watch, and from there
 * to serve on a worker; after the answer giveBack sends it round the same way. _mutex guards
 * _incoming and _stopping, which the threads share. Ownership moves with the Connection, and
 * dropping it closes the socket. On shutdown the watcher has to end before the pool does, because
 * it hands jobs to that pool.
 */
#include "tls_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sandbox {

namespace {

using Clock = std::chrono::steady_clock;

// Changes the one flag and keeps the others, hence the read before the write. watch needs its
// sockets non-blocking and serve needs them blocking, so the mode is switched at each handover.
void setBlocking(int fd, bool blocking)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

// Hang-up and error count as ready too, so the caller goes on to the SSL call and gets the failure
// from there instead of sitting out the time-out.
bool waitFor(int fd, short events, time_t sec, time_t usec)
{
    pollfd pfd{fd, events, 0};
    const auto ms = static_cast<int>(sec * 1000 + usec / 1000);
    int n = 0;
    do {
        n = poll(&pfd, 1, ms);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (pfd.revents & (events | POLLHUP | POLLERR)) != 0;
}

void addressOf(int fd, bool peer, std::string& ip, int& port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int got = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                         : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (got != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        port = ntohs(in->sin6_port);
    }
    ip = text;
}

// httplib reads and writes requests through this; the socket blocks with the server's
// time-outs while a worker has it.
class SslStream : public httplib::Stream {
public:
    SslStream(int fd, SSL* ssl, time_t readSec, time_t readUsec, time_t writeSec, time_t writeUsec)
        : _fd(fd)
        , _ssl(ssl)
        , _readSec(readSec)
        , _readUsec(readUsec)
        , _writeSec(writeSec)
        , _writeUsec(writeUsec)
    {}

    // Bytes that OpenSSL has already decrypted no longer show up in poll, so they are looked for
    // first; otherwise a request in the buffer would wait out the time-out.
    bool is_readable() const override { return SSL_pending(_ssl) > 0 || waitFor(_fd, POLLIN, _readSec, _readUsec); }
    bool is_writable() const override { return waitFor(_fd, POLLOUT, _writeSec, _writeUsec); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (SSL_pending(_ssl) <= 0 && !is_readable()) return -1;
        const int n = SSL_read(_ssl, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
        if (n > 0) return n;
        // 0 tells httplib that the peer ended the TLS session in order; other failures come back
        // as -1, as a time-out does above.
        return SSL_get_error(_ssl, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable()) return -1;
        const int n = SSL_write(_ssl, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
        return n > 0 ? n : -1;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(_fd, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(_fd, false, ip, port); }
    socket_t socket() const override { return _fd; }

private:
    int _fd;
    SSL* _ssl;
    time_t _readSec, _readUsec, _writeSec, _writeUsec;
};

} // namespace

// Owns one socket and its SSL object. Idle means that the handshake is done, and it stays set
// while a worker has the connection. served counts over the whole life of the connection, across
// its trips back to watch.
struct TlsServer::Connection {
    enum class State { Handshake, Idle };

    Connection(int socket, SSL* tls)
        : fd(socket)
        , ssl(tls)
    {}
    // SSL_set_fd leaves the descriptor to its caller, so freeing the SSL object does not close the
    // socket and the destructor does that last.
    ~Connection()
    {
        if (ssl) {
            // A polite close only after a handshake, and never waiting for the peer.
            if (state == State::Idle) {
                setBlocking(fd, false);
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd;
    SSL* ssl;
    State state = State::Handshake;
    short events = POLLIN;
    Clock::time_point deadline = Clock::now() + kHandshakeDeadline;
    std::size_t served = 0;
};

// The accepting thread runs each new socket's job right away: it only hands the socket to
// the connection thread.
class TlsServer::Queue : public httplib::TaskQueue {
public:
    explicit Queue(TlsServer& server)
        : _server(server)
    {}
    void enqueue(std::function<void()> fn) override { fn(); }
    // The order matters: watch puts jobs into the pool, so it has to be stopped before the pool
    // shuts down.
    void shutdown() override
    {
        _server.stopWatching();
        _server._workers.shutdown();
    }

private:
    TlsServer& _server;
};

TlsServer::TlsServer(const std::filesystem::path& cert, const std::filesystem::path& key, WorkerPool& workers)
    : _workers(workers)
{
    _ctx = SSL_CTX_new(TLS_server_method());
    if (_ctx) {
        SSL_CTX_set_options(_ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
        SSL_CTX_set_min_proto_version(_ctx, TLS1_2_VERSION);
        if (SSL_CTX_use_certificate_chain_file(_ctx, cert.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file(_ctx, key.c_str(), SSL_FILETYPE_PEM) != 1
            || SSL_CTX_check_private_key(_ctx) != 1) {
            SSL_CTX_free(_ctx);
            _ctx = nullptr;
        }
    }
    int fds[2];
    // Non-blocking at both ends: wake must not stall on a full pipe, and the draining loop in
    // watch has to end once the pipe is empty.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        _wakeRead = fds[0];
        _wakeWrite = fds[1];
    }
    new_task_queue = [this] { return new Queue(*this); };
    _watcher = std::thread([this] { watch(); });
}

TlsServer::~TlsServer()
{
    // The thread must be gone before the pipe it polls is closed. After an earlier Queue::shutdown
    // there is nothing left to join here.
    stopWatching();
    if (_wakeRead >= 0) ::close(_wakeRead);
    if (_wakeWrite >= 0) ::close(_wakeWrite);
    if (_ctx) SSL_CTX_free(_ctx);
}

bool TlsServer::is_valid() const
{
    return _ctx != nullptr && _wakeRead >= 0;
}

void TlsServer::wake()
{
    const char byte = 1;
    (void)::write(_wakeWrite, &byte, 1);
}

bool TlsServer::process_and_close_socket(socket_t sock)
{
    SSL* ssl = SSL_new(_ctx);
    if (!ssl) {
        ::close(sock);
        return false;
    }
    // SSL_accept in watch must return at once when the peer has sent too little, or one slow peer
    // would hold up the rest.
    setBlocking(sock, false);
    SSL_set_fd(ssl, sock);
    SSL_set_accept_state(ssl);
    auto connection = std::make_unique<Connection>(sock, ssl);
    {
        std::lock_guard lock(_mutex);
        // Returning here destroys the Connection and so closes the socket; watch may already have
        // ended and would not pick it up.
        if (_stopping) return false;
        _incoming.push_back(std::move(connection));
    }
    wake();
    return true;
}

void TlsServer::giveBack(std::unique_ptr<Connection> connection)
{
    setBlocking(connection->fd, false);
    connection->state = Connection::State::Idle;
    connection->events = POLLIN;
    connection->deadline = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    {
        std::lock_guard lock(_mutex);
        if (_stopping) return;
        _incoming.push_back(std::move(connection));
    }
    wake();
}

void TlsServer::watch()
{
    std::vector<std::unique_ptr<Connection>> waiting;
    std::vector<pollfd> polled;
    while (true) {
        {
            std::lock_guard lock(_mutex);
            if (_stopping) break;
            for (auto& connection : _incoming) {
                if (waiting.size() >= kMaxWaitingConnections) {
                    const auto oldest =
                        std::min_element(waiting.begin(), waiting.end(),
                                         [](const auto& a, const auto& b) { return a->deadline < b->deadline; });
                    waiting.erase(oldest);
                }
                waiting.push_back(std::move(connection));
            }
            _incoming.clear();
        }

        const auto now = Clock::now();
        auto next = now + std::chrono::seconds(1);
        // Slot 0 is the pipe, so waiting[i] is found at polled[i + 1] below. Without a pipe the
        // descriptor is -1, which poll ignores.
        polled.assign(1, pollfd{_wakeRead, POLLIN, 0});
        for (const auto& connection : waiting) {
            polled.push_back(pollfd{connection->fd, connection->events, 0});
            next = std::min(next, connection->deadline);
        }
        const auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        // The cast cuts off fractions: 0.4 ms left would become 0 and make poll return at once,
        // again and again, so one millisecond is added.
        if (poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(timeout, 0) + 1)) < 0
            && errno != EINTR)
            continue;
        if (polled[0].revents) {
            char drain[64];
            while (::read(_wakeRead, drain, sizeof drain) > 0) {
            }
        }

        const auto after = Clock::now();
        std::vector<std::unique_ptr<Connection>> still;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            auto& connection = waiting[i];
            const bool ready = polled[i + 1].revents != 0;
            if (!ready) {
                if (after < connection->deadline) still.push_back(std::move(connection));
                continue; // past its deadline: dropped here
            }
            if (connection->state == Connection::State::Handshake) {
                const int accepted = SSL_accept(connection->ssl);
                if (accepted != 1) {
                    const int error = SSL_get_error(connection->ssl, accepted);
                    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                        // The handshake goes on where it stopped once the socket allows what
                        // OpenSSL asked for. The deadline is not moved, so sending the hello byte
                        // by byte gains no time.
                        connection->events = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
                        if (after < connection->deadline) still.push_back(std::move(connection));
                    }
                    continue;
                }
                connection->state = Connection::State::Idle;
                connection->events = POLLIN;
                connection->deadline = after + std::chrono::seconds(keep_alive_timeout_sec_);
                // The request may have come with the end of the handshake.
                if (!SSL_has_pending(connection->ssl)) {
                    still.push_back(std::move(connection));
                    continue;
                }
            }
            // The pool runs every job it was given, even while shutting down, so this is freed.
            Connection* handed = connection.release();
            _workers.enqueue([this, handed] { serve(std::unique_ptr<Connection>(handed)); });
        }
        // Connections that were neither moved into still nor handed to a worker are closed by this
        // assignment.
        waiting = std::move(still);
    }
}

void TlsServer::serve(std::unique_ptr<Connection> connection)
{
    setBlocking(connection->fd, true);
    SslStream stream(connection->fd, connection->ssl, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_,
                     write_timeout_usec_);
    while (true) {
        bool stopping = false;
        {
            std::lock_guard lock(_mutex);
            stopping = _stopping;
        }
        // With a limit of 3, the third request brings served to 3 and is answered as the last one
        // on this connection.
        const bool closeAfter =
            stopping || ++connection->served >= keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET;
        bool closedByPeer = false;
        const bool answered = process_request(stream, closeAfter, closedByPeer,
                                              [&](httplib::Request& req) { req.ssl = connection->ssl; });
        if (!answered || closedByPeer || closeAfter) return;
        // Pipelined requests are already here.
        if (!SSL_has_pending(connection->ssl)) break;
    }
    giveBack(std::move(connection));
}

// giveBack and process_and_close_socket look at _stopping under the same lock, so nothing can be
// queued once it is set. What watch holds itself is closed when it returns. Without a pipe the
// thread still notices, as its poll ends after about a second.
void TlsServer::stopWatching()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _incoming.clear();
    }
    if (_wakeWrite >= 0) wake();
    if (_watcher.joinable()) _watcher.join();
}

} // namespace sandbox
