#pragma once

#include "brokers.h"
#include "state.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace sandbox {

// HS256 JSON Web Tokens carrying the broker's e-mail as `sub`. Tokens signed out before they
// expire are remembered by `jti` in the state folder (signed_out.json) until they would have.
class AccessTokens {
public:
    // Loads what earlier runs signed out; throws std::runtime_error if the file is damaged.
    AccessTokens(std::string secret, const StateFolder& state);

    std::string issue(const Broker& broker, std::int64_t now, std::int64_t ttlSeconds) const;

    enum class Outcome { Valid, Expired, SignedOut, Invalid };
    struct Verdict {
        Outcome outcome = Outcome::Invalid;
        std::string subject;
        std::string jti;
        std::int64_t expiresAt = 0;
    };
    // Checks the signature first, so an expired or signed-out verdict is only given to a token
    // we issued.
    Verdict verify(std::string_view token, std::int64_t now) const;

    // Refuses the token of a valid verdict from now on.
    void signOut(const Verdict& verdict, std::int64_t now);

private:
    std::string _secret;
    const StateFolder& _state;
    mutable std::mutex _mutex;
    std::map<std::string, std::int64_t> _signedOut; // jti -> exp
};

} // namespace sandbox
