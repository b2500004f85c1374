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
    // Tokens of one sign-in and the refreshes that follow it form a chain; an empty `chain`
    // starts a new one.
    Issued issue(const std::string& subject, std::int64_t now, std::int64_t ttlSeconds, const std::string& chain = {});

    enum class Status { Valid, Unknown, Expired, Revoked };
    struct Redeemed {
        Status status = Status::Unknown;
        std::string subject;
        std::string chain;
    };
    // With `revoke`, a valid token is revoked in the same step, so of two refreshes racing
    // with one token only one succeeds. A revoked token that comes back was copied: its whole
    // chain is revoked, so whoever holds the newest token must sign in again too.
    Redeemed redeem(std::string_view token, std::int64_t now, bool revoke);

    // Revokes the token only if it belongs to `subject`; unknown tokens are ignored.
    void revoke(std::string_view token, const std::string& subject, std::int64_t now);

private:
    struct Record {
        std::string subject;
        std::int64_t expiresAt = 0;
        bool revoked = false;
        std::string chain;
    };

    void saveLocked(std::int64_t now);

    const StateFolder& _state;
    std::mutex _mutex;
    std::map<std::string, Record> _records; // by hex SHA-256 of the token
};

} // namespace sandbox
