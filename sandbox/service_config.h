#pragma once

#include <cstdint>
#include <mutex>

namespace sandbox {

// Behaviour switches that tests may flip while the sandbox runs.
struct ServiceSettings {
    bool legacyLogin = false;             // sign-in answers `token` and no refresh token
    bool rotate = true;                   // refresh replaces the refresh token
    std::int64_t accessTtl = 900;         // seconds
    std::int64_t refreshTtl = 30 * 86400; // seconds
};

class ServiceConfig {
public:
    explicit ServiceConfig(ServiceSettings settings)
        : _settings(settings)
    {}

    ServiceSettings get() const
    {
        std::lock_guard lock(_mutex);
        return _settings;
    }
    void set(const ServiceSettings& settings)
    {
        std::lock_guard lock(_mutex);
        _settings = settings;
    }

private:
    mutable std::mutex _mutex;
    ServiceSettings _settings;
};

} // namespace sandbox
