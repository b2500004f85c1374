/*
 * Runs the sandbox binary as a child process and talks to it over raw TLS. A long-running sandbox
 * reports its port through a pipe on stdout while stderr goes to a temporary log file; a run to
 * exit sends both streams to one file. Both ways share the same fork, wait and temporary-file
 * helpers. Each child must be reaped exactly once, so the stored pid is cleared as soon as it has
 * been waited for.
 */
#include "sandbox_process.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The argument array points into the strings of `args` and is completed before the fork, so the
// child has only to redirect its output and execute.
pid_t spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TARNWELL_SANDBOX_BIN));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        dup2(stdoutFd, STDOUT_FILENO);
        dup2(stderrFd, STDERR_FILENO);
        execv(argv[0], argv.data());
        std::perror("execv");
        // `_exit` skips the exit handlers and stream buffers inherited from the parent, which
        // would otherwise run or be flushed twice.
        _exit(127);
    }
    return pid;
}

// Polls every 10 ms instead of blocking, so that a hanging child can be killed at the deadline.
// Both that case and death by a signal give -1.
int waitExit(pid_t pid, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string tempFile(const char* stem)
{
    // mkstemp replaces the six X characters in place and creates the file; the caller has to
    // unlink it.
    std::string path = std::string("/tmp/") + stem + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error(std::string("mkstemp: ") + std::strerror(errno));
    close(fd);
    return path;
}

} // namespace

SandboxProcess::SandboxProcess(const std::vector<std::string>& args)
{
    _logPath = tempFile("tst-sandbox-log");
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    const int logFd = open(_logPath.c_str(), O_WRONLY | O_TRUNC);
    // Port 0 makes the system choose a free port, which is then read back from the child's first
    // line.
    std::vector<std::string> all = {"--port", "0"};
    all.insert(all.end(), args.begin(), args.end());
    _pid = spawn(all, pipeFds[1], logFd);
    // The parent must give up its write end, or the read below would never see end of file when
    // the child dies early.
    close(pipeFds[1]);
    close(logFd);

    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The line may arrive in pieces, so reading goes on until a newline. The 100 ms poll lets the
    // loop notice the deadline even when nothing arrives.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{pipeFds[0], POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);

    const std::string prefix = "listening on 127.0.0.1:";
    if (!line.starts_with(prefix)) {
        // The destructor does not run for an object whose constructor throws, so the child has to
        // be stopped here.
        stop();
        throw std::runtime_error("sandbox did not start; its output: " + line + log());
    }
    // atoi stops at the newline: a line ending in ":45123" gives 45123.
    _port = std::atoi(line.c_str() + prefix.size());
}

SandboxProcess::~SandboxProcess()
{
    if (_pid > 0) {
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
    if (!_logPath.empty()) unlink(_logPath.c_str());
}

std::string SandboxProcess::log() const
{
    return readWholeFile(_logPath);
}

int SandboxProcess::stop()
{
    if (_pid <= 0) return -1;
    kill(_pid, SIGTERM);
    const int status = waitExit(_pid, 5000);
    // Clearing the pid keeps a second stop and the destructor from signalling a number the system
    // may have given to another process.
    _pid = -1;
    return status;
}

ExitedRun runSandboxToExit(const std::vector<std::string>& args, int timeoutMs)
{
    const std::string outputPath = tempFile("tst-sandbox-out");
    const int fd = open(outputPath.c_str(), O_WRONLY | O_TRUNC);
    // One descriptor serves both streams, so they share a file offset and do not overwrite each
    // other.
    const pid_t pid = spawn(args, fd, fd);
    close(fd);
    ExitedRun run;
    run.exitStatus = waitExit(pid, timeoutMs);
    run.output = readWholeFile(outputPath);
    unlink(outputPath.c_str());
    return run;
}

// A refused connection gives an empty string, while a failed handshake or an empty answer gives
// "<TLS failure>", so a caller can tell them apart.
std::string tlsExchange(int port, const std::string& caFile, const std::string& request, int timeoutMs)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
    X509_VERIFY_PARAM_set1_ip_asc(SSL_CTX_get0_param(ctx), "127.0.0.1");

    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    // 4500 ms becomes 4 s and 500000 µs. The limit applies to each receive on the socket.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    std::string received;
    SSL* ssl = nullptr;
    if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, sock);
        if (SSL_connect(ssl) == 1) {
            // A server that refuses a body may answer and close before the whole body is written:
            // the write then fails, and its answer is still there to read.
            SSL_write(ssl, request.data(), static_cast<int>(request.size()));
            char buffer[4096];
            int n = 0;
            while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0)
                received.append(buffer, static_cast<std::size_t>(n));
        }
        if (received.empty()) received = "<TLS failure>";
        SSL_free(ssl);
    }
    close(sock);
    SSL_CTX_free(ctx);
    return received;
}
