#include "access_tokens.h"

#include "crypto.h"

#include <nlohmann/json.hpp>

namespace sandbox {

namespace {

constexpr std::size_t kJtiBytes = 16;

} // namespace

std::string AccessTokens::issue(const Broker& broker, std::int64_t now, std::int64_t ttlSeconds) const
{
    const nlohmann::ordered_json header = {{"alg", "HS256"}, {"typ", "JWT"}};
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
    if (firstDot == std::string_view::npos || firstDot == lastDot) return {};
    const auto signingInput = token.substr(0, lastDot);
    if (signingInput.find('.', firstDot + 1) != std::string_view::npos) return {};
    const auto signature = crypto::base64UrlDecode(token.substr(lastDot + 1));
    if (!signature || !crypto::constantTimeEquals(*signature, crypto::hmacSha256(_secret, signingInput))) return {};

    // The key alone is not enough: a token naming another algorithm was not made here.
    const auto headerText = crypto::base64UrlDecode(token.substr(0, firstDot));
    const auto payloadText = crypto::base64UrlDecode(token.substr(firstDot + 1, lastDot - firstDot - 1));
    if (!headerText || !payloadText) return {};
    const auto header = nlohmann::json::parse(*headerText, nullptr, false);
    const auto payload = nlohmann::json::parse(*payloadText, nullptr, false);
    if (!header.is_object() || !payload.is_object()) return {};
    const auto alg = header.find("alg");
    if (alg == header.end() || !alg->is_string() || alg->get_ref<const std::string&>() != "HS256") return {};
    const auto sub = payload.find("sub");
    const auto exp = payload.find("exp");
    if (sub == payload.end() || !sub->is_string() || exp == payload.end() || !exp->is_number_integer()) return {};
    if (now >= exp->get<std::int64_t>()) return {Outcome::Expired, sub->get<std::string>()};
    return {Outcome::Valid, sub->get<std::string>()};
}

} // namespace sandbox
