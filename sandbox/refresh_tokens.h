#pragma once

#include "state.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace sandbox {

// Issued refresh tokens, persisted in the state folder. Only a SHA-256 of each token is kept,
// so the state file alone cannot be used to sign in.
class RefreshTokens {
public:
    // Loads what earlier runs issued; throws std::runtime_error if the file is damaged.
    explicit RefreshTokens(const StateFolder& state);

    struct Issued {
        std::string token;
        std::int64_t expiresAt = 0;
    };
    Issued issue(const std::string& subject, std::int64_t now, std::int64_t ttlSeconds);

    enum class Status { Valid, Unknown, Expired, Revoked };
    struct Redeemed {
        Status status = Status::Unknown;
        std::string subject;
    };
    // With `revoke`, a valid token is revoked in the same step, so of two refreshes racing
    // with one token only one succeeds.
    Redeemed redeem(std::string_view token, std::int64_t now, bool revoke);

    // Revokes the token only if it belongs to `subject`; unknown tokens are ignored.
    void revoke(std::string_view token, const std::string& subject, std::int64_t now);

private:
    struct Record {
        std::string subject;
        std::int64_t expiresAt = 0;
        bool revoked = false;
    };

    void saveLocked(std::int64_t now);

    const StateFolder& _state;
    std::mutex _mutex;
    std::map<std::string, Record> _records; // by hex SHA-256 of the token
};

} // namespace sandbox
