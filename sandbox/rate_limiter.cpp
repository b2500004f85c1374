#include "rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace sandbox {

RateLimiter::RateLimiter(int perMinute)
    : _capacity(std::max(perMinute, 0))
    , _available(_capacity)
    , _updated(std::chrono::steady_clock::now())
{}

RateLimiter::Decision RateLimiter::take(std::chrono::steady_clock::time_point now)
{
    if (_capacity <= 0) return {};
    std::lock_guard lock(_mutex);
    const double perSecond = _capacity / 60.0;
    if (now > _updated) {
        _available =
            std::min(_capacity, _available + std::chrono::duration<double>(now - _updated).count() * perSecond);
        _updated = now;
    }
    if (_available >= 1.0) {
        _available -= 1.0;
        return {};
    }
    return {false, std::max(1, static_cast<int>(std::ceil((1.0 - _available) / perSecond)))};
}

} // namespace sandbox
