#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace sandbox {

// Token buckets kept per key (a client, an account, an address), so that one caller spending
// its allowance leaves everybody else's alone. Zero per minute lets everything through.
class RateLimiter {
public:
    RateLimiter(int perMinute, std::size_t maxKeys);

    struct Decision {
        bool allowed = true;
        int retryAfterSeconds = 0; // when refused: until the next request of this key is allowed
    };
    Decision take(const std::string& key, std::chrono::steady_clock::time_point now);

    std::size_t keyCount() const;

private:
    struct Bucket {
        double available;
        std::chrono::steady_clock::time_point updated;
    };
    void refill(Bucket& bucket, std::chrono::steady_clock::time_point now) const;
    void pruneLocked(std::chrono::steady_clock::time_point now);

    const double _capacity;
    const std::size_t _maxKeys;
    mutable std::mutex _mutex;
    std::unordered_map<std::string, Bucket> _buckets;
};

} // namespace sandbox
