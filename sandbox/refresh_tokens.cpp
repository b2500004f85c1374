/*
 * Issues, redeems and revokes refresh tokens, holding their records in a map keyed by the token's
 * SHA-256 and rewriting the whole JSON file after a change. The constructor loads that file once;
 * from then on lookups are answered from memory and the file is only written. issue, redeem and
 * revoke take the mutex first and call saveLocked while still holding it, so no other thread sees
 * a change half made.
 */
#include "refresh_tokens.h"

#include "crypto.h"

#include <stdexcept>

namespace sandbox {

namespace {

constexpr const char* kFile = "refresh_tokens.json";
constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kChainBytes = 16;
// Expired tokens are kept a day so a late replay is still told "expired" rather than "unknown".
constexpr std::int64_t kKeepExpiredSeconds = 24 * 60 * 60;

std::string digest(std::string_view token)
{
    return crypto::toHex(crypto::sha256(token));
}

} // namespace

RefreshTokens::RefreshTokens(const StateFolder& state)
    : _state(state)
{
    const auto stored = _state.readJson(kFile);
    if (!stored) return;
    const auto damaged = [&] { return std::runtime_error((_state.path() / kFile).string() + " is damaged"); };
    const auto list = stored->find("refresh_tokens");
    // On JSON that is not an object, find returns end(), so a bare list or number gets past the
    // search above and is refused here.
    if (!stored->is_object() || list == stored->end() || !list->is_array()) throw damaged();
    for (const auto& entry : *list) {
        if (!entry.is_object() || !entry.contains("sha256") || !entry["sha256"].is_string() || !entry.contains("sub")
            || !entry["sub"].is_string() || !entry.contains("expires_at") || !entry["expires_at"].is_number_integer()
            || !entry.contains("revoked") || !entry["revoked"].is_boolean())
            throw damaged();
        const auto chain = entry.find("chain");
        if (chain != entry.end() && !chain->is_string()) throw damaged();
        const auto sha = entry["sha256"].get<std::string>();
        // Files from before chains: each token is a chain of its own.
        _records[sha] = {entry["sub"].get<std::string>(), entry["expires_at"].get<std::int64_t>(),
                         entry["revoked"].get<bool>(), chain != entry.end() ? chain->get<std::string>() : sha};
    }
}

RefreshTokens::Issued RefreshTokens::issue(const std::string& subject, std::int64_t now, std::int64_t ttlSeconds,
                                           const std::string& chain)
{
    Issued issued{crypto::base64UrlEncode(crypto::randomBytes(kTokenBytes)), now + ttlSeconds};
    std::lock_guard lock(_mutex);
    _records[digest(issued.token)] = {subject, issued.expiresAt, false,
                                      chain.empty() ? crypto::toHex(crypto::randomBytes(kChainBytes)) : chain};
    saveLocked(now);
    return issued;
}

RefreshTokens::Redeemed RefreshTokens::redeem(std::string_view token, std::int64_t now, bool revoke)
{
    std::lock_guard lock(_mutex);
    const auto it = _records.find(digest(token));
    if (it == _records.end()) return {};
    const Record& record = it->second;
    // Checked before expiry, so a revoked token that comes back late still takes the rest of its
    // chain down and is reported as revoked, not expired.
    if (record.revoked) {
        bool changed = false;
        for (auto& [sha, other] : _records) {
            if (other.chain == record.chain && !other.revoked) {
                other.revoked = true;
                changed = true;
            }
        }
        // Copied out before saving: saveLocked erases records long past their expiry, and `record`
        // may refer to one of them.
        const Redeemed replayed{Status::Revoked, record.subject, record.chain};
        if (changed) saveLocked(now);
        return replayed;
    }
    if (now >= record.expiresAt) return {Status::Expired, record.subject, record.chain};
    const Redeemed redeemed{Status::Valid, record.subject, record.chain};
    if (revoke) {
        it->second.revoked = true;
        saveLocked(now);
    }
    return redeemed;
}

void RefreshTokens::revoke(std::string_view token, const std::string& subject, std::int64_t now)
{
    std::lock_guard lock(_mutex);
    const auto it = _records.find(digest(token));
    // A token already revoked is left alone here, without touching its chain; only redeem treats
    // its return as a copy.
    if (it == _records.end() || it->second.subject != subject || it->second.revoked) return;
    it->second.revoked = true;
    saveLocked(now);
}

// The caller must hold `_mutex`. Expired records are dropped from the map and the file in the same
// pass: one that expires at 1000 is kept while `now` is at most 87400 and goes with the first save
// after that. Without a save nothing is dropped.
void RefreshTokens::saveLocked(std::int64_t now)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (auto it = _records.begin(); it != _records.end();) {
        if (it->second.expiresAt + kKeepExpiredSeconds < now) {
            // erase returns the next iterator; the erased one must not be advanced.
            it = _records.erase(it);
            continue;
        }
        list.push_back({{"sha256", it->first},
                        {"sub", it->second.subject},
                        {"expires_at", it->second.expiresAt},
                        {"revoked", it->second.revoked},
                        {"chain", it->second.chain}});
        ++it;
    }
    _state.writeJson(kFile, {{"refresh_tokens", list}});
}

} // namespace sandbox
