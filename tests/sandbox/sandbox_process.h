#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The real sandbox binary, run as a child process on a free port.
class SandboxProcess {
public:
    // Starts it with `--port 0` plus `args` and waits for its "listening on" line;
    // throws std::runtime_error with its log if it does not come up.
    explicit SandboxProcess(const std::vector<std::string>& args);
    ~SandboxProcess();
    SandboxProcess(const SandboxProcess&) = delete;
    SandboxProcess& operator=(const SandboxProcess&) = delete;

    int port() const { return _port; }
    // What it wrote to stderr so far.
    std::string log() const;
    // SIGTERM and wait; the exit status, or -1 when it did not exit by itself.
    int stop();

private:
    pid_t _pid = -1;
    int _port = 0;
    std::string _logPath;
};

struct ExitedRun {
    int exitStatus = -1;
    std::string output; // stdout and stderr together
};
// Runs the binary with exactly `args` to its end (killed after `timeoutMs`).
ExitedRun runSandboxToExit(const std::vector<std::string>& args, int timeoutMs);

// Sends `request` as written over TLS (verified against `caFile`) and returns everything the
// server sends back until it closes the connection or `timeoutMs` passes.
std::string tlsExchange(int port, const std::string& caFile, const std::string& request, int timeoutMs);
