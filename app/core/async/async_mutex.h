#pragma once
// First-come, first-served lock for coroutines on one event loop: the holder keeps it across
// awaits, later callers queue in arrival order.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <utility>

namespace tarnwell {

class AsyncMutex {
public:
    class Guard {
    public:
        explicit Guard(AsyncMutex* m)
            : m_mutex(m)
        {}
        Guard(Guard&& o) noexcept
            : m_mutex(std::exchange(o.m_mutex, nullptr))
        {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() { unlock(); }
        void unlock()
        {
            if (m_mutex) std::exchange(m_mutex, nullptr)->release();
        }

    private:
        AsyncMutex* m_mutex;
    };

    // co_await lock() yields a Guard that releases on destruction.
    auto lock()
    {
        struct Awaiter {
            AsyncMutex* mutex;
            bool await_ready()
            {
                if (mutex->m_locked) return false;
                mutex->m_locked = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> h) { mutex->m_queue.push_back(h); }
            Guard await_resume() { return Guard{mutex}; }
        };
        return Awaiter{this};
    }

    bool isLocked() const { return m_locked; }

private:
    void release()
    {
        if (m_queue.empty()) {
            m_locked = false;
            return;
        }
        // Ownership passes straight to the next waiter, so nobody can barge in between; it
        // resumes from the event loop so the releasing coroutine finishes its step first.
        auto next = m_queue.front();
        m_queue.pop_front();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
    }

    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_queue;
};

} // namespace tarnwell
