#pragma once
// A cached asynchronous value of the container: loading, then a value or an error. A refresh
// keeps showing the previous value (or error) until the new one arrives; watchers hear of every
// replacement through changed().

#include "core/async/deferred.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tarnwell::di {

class EntrySignals : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

// What the container can do with any cached entry, whatever it holds.
class CachedEntry {
public:
    virtual ~CachedEntry() = default;
    // Forgets what is cached; a load in flight no longer counts.
    virtual void invalidate() = 0;
};

template<typename T> class AsyncEntry : public CachedEntry {
public:
    using Loader = std::function<QCoro::Task<T>()>;

    explicit AsyncEntry(Loader loader)
        : m_loader(std::move(loader))
        , m_signals(std::make_unique<EntrySignals>())
        , m_alive(std::make_shared<bool>(true))
    {}
    ~AsyncEntry() override { *m_alive = false; }
    AsyncEntry(const AsyncEntry&) = delete;
    AsyncEntry& operator=(const AsyncEntry&) = delete;

    bool hasValue() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    bool hasError() const { return m_error != nullptr; }
    QString errorText() const { return m_errorText; }
    bool isLoading() const { return m_inflight.has_value(); }
    // Loading while a previous value or error is still shown.
    bool isRefreshing() const { return isLoading() && (hasValue() || hasError()); }
    EntrySignals* notifier() const { return m_signals.get(); }
    // Changes whenever the value or error is replaced or forgotten, not when a load merely starts:
    // watchers rebuild what they derive from the value only when it differs.
    quint64 generation() const { return m_generation; }

    // Starts the first load; later reads use the cache.
    void ensureLoaded()
    {
        if (!hasValue() && !hasError() && !isLoading()) start();
    }
    // Loads again, keeping the current value or error on show meanwhile. During a load, that
    // load's result is stale (it may predate whatever prompted the refresh): it is dropped and
    // the entry loads once more when it ends.
    void refresh()
    {
        if (isLoading())
            ++m_epoch;
        else
            start();
    }
    // Forgets the value; the next read loads afresh. A load in flight is left to finish unheard:
    // after a sign-out its answer belongs to the previous broker.
    void invalidate() override
    {
        ++m_epoch;
        m_value.reset();
        m_error = nullptr;
        m_errorText.clear();
        ++m_generation;
        if (m_inflight) {
            m_inflight.reset();
            m_activeRun = 0;
        }
        Q_EMIT m_signals->changed();
    }

    // The value, loading it first when needed; rethrows the load's error.
    QCoro::Task<T> get()
    {
        const auto alive = m_alive;
        // A load may be dropped while awaited (refresh, invalidate): wait for whatever replaced it.
        for (;;) {
            ensureLoaded();
            if (!m_inflight) break;
            const Deferred<bool> done = *m_inflight;
            co_await done;
            if (!*alive) throw std::runtime_error("The value was discarded while loading");
        }
        if (m_error) std::rethrow_exception(m_error);
        co_return T(*m_value); // a copy: QCoro moves from any lvalue given to co_return
    }

private:
    void start()
    {
        Deferred<bool> done;
        m_inflight = done;
        m_activeRun = ++m_runs;
        run(done, m_activeRun, m_epoch);
        Q_EMIT m_signals->changed();
    }

    QCoro::Task<> run(Deferred<bool> done, quint64 id, quint64 epoch)
    {
        const auto alive = m_alive;
        std::optional<T> value;
        std::exception_ptr error;
        QString text;
        try {
            value = co_await m_loader();
        } catch (const std::exception& e) {
            error = std::current_exception();
            text = QString::fromUtf8(e.what());
        } catch (...) {
            error = std::current_exception();
            text = QStringLiteral("Unknown error");
        }
        // Readers wake in any case and look again at what the entry holds by then.
        if (!*alive || id != m_activeRun) {
            done.complete(true);
            co_return;
        }
        if (epoch != m_epoch) {
            // Refreshed meanwhile: this answer may predate the change, so ask again.
            start();
            done.complete(true);
            co_return;
        }
        if (value) {
            m_value = std::move(value);
            m_error = nullptr;
            m_errorText.clear();
        } else {
            // A failed refresh replaces what was on show: the list would otherwise look current.
            m_value.reset();
            m_error = error;
            m_errorText = text;
        }
        ++m_generation;
        m_inflight.reset();
        m_activeRun = 0;
        done.complete(true);
        Q_EMIT m_signals->changed();
    }

    Loader m_loader;
    std::unique_ptr<EntrySignals> m_signals;
    std::shared_ptr<bool> m_alive;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    QString m_errorText;
    std::optional<Deferred<bool>> m_inflight;
    quint64 m_generation = 0;
    // Loads are numbered; only the active one may settle the entry, and only when no refresh or
    // invalidation (each a new epoch) happened since it started.
    quint64 m_runs = 0;
    quint64 m_activeRun = 0;
    quint64 m_epoch = 0;
};

} // namespace tarnwell::di
