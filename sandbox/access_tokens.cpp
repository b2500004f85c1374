/*
 * Issues signed tokens, checks them and remembers the ones signed out. The constructor fills the
 * signed-out map from the state folder, verify() consults it last, and signOut() adds to it and
 * writes the whole list back. The map is shared between threads under a mutex, while the secret is
 * only read. A verdict from verify() is what signOut() takes, so a token has to be verified before
 * it can be signed out.
 */
#include "access_tokens.h"

#include "crypto.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace sandbox {

namespace {

constexpr std::size_t kJtiBytes = 16;
constexpr const char* kFile = "signed_out.json";

} // namespace

AccessTokens::AccessTokens(std::string secret, const StateFolder& state)
    : _secret(std::move(secret))
    , _state(state)
{
    // No file means nothing was signed out yet. The folder is kept by reference and must outlive
    // this object.
    const auto stored = _state.readJson(kFile);
    if (!stored) return;
    const auto damaged = [&] { return std::runtime_error((_state.path() / kFile).string() + " is damaged"); };
    // find() gives end() on a value that is not an object, so it may come before the type check.
    const auto list = stored->find("signed_out");
    if (!stored->is_object() || list == stored->end() || !list->is_array()) throw damaged();
    for (const auto& entry : *list) {
        if (!entry.is_object() || !entry.contains("jti") || !entry["jti"].is_string() || !entry.contains("exp")
            || !entry["exp"].is_number_integer())
            throw damaged();
        _signedOut[entry["jti"].get<std::string>()] = entry["exp"].get<std::int64_t>();
    }
}

std::string AccessTokens::issue(const Broker& broker, std::int64_t now, std::int64_t ttlSeconds) const
{
    const nlohmann::ordered_json header = {{"alg", "HS256"}, {"typ", "JWT"}};
    // `exp` is absolute: issued at 1000 with a ttl of 900, the token expires at 1900. The random
    // `jti` tells apart two tokens issued to one broker in the same second, so signing out one
    // leaves the other valid.
    const nlohmann::ordered_json payload = {{"sub", broker.email},
                                            {"name", broker.name},
                                            {"company_id", broker.companyId},
                                            {"iat", now},
                                            {"exp", now + ttlSeconds},
                                            {"jti", crypto::base64UrlEncode(crypto::randomBytes(kJtiBytes))}};
    const auto signingInput = crypto::base64UrlEncode(header.dump()) + "." + crypto::base64UrlEncode(payload.dump());
    return signingInput + "." + crypto::base64UrlEncode(crypto::hmacSha256(_secret, signingInput));
}

AccessTokens::Verdict AccessTokens::verify(std::string_view token, std::int64_t now) const
{
    const auto firstDot = token.find('.');
    const auto lastDot = token.rfind('.');
    // Exactly two dots are required. "a.b.c" leaves "a.b" as the signed part; "a.b.c.d" leaves
    // "a.b.c", whose second dot is caught below.
    if (firstDot == std::string_view::npos || firstDot == lastDot) return {};
    const auto signingInput = token.substr(0, lastDot);
    if (signingInput.find('.', firstDot + 1) != std::string_view::npos) return {};
    const auto signature = crypto::base64UrlDecode(token.substr(lastDot + 1));
    if (!signature || !crypto::constantTimeEquals(*signature, crypto::hmacSha256(_secret, signingInput))) return {};

    // The key alone is not enough: a token naming another algorithm was not made here.
    const auto headerText = crypto::base64UrlDecode(token.substr(0, firstDot));
    const auto payloadText = crypto::base64UrlDecode(token.substr(firstDot + 1, lastDot - firstDot - 1));
    if (!headerText || !payloadText) return {};
    // With exceptions off, bad JSON gives a discarded value, which the is_object() test turns into
    // Invalid.
    const auto header = nlohmann::json::parse(*headerText, nullptr, false);
    const auto payload = nlohmann::json::parse(*payloadText, nullptr, false);
    if (!header.is_object() || !payload.is_object()) return {};
    const auto alg = header.find("alg");
    if (alg == header.end() || !alg->is_string() || alg->get_ref<const std::string&>() != "HS256") return {};
    const auto sub = payload.find("sub");
    const auto exp = payload.find("exp");
    if (sub == payload.end() || !sub->is_string() || exp == payload.end() || !exp->is_number_integer()) return {};
    const auto jti = payload.find("jti");
    Verdict verdict{Outcome::Valid, sub->get<std::string>(),
                    jti != payload.end() && jti->is_string() ? jti->get<std::string>() : "", exp->get<std::int64_t>()};
    // A token with `exp` 1900 is already expired at 1900. The verdict keeps its subject, which
    // logout relies on.
    if (now >= verdict.expiresAt) {
        verdict.outcome = Outcome::Expired;
        return verdict;
    }
    std::lock_guard lock(_mutex);
    if (!verdict.jti.empty() && _signedOut.contains(verdict.jti)) verdict.outcome = Outcome::SignedOut;
    return verdict;
}

void AccessTokens::signOut(const Verdict& verdict, std::int64_t now)
{
    // Without a `jti` there is no key to remember the token by.
    if (verdict.outcome != Outcome::Valid || verdict.jti.empty()) return;
    std::lock_guard lock(_mutex);
    _signedOut[verdict.jti] = verdict.expiresAt;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // An expired token is refused anyway: forget it.
    for (auto it = _signedOut.begin(); it != _signedOut.end();) {
        // The same boundary as in verify(), so an entry is dropped only once the token counts as
        // expired.
        if (it->second <= now) {
            it = _signedOut.erase(it);
            continue;
        }
        list.push_back({{"jti", it->first}, {"exp", it->second}});
        ++it;
    }
    // Written while the lock is held, so that a slower thread cannot replace a newer list with an
    // older one.
    _state.writeJson(kFile, {{"signed_out", std::move(list)}});
}

} // namespace sandbox
