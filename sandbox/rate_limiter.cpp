#include "rate_limiter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sandbox {

RateLimiter::RateLimiter(int perMinute, std::size_t maxKeys)
    : _capacity(std::max(perMinute, 0))
    , _maxKeys(std::max<std::size_t>(maxKeys, 1))
{}

void RateLimiter::refill(Bucket& bucket, std::chrono::steady_clock::time_point now) const
{
    if (now <= bucket.updated) return;
    const double perSecond = _capacity / 60.0;
    bucket.available =
        std::min(_capacity, bucket.available + std::chrono::duration<double>(now - bucket.updated).count() * perSecond);
    bucket.updated = now;
}

void RateLimiter::pruneLocked(std::chrono::steady_clock::time_point now)
{
    // A full bucket says nothing a fresh one would not, so it can go.
    for (auto it = _buckets.begin(); it != _buckets.end();) {
        refill(it->second, now);
        it = it->second.available >= _capacity ? _buckets.erase(it) : std::next(it);
    }
}

RateLimiter::Decision RateLimiter::take(const std::string& key, std::chrono::steady_clock::time_point now)
{
    if (_capacity <= 0) return {};
    std::lock_guard lock(_mutex);
    auto it = _buckets.find(key);
    if (it == _buckets.end()) {
        if (_buckets.size() >= _maxKeys) pruneLocked(now);
        // Still full: that many keys at once are spent by a flood, which the address limit
        // has already let through; refusing a new key keeps memory bounded.
        if (_buckets.size() >= _maxKeys) return {false, 60};
        it = _buckets.emplace(key, Bucket{_capacity, now}).first;
    }
    Bucket& bucket = it->second;
    refill(bucket, now);
    if (bucket.available >= 1.0) {
        bucket.available -= 1.0;
        return {};
    }
    const double perSecond = _capacity / 60.0;
    return {false, std::max(1, static_cast<int>(std::ceil((1.0 - bucket.available) / perSecond)))};
}

std::size_t RateLimiter::keyCount() const
{
    std::lock_guard lock(_mutex);
    return _buckets.size();
}

} // namespace sandbox
