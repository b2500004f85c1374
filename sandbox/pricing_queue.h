#pragma once

#include "quote_store.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace sandbox {

// Underwriters answer a while after a submission, not within the request; one worker prices
// each submitted quote once its delay has passed.
class PricingQueue {
public:
    PricingQueue(QuoteStore& quotes, std::chrono::milliseconds delay);
    ~PricingQueue();
    PricingQueue(const PricingQueue&) = delete;
    PricingQueue& operator=(const PricingQueue&) = delete;

    void schedule(const std::string& id, std::int64_t revision);

private:
    void run();

    QuoteStore& _quotes;
    std::chrono::milliseconds _delay;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::multimap<std::chrono::steady_clock::time_point, std::pair<std::string, std::int64_t>> _due;
    bool _stopping = false;
    std::thread _worker;
};

} // namespace sandbox
