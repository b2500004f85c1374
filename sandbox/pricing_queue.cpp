/*
 * Prices submitted quotes on one background thread, which sleeps until the earliest due time or a
 * notification and rechecks its state after each wake-up.
 */
#include "pricing_queue.h"

#include <cstdio>
#include <exception>

namespace sandbox {

// The thread starts during construction, so _worker must stay the last member: run() uses the
// others at once.
PricingQueue::PricingQueue(QuoteStore& quotes, std::chrono::milliseconds delay)
    : _quotes(quotes)
    , _delay(delay)
    , _worker([this] { run(); })
{}

// Entries not yet started are dropped; a pricing under way is finished before join returns.
PricingQueue::~PricingQueue()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _worker.join();
}

void PricingQueue::schedule(const std::string& id, std::int64_t revision)
{
    {
        std::lock_guard lock(_mutex);
        _due.emplace(std::chrono::steady_clock::now() + _delay, std::make_pair(id, revision));
    }
    _wake.notify_all();
}

void PricingQueue::run()
{
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        if (_due.empty()) {
            _wake.wait(lock);
            continue;
        }
        const auto next = _due.begin();
        if (next->first > std::chrono::steady_clock::now()) {
            _wake.wait_until(lock, next->first);
            continue;
        }
        const auto [id, revision] = next->second;
        _due.erase(next);
        // Pricing runs unlocked so schedule() does not block meanwhile; an exception escaping this
        // thread would end the process.
        lock.unlock();
        try {
            // A quote changed since it was scheduled is skipped by the store; its newer
            // submission has an entry of its own.
            _quotes.price(id, revision);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: pricing %s: %s\n", id.c_str(), e.what());
        }
        lock.lock();
    }
}

} // namespace sandbox
