/*
 * Answers the sign-in, refresh, sign-out and ping requests and checks bearer tokens for other
 * endpoints. Login turns a password into an access token and, outside legacy mode, a refresh
 * token; refresh turns that into a new access token; logout revokes both. Handlers read the
 * settings and the clock per request and keep no state of their own. The directory, token stores
 * and configuration are held by reference and must outlive this object.
 */
#include "auth_endpoints.h"

#include "json_answer.h"

#include <cctype>
#include <ctime>
#include <string_view>

namespace sandbox {

namespace {

// Unix time in seconds, the unit of `iat`, `exp` and the ttl settings.
std::int64_t now()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::optional<std::string> bearerToken(const httplib::Request& req)
{
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view scheme = "bearer ";
    // The scheme is 7 characters with its blank, so a header of 7 or fewer carries no token.
    if (header.size() <= scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        // tolower() is undefined for negative values, which a plain char may hold; hence the cast.
        // "Bearer x" and "BEARER x" both give "x".
        if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i]) return std::nullopt;
    }
    return header.substr(scheme.size());
}

bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

AuthEndpoints::AuthEndpoints(const BrokerDirectory& brokers, AccessTokens& accessTokens, RefreshTokens& refreshTokens,
                             const ServiceConfig& config)
    : _brokers(brokers)
    , _accessTokens(accessTokens)
    , _refreshTokens(refreshTokens)
    , _config(config)
{}

void AuthEndpoints::login(const httplib::Request& req, httplib::Response& res)
{
    const auto body = answer::objectBody(req, res);
    if (!body) return;
    std::string fields[5];
    const char* names[5] = {"username", "password", "device_id", "device_name", "platform"};
    // Stops at the first field that yields no value; nothing is added to the response here. Only
    // the first two fields are used below, but all five must be present.
    for (int i = 0; i < 5; ++i) {
        const auto value = answer::requiredText(*body, names[i], res);
        if (!value) return;
        fields[i] = *value;
    }
    const Broker* broker = _brokers.authenticate(fields[0], fields[1]);
    // An unknown e-mail and a wrong password both arrive as nullptr and get the same answer.
    if (!broker) {
        answer::error(res, 401, "Invalid email or password");
        return;
    }

    // Read once, so both tokens of this sign-in follow the same settings even if the configuration
    // changes meanwhile.
    const auto settings = _config.get();
    const auto issuedAt = now();
    const auto jwt = _accessTokens.issue(*broker, issuedAt, settings.accessTtl);
    // Legacy answers name the token "token" instead of "jwt". They leave before a refresh token is
    // issued, so none is stored that the client never sees.
    if (settings.legacyLogin) {
        answer::success(res, {{"token", jwt}, {"name", broker->name}, {"company_id", broker->companyId}}, "Signed in");
        return;
    }
    const auto refresh = _refreshTokens.issue(broker->email, issuedAt, settings.refreshTtl);
    answer::success(res,
                    {{"jwt", jwt},
                     {"refresh_token", refresh.token},
                     {"refresh_token_expires_at", answer::isoUtc(refresh.expiresAt)},
                     {"name", broker->name},
                     {"company_id", broker->companyId}},
                    "Signed in");
}

void AuthEndpoints::refresh(const httplib::Request& req, httplib::Response& res)
{
    const auto body = answer::objectBody(req, res);
    if (!body) return;
    const auto token = answer::requiredText(*body, "refresh_token", res);
    if (!token) return;

    const auto settings = _config.get();
    const auto time = now();
    // The rotate flag goes in here and is used again below; both must come from the same settings,
    // or a token could be redeemed for rotation without getting a successor.
    const auto redeemed = _refreshTokens.redeem(*token, time, settings.rotate);
    switch (redeemed.status) {
    case RefreshTokens::Status::Unknown:
        answer::error(res, 401, "Invalid refresh token");
        return;
    case RefreshTokens::Status::Expired:
        answer::error(res, 401, "Refresh token expired");
        return;
    case RefreshTokens::Status::Revoked:
        answer::error(res, 401, "Refresh token revoked");
        return;
    case RefreshTokens::Status::Valid:
        break;
    }
    // The token store knows only the e-mail, so the broker has to be in the current directory too.
    // If not, the answer is the one for an unknown token.
    const Broker* broker = _brokers.find(redeemed.subject);
    if (!broker) {
        answer::error(res, 401, "Invalid refresh token");
        return;
    }

    nlohmann::ordered_json result = {{"jwt", _accessTokens.issue(*broker, time, settings.accessTtl)}};
    if (settings.rotate) {
        // The successor carries on the redeemed token's chain. Without rotation the answer holds
        // just the new access token.
        const auto next = _refreshTokens.issue(broker->email, time, settings.refreshTtl, redeemed.chain);
        result["refresh_token"] = next.token;
        result["refresh_token_expires_at"] = answer::isoUtc(next.expiresAt);
    }
    answer::success(res, std::move(result), "Token refreshed");
}

void AuthEndpoints::logout(const httplib::Request& req, httplib::Response& res)
{
    // Sign-out often follows an expired access token, and may come twice; a token we signed
    // still names the broker.
    const auto token = bearerToken(req);
    // No bearer token gives a default verdict, which is Invalid. Expired and SignedOut pass on
    // purpose.
    const auto verdict = token ? _accessTokens.verify(*token, now()) : AccessTokens::Verdict{};
    if (verdict.outcome == AccessTokens::Outcome::Invalid) {
        answer::error(res, 401, "Unauthorized");
        return;
    }
    // The body is optional: an empty or blank one signs out the access token alone, as does a
    // missing or null "refresh_token".
    if (!isBlank(req.body)) {
        const auto body = answer::objectBody(req, res);
        if (!body) return;
        if (const auto it = body->find("refresh_token"); it != body->end() && !it->is_null()) {
            // Returns before signOut(), so after this 400 the access token still works.
            if (!it->is_string()) {
                answer::error(res, 400, "Field \"refresh_token\" must be a text");
                return;
            }
            // Only the broker's own refresh token is revoked; another one is ignored.
            _refreshTokens.revoke(it->get_ref<const std::string&>(), verdict.subject, now());
        }
    }
    // The access token could otherwise be used until it expires.
    _accessTokens.signOut(verdict, now());
    answer::success(res, nullptr, "Signed out");
}

void AuthEndpoints::ping(const httplib::Request& req, httplib::Response& res)
{
    const auto subject = requireBearer(req, res);
    if (!subject) return;
    answer::success(res, {{"ok", true}, {"sub", *subject}});
}

AccessTokens::Verdict AuthEndpoints::verifyToken(std::string_view token) const
{
    // Writes no answer. An expired verdict also carries a subject, so callers must look at the
    // outcome before using it.
    return _accessTokens.verify(token, now());
}

std::optional<std::string> AuthEndpoints::requireBearer(const httplib::Request& req, httplib::Response& res) const
{
    const auto token = bearerToken(req);
    const auto verdict = token ? _accessTokens.verify(*token, now()) : AccessTokens::Verdict{};
    switch (verdict.outcome) {
    case AccessTokens::Outcome::Valid:
        return verdict.subject;
    case AccessTokens::Outcome::Expired:
        // Worded apart from the other refusals, so a client can tell when a refresh may help.
        answer::error(res, 401, "Token expired");
        return std::nullopt;
    case AccessTokens::Outcome::SignedOut:
    case AccessTokens::Outcome::Invalid:
        break;
    }
    answer::error(res, 401, "Unauthorized");
    return std::nullopt;
}

} // namespace sandbox
