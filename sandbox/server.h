#pragma once

#include "auth_endpoints.h"
#include "device_registrations.h"
#include "faults.h"
#include "form_endpoints.h"
#include "lookup_endpoints.h"
#include "push_relay.h"
#include "quote_endpoints.h"
#include "quote_store.h"
#include "rate_limiter.h"
#include "service_config.h"
#include "voice_endpoints.h"

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sandbox {

// Routes every request: control endpoints for tests, then request counting and faults, then
// the service's own endpoints.
class SandboxServer {
public:
    // An empty control token leaves the control endpoints switched off (404). Each caller gets
    // sign-in, refresh and push tokens at most `tokenRatePerMinute` times a minute, each address
    // a few times that (0: no limit).
    SandboxServer(AuthEndpoints& auth, FormEndpoints& forms, LookupEndpoints& lookups, QuoteEndpoints& quoteEndpoints,
                  VoiceEndpoints& voice, QuoteStore& quotes, DeviceRegistrations& devices, PushRelay& relay,
                  ServiceConfig& config, std::string controlToken, std::vector<Fault> initialFaults,
                  int tokenRatePerMinute);

    // Sends every method and path of `http` through this object.
    void install(httplib::Server& http);

    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
    static constexpr int kMaxNesting = 32;
    // One address may hold several callers (an office behind one gateway).
    static constexpr int kAddressAllowanceFactor = 4;
    static constexpr std::size_t kMaxRateKeys = 10000;

private:
    // Gets the path segments that matched the "*" segments of its route, in order.
    using Handler = std::function<void(const httplib::Request&, httplib::Response&, const std::vector<std::string>&)>;
    struct Route {
        std::string method;
        std::string path; // "*" stands for one non-empty segment
        Handler handler;
    };

    void dispatch(const httplib::Request& req, httplib::Response& res);
    // Reads the body itself, so that chunked bodies meet the size limit too.
    void dispatchWithBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
    // True after answering 429 when the path hands this caller tokens faster than allowed.
    bool rateLimited(const httplib::Request& req, httplib::Response& res);
    // Whose allowance a request spends; see rateLimited().
    std::string callerKey(const httplib::Request& req) const;
    // Returns a short note for the log when a fault shaped the answer.
    std::string applyFault(const Fault& fault, const httplib::Request& req, httplib::Response& res);
    void route(const httplib::Request& req, httplib::Response& res);
    void control(const httplib::Request& req, httplib::Response& res);
    void configure(const httplib::Request& req, httplib::Response& res);
    void setQuoteStatus(const httplib::Request& req, httplib::Response& res);
    void sendPush(const httplib::Request& req, httplib::Response& res);

    AuthEndpoints& _auth;
    FormEndpoints& _forms;
    LookupEndpoints& _lookups;
    QuoteEndpoints& _quoteEndpoints;
    VoiceEndpoints& _voice;
    QuoteStore& _quotes;
    DeviceRegistrations& _devices;
    PushRelay& _relay;
    ServiceConfig& _config;
    std::string _controlToken;
    FaultQueue _faults;
    std::vector<Route> _routes;
    RateLimiter _callerLimits;  // by path and caller
    RateLimiter _addressLimits; // by path and address

    // Tests prove that no token they were given reaches a log, so with control switched on the
    // server remembers what it handed out.
    void rememberIssued(const httplib::Response& res);

    std::mutex _countsMutex;
    std::map<std::string, long long> _counts;
    std::vector<std::string> _issued;
};

} // namespace sandbox
