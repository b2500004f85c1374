/*
 * Copies of one Deferred share a single heap state, so a producer can complete its copy while
 * consumers await theirs. The first complete() or fail() settles it and wakes the queued
 * coroutines; later calls are ignored. A coroutine that awaits a settled Deferred goes on at once
 * without suspending. The state has no lock, so its users must stay on one thread.
 */
#pragma once
// A value that arrives later, awaitable by any number of coroutines. Waiters resume from the
// event loop, never inside complete(), so whoever completes it finishes its own step first.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwell {

template<typename T> class Deferred {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool done() const { return value.has_value() || error != nullptr; }
    };

public:
    Deferred()
        : m_state(std::make_shared<State>())
    {}

    bool isDone() const { return m_state->done(); }

    void complete(T value)
    {
        if (m_state->done()) return;
        m_state->value = std::move(value);
        wake();
    }
    void fail(std::exception_ptr error)
    {
        if (m_state->done()) return;
        m_state->error = error;
        wake();
    }

    auto operator co_await() const
    {
        struct Awaiter {
            // Holds its own reference, so the state outlives the Deferred that was awaited.
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done(); }
            void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
            T await_resume()
            {
                if (state->error) std::rethrow_exception(state->error);
                // Returned by copy, since other waiters read the same value.
                return *state->value;
            }
        };
        return Awaiter{m_state};
    }

private:
    void wake()
    {
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto h : waiters)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state;
};

} // namespace tarnwell
