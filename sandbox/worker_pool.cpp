#include "worker_pool.h"

namespace sandbox {

WorkerPool::WorkerPool(std::size_t workers, std::size_t maxWaiting)
    : _workers(workers)
    , _maxWaiting(maxWaiting)
{}

WorkerPool::~WorkerPool()
{
    shutdown();
}

void WorkerPool::spawnIfNeededLocked()
{
    // Threads start on demand and stay; there are never more than the limit allows to run.
    if (_stopping || _idle > 0 || _jobs.empty() || _threads.size() >= limitLocked()) return;
    ++_idle;
    _threads.emplace_back([this] { run(); });
}

void WorkerPool::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
        spawnIfNeededLocked();
    }
    _ready.notify_one();
}

void WorkerPool::run()
{
    std::unique_lock lock(_mutex);
    while (true) {
        // Once stopping, what is queued still runs, whatever the limit.
        _ready.wait(lock, [this] { return _stopping || (!_jobs.empty() && _running < limitLocked()); });
        if (_jobs.empty()) {
            if (_stopping) {
                --_idle;
                return;
            }
            continue;
        }
        auto job = std::move(_jobs.front());
        _jobs.pop_front();
        --_idle;
        ++_running;
        lock.unlock();
        job();
        lock.lock();
        --_running;
        ++_idle;
        // A slot is free again: a queued job may start.
        _ready.notify_one();
    }
}

bool WorkerPool::beginWait()
{
    {
        std::lock_guard lock(_mutex);
        if (_waiting >= _maxWaiting) return false;
        ++_waiting;
        spawnIfNeededLocked();
    }
    _ready.notify_all();
    return true;
}

void WorkerPool::endWait()
{
    std::lock_guard lock(_mutex);
    --_waiting;
}

void WorkerPool::shutdown()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        threads.swap(_threads);
    }
    _ready.notify_all();
    for (auto& thread : threads)
        thread.join();
}

} // namespace sandbox
