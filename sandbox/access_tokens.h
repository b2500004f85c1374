#pragma once

#include "brokers.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sandbox {

// HS256 JSON Web Tokens carrying the broker's e-mail as `sub`.
class AccessTokens {
public:
    explicit AccessTokens(std::string secret)
        : _secret(std::move(secret))
    {}

    std::string issue(const Broker& broker, std::int64_t now, std::int64_t ttlSeconds) const;

    enum class Outcome { Valid, Expired, Invalid };
    struct Verdict {
        Outcome outcome = Outcome::Invalid;
        std::string subject;
    };
    // Checks the signature first, so an expired verdict is only given to a token we issued.
    Verdict verify(std::string_view token, std::int64_t now) const;

private:
    std::string _secret;
};

} // namespace sandbox
