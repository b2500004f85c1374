#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sandbox {

// The request workers. A handler that is about to wait for a long time (a long poll) says so,
// and while it waits the pool runs one more worker in its place, so waiting devices never take
// the workers that every other call needs.
class WorkerPool {
public:
    // `workers` run requests; at most `maxWaiting` handlers may wait at once.
    WorkerPool(std::size_t workers, std::size_t maxWaiting);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void enqueue(std::function<void()> job);
    // Runs what is queued, then joins every worker.
    void shutdown();

    // False when `maxWaiting` handlers wait already; the caller must then not wait.
    bool beginWait();
    void endWait();

private:
    void run();
    void spawnIfNeededLocked();
    std::size_t limitLocked() const { return _workers + _waiting; }

    const std::size_t _workers;
    const std::size_t _maxWaiting;
    std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    std::size_t _idle = 0;    // threads waiting for a job
    std::size_t _running = 0; // jobs running, waiting handlers included
    std::size_t _waiting = 0; // handlers between beginWait and endWait
    bool _stopping = false;
};

} // namespace sandbox
