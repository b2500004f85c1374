#pragma once

#include <chrono>
#include <mutex>

namespace sandbox {

// A token bucket: up to `perMinute` requests at once, refilled evenly over each minute.
// Zero lets everything through.
class RateLimiter {
public:
    explicit RateLimiter(int perMinute);

    struct Decision {
        bool allowed = true;
        int retryAfterSeconds = 0; // when refused: until the next request is allowed
    };
    Decision take(std::chrono::steady_clock::time_point now);

private:
    const double _capacity;
    std::mutex _mutex;
    double _available;
    std::chrono::steady_clock::time_point _updated;
};

} // namespace sandbox
