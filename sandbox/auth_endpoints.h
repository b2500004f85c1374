#pragma once

#include "access_tokens.h"
#include "brokers.h"
#include "refresh_tokens.h"
#include "service_config.h"

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

// Sign-in, token refresh and sign-out, plus the bearer check every other endpoint uses.
class AuthEndpoints {
public:
    AuthEndpoints(const BrokerDirectory& brokers, AccessTokens& accessTokens, RefreshTokens& refreshTokens,
                  const ServiceConfig& config);

    void login(const httplib::Request& req, httplib::Response& res);
    void refresh(const httplib::Request& req, httplib::Response& res);
    void logout(const httplib::Request& req, httplib::Response& res);
    void ping(const httplib::Request& req, httplib::Response& res);

    // The signed-in broker's e-mail, or nothing after answering 401.
    std::optional<std::string> requireBearer(const httplib::Request& req, httplib::Response& res) const;
    // For pages that carry the token in their address: the e-mail, whether the token expired.
    AccessTokens::Verdict verifyToken(std::string_view token) const;

private:
    const BrokerDirectory& _brokers;
    AccessTokens& _accessTokens;
    RefreshTokens& _refreshTokens;
    const ServiceConfig& _config;
};

} // namespace sandbox
