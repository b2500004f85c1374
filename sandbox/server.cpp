/*
 * Receives the HTTP requests and decides how each one is answered. The handlers set in install
 * lead to dispatch, directly or once dispatchWithBody has read the body. dispatch sends control
 * paths to control; for other paths it counts the request, then applies a queued fault, refuses it
 * for its rate, or lets route pick an endpoint from the table built in the constructor. The counts
 * and the remembered tokens share one mutex, and the control requests read and change the same
 * state that ordinary requests use.
 */
#include "server.h"

#include "crypto.h"
#include "json_answer.h"
#include "json_depth.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <strings.h>
#include <thread>

namespace sandbox {

namespace {

constexpr std::string_view kControlPrefix = "/__sandbox";
// In seconds: 315,360,000. The LL suffix makes the multiplication at least 64 bits wide.
constexpr std::int64_t kMaxTtl = 10LL * 365 * 86400;

// The slash is part of the test, so "/__sandboxes" is an ordinary path and is not taken for a
// control path.
bool isControlPath(const std::string& path)
{
    return path == kControlPrefix || path.starts_with(std::string(kControlPrefix) + "/");
}

// Paths and statuses only: bodies and headers carry passwords and tokens.
void logRequest(const httplib::Request& req, const std::string& outcome)
{
    std::fprintf(stderr, "%s %s %s\n", req.method.c_str(), req.path.c_str(), outcome.c_str());
}

const char* modeName(Fault::Mode mode)
{
    // There is no default case, so a compiler that checks switches over enums can point out a mode
    // added later.
    switch (mode) {
    case Fault::Mode::Status:
        return "status";
    case Fault::Mode::Malformed:
        return "malformed";
    case Fault::Mode::Drop:
        return "drop";
    case Fault::Mode::Delay:
        return "delay";
    case Fault::Mode::Result:
        return "result";
    }
    return "?";
}

// Segment by segment; a "*" takes one non-empty segment into `params`.
bool matchPath(std::string_view pattern, std::string_view path, std::vector<std::string>& params)
{
    params.clear();
    while (true) {
        const auto patternEnd = pattern.find('/');
        const auto pathEnd = path.find('/');
        const auto want = pattern.substr(0, patternEnd);
        const auto have = path.substr(0, pathEnd);
        if (want == "*") {
            if (have.empty()) return false;
            params.emplace_back(have);
        } else if (want != have) {
            return false;
        }
        if (patternEnd == std::string_view::npos || pathEnd == std::string_view::npos)
            return patternEnd == std::string_view::npos && pathEnd == std::string_view::npos;
        pattern.remove_prefix(patternEnd + 1);
        path.remove_prefix(pathEnd + 1);
    }
}

// A real answer with some members of its result replaced, so that a client meets a malformed
// member (an "actions" that is not a list, a fractional "elapsedMs") inside an otherwise sound body.
void overrideResult(const nlohmann::ordered_json& members, httplib::Response& res)
{
    auto body = nlohmann::ordered_json::parse(res.body, nullptr, false);
    if (res.status != 200 || body.is_discarded() || !body.is_object() || !body.contains("result")
        || !body["result"].is_object())
        return;
    for (const auto& item : members.items())
        body["result"][item.key()] = item.value();
    // The replace handler substitutes bytes that are not valid UTF-8; the default handler would
    // throw on them.
    res.set_content(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), "application/json");
}

} // namespace

// The endpoints, stores and config are kept by reference and must outlive the server. A token rate
// of 0 makes both limiters let everything through, since the address allowance is a multiple of
// that rate.
SandboxServer::SandboxServer(AuthEndpoints& auth, FormEndpoints& forms, LookupEndpoints& lookups,
                             QuoteEndpoints& quoteEndpoints, VoiceEndpoints& voice, QuoteStore& quotes,
                             DeviceRegistrations& devices, PushRelay& relay, ServiceConfig& config,
                             std::string controlToken, std::vector<Fault> initialFaults, int tokenRatePerMinute)
    : _auth(auth)
    , _forms(forms)
    , _lookups(lookups)
    , _quoteEndpoints(quoteEndpoints)
    , _voice(voice)
    , _quotes(quotes)
    , _devices(devices)
    , _relay(relay)
    , _config(config)
    , _controlToken(std::move(controlToken))
    , _callerLimits(tokenRatePerMinute, kMaxRateKeys)
    , _addressLimits(tokenRatePerMinute * kAddressAllowanceFactor, kMaxRateKeys)
{
    for (auto& fault : initialFaults)
        _faults.push(std::move(fault));

    // Turns an endpoint member function into the three-argument shape of the route table, dropping
    // the path parameters. The handlers capture `this`, so the server must stay where it is for as
    // long as they can be called.
    const auto bind = [this](void (AuthEndpoints::*member)(const httplib::Request&, httplib::Response&)) {
        return [this, member](const httplib::Request& req, httplib::Response& res, const std::vector<std::string>&) {
            (_auth.*member)(req, res);
        };
    };
    const auto bindForms = [this](void (FormEndpoints::*member)(const httplib::Request&, httplib::Response&)) {
        return [this, member](const httplib::Request& req, httplib::Response& res, const std::vector<std::string>&) {
            (_forms.*member)(req, res);
        };
    };
    // A handler may index `params` only as far as its pattern has "*" segments, since matchPath
    // adds one entry for each. route takes the first match, so a pattern that overlaps another
    // must stand before the more general one.
    _routes = {
        {"POST", "/api/v1/auth/login", bind(&AuthEndpoints::login)},
        {"POST", "/api/v1/auth/token/refresh", bind(&AuthEndpoints::refresh)},
        {"POST", "/api/v1/auth/logout", bind(&AuthEndpoints::logout)},
        {"GET", "/api/v1/ping", bind(&AuthEndpoints::ping)},
        {"GET", "/api/v1/products/brokerCanCreate", bindForms(&FormEndpoints::products)},
        {"GET", "/api/v1/form/currencies", bindForms(&FormEndpoints::currencies)},
        {"GET", "/api/v1/form/countries", bindForms(&FormEndpoints::countries)},
        {"GET", "/api/v1/form/def/*",
         [this](const auto& req, auto& res, const auto& params) { _forms.definition(req, res, params[0]); }},
        {"GET", "/api/v1/demodata/*/*",
         [this](const auto& req, auto& res, const auto& params) { _forms.demoData(req, res, params[0], params[1]); }},
        {"GET", "/api/v1/naic/search",
         [this](const auto& req, auto& res, const auto&) { _lookups.industries(req, res); }},
        {"GET", "/api/v1/sanctions/search",
         [this](const auto& req, auto& res, const auto&) { _lookups.sanctions(req, res); }},
        {"POST", "/api/v1/quote/*",
         [this](const auto& req, auto& res, const auto& params) { _forms.submit(req, res, params[0]); }},
        {"GET", "/api/v1/quotes/*",
         [this](const auto& req, auto& res, const auto& params) { _quoteEndpoints.list(req, res, params[0]); }},
        {"GET", "/api/v1/quote/*/*",
         [this](const auto& req, auto& res, const auto& params) {
             _quoteEndpoints.detail(req, res, params[0], params[1]);
         }},
        {"POST", "/api/v1/quote/proceed/*",
         [this](const auto& req, auto& res, const auto& params) { _quoteEndpoints.proceed(req, res, params[0]); }},
        {"GET", "/api/v1/form/slip/*/*/languages/*",
         [this](const auto& req, auto& res, const auto& params) {
             _quoteEndpoints.slipLanguages(req, res, params[0], params[1], params[2]);
         }},
        {"GET", "/product/slip/*",
         [this](const auto& req, auto& res, const auto& params) { _quoteEndpoints.slipPage(req, res, params[0]); }},
        {"POST", "/api/v1/voice/extract",
         [this](const auto& req, auto& res, const auto&) { _voice.extract(req, res); }},
        {"POST", "/api/v1/notifications/register",
         [this](const auto& req, auto& res, const auto&) { _devices.registerDevice(req, res); }},
        {"POST", "/push/v1/token", [this](const auto& req, auto& res, const auto&) { _relay.issueToken(req, res); }},
        {"GET", "/push/v1/messages", [this](const auto& req, auto& res, const auto&) { _relay.receive(req, res); }},
    };
}

// The handlers set here capture this object, so it must live for as long as `http` serves
// requests. PUT, PATCH, DELETE and OPTIONS are accepted too, although the table has no route for
// them, so that they are counted and can meet faults like the rest.
void SandboxServer::install(httplib::Server& http)
{
    // One catch-all per method: our own routing keeps counts, faults and 404s in one place.
    const auto all = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    const auto withBody = [this](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) { dispatchWithBody(req, res, reader); };
    http.Get(".*", all);
    http.Options(".*", all);
    http.Post(".*", withBody);
    http.Put(".*", withBody);
    http.Patch(".*", withBody);
    http.Delete(".*", withBody);
    // A declared length over the limit is refused before the body is read.
    http.set_payload_max_length(kMaxBodyBytes);

    // Left to itself, httplib waits for the peer to close when a POST, PUT or PATCH carries
    // neither a length nor chunking; HTTP/1.1 says such a request has no body, so answer now.
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const bool mayHaveBody = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
        if (!mayHaveBody || req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))
            return httplib::Server::HandlerResponse::Unhandled;
        // The body is empty here, and dispatch treats the request like any other. Returning
        // Handled keeps httplib from going on to read a body and route the request a second time.
        dispatch(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
}

// Collects the body piece by piece and passes it on with a copy of the request. A body that is too
// large or breaks off is answered here and never reaches dispatch, so it is not counted and uses
// up no queued fault.
void SandboxServer::dispatchWithBody(const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader)
{
    std::string body;
    bool tooLarge = false;
    const bool complete = reader([&](const char* data, std::size_t length) {
        // Checked before appending, so the buffer never grows past the limit. A chunked body
        // declares no length in advance, which makes this count the one that stops it.
        if (body.size() + length > kMaxBodyBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    if (!complete || tooLarge) {
        // `tooLarge` is set by the count above; a 413 already in the response comes from httplib
        // refusing the declared length.
        if (tooLarge || res.status == 413)
            answer::error(res, 413, "Request body too large (at most 1 MiB)");
        else
            answer::error(res, 400, "Request body could not be read");
        // What is left of the body would be read as the next request.
        res.set_header("Connection", "close");
        logRequest(req, std::to_string(res.status));
        return;
    }
    // The request arrives as const, so the body goes into a copy. Handlers can then read
    // `req.body` whichever way the request came in.
    httplib::Request withBody = req;
    withBody.body = std::move(body);
    dispatch(withBody, res);
}

std::string SandboxServer::callerKey(const httplib::Request& req) const
{
    // These paths are reached before sign-in and many callers share one address (an office
    // behind a gateway, every test on 127.0.0.1), so a caller is what it presents: the refresh
    // token, the login name or the push project, hashed so that the table keeps no secret. A
    // valid bearer names its account instead. The address bucket on top (rateLimited) stops a
    // caller that invents a new name for every try.
    if (const auto header = req.get_header_value("Authorization");
        header.size() > 7 && strncasecmp(header.c_str(), "bearer ", 7) == 0) {
        // Seven characters is the length of "bearer " with its space. A token that does not verify
        // is no error here: the key then comes from the body, as if no header had been sent.
        const auto verdict = _auth.verifyToken(std::string_view(header).substr(7));
        if (verdict.outcome == AccessTokens::Outcome::Valid) return "account:" + verdict.subject;
    }
    // A body that does not parse, or lacks the member, leaves `presented` empty. Such requests to
    // one path therefore share a single bucket.
    const auto body = nlohmann::ordered_json::parse(req.body, nullptr, false);
    // The last case is meant for the push token path alone. A path added to the list in
    // rateLimited needs its own case here, or its callers are keyed by a "projectId" they may not
    // send.
    const char* member = req.path == "/api/v1/auth/login"           ? "username"
                         : req.path == "/api/v1/auth/token/refresh" ? "refresh_token"
                                                                    : "projectId";
    std::string presented;
    if (body.is_object() && body.contains(member) && body[member].is_string()) presented = body[member];
    // Lowercased so that "Anna" and "anna" draw on one allowance. The lambda takes an unsigned
    // char because tolower is undefined for negative values.
    if (member == std::string_view("username"))
        std::transform(presented.begin(), presented.end(), presented.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::string(member) + ":" + crypto::toHex(crypto::sha256(presented));
}

// Returns true once it has written the 429 answer, and the caller must then not route the request.
// The path is part of both keys, so logins do not use up the allowance for refreshes.
bool SandboxServer::rateLimited(const httplib::Request& req, httplib::Response& res)
{
    static const std::array<std::string_view, 3> limited = {"/api/v1/auth/login", "/api/v1/auth/token/refresh",
                                                            "/push/v1/token"};
    if (req.method != "POST" || std::find(limited.begin(), limited.end(), req.path) == limited.end()) return false;
    const auto now = std::chrono::steady_clock::now();
    // The caller's own bucket is asked first, and a refusal there takes nothing from the address
    // bucket. One caller that keeps trying thus does not spend the allowance of others behind the
    // same address. Retry-After comes from whichever bucket refused.
    auto decision = _callerLimits.take(req.path + " " + callerKey(req), now);
    if (decision.allowed) decision = _addressLimits.take(req.path + " " + req.remote_addr, now);
    if (decision.allowed) return false;
    res.set_header("Retry-After", std::to_string(decision.retryAfterSeconds));
    answer::error(res, 429, "Too many requests, try again later");
    return true;
}

void SandboxServer::dispatch(const httplib::Request& req, httplib::Response& res)
{
    std::string note;
    try {
        // Comes before everything else because the code below parses the body, and deep nesting
        // costs stack in recursive work on JSON.
        if (nestedDeeperThan(req.body, kMaxNesting)) {
            answer::error(res, 400, "Request body nested too deeply (at most 32 levels)");
        } else if (isControlPath(req.path)) {
            control(req, res);
        } else {
            {
                // The lock ends with this block. A handler or a delay fault may take long, and
                // rememberIssued locks the same mutex later in this request, which would deadlock
                // if it were still held.
                std::lock_guard lock(_countsMutex);
                ++_counts[req.path];
            }
            // A fault comes before the rate limit, so a faulted request takes nothing from the
            // buckets, even when its mode goes on to run the real route. The request has been
            // counted by then.
            if (const auto fault = _faults.take(req.path))
                note = applyFault(*fault, req, res);
            else if (!rateLimited(req, res))
                route(req, res);
            // Looks at the finished response, so tokens changed by a result fault are remembered
            // as the client received them. Without a control token nobody could read them back,
            // and none are kept.
            if (!_controlToken.empty() && (req.path.starts_with("/api/v1/auth/") || req.path == "/push/v1/token"))
                rememberIssued(res);
        }
    } catch (const std::exception& e) {
        // Our own messages (state file trouble and the like), never request content.
        std::fprintf(stderr, "error: %s\n", e.what());
        answer::error(res, 500, "Internal error");
    }
    logRequest(req, std::to_string(res.status) + note);
}

// The returned note goes into the log line, to tell a planned failure from a real one. The delay
// applies to every mode and blocks the thread that serves this request. Delay and Result run the
// real endpoint with all its effects; the other modes never reach it.
std::string SandboxServer::applyFault(const Fault& fault, const httplib::Request& req, httplib::Response& res)
{
    if (fault.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    switch (fault.mode) {
    case Fault::Mode::Delay:
        route(req, res);
        break;
    case Fault::Mode::Result:
        route(req, res);
        overrideResult(fault.result, res);
        break;
    case Fault::Mode::Status:
    case Fault::Mode::Malformed:
        res.status = fault.status;
        res.set_content(fault.body, fault.contentType);
        break;
    case Fault::Mode::Drop:
        // Headers go out, then the connection closes before the chunked body ends, so a
        // client sees a broken transfer rather than an empty success.
        res.status = 200;
        // Returning false from the provider makes httplib give up on the transfer without sending
        // the final chunk.
        res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink&) { return false; });
        return " (fault: drop, connection closed)";
    }
    return std::string(" (fault: ") + modeName(fault.mode) + ")";
}

// Takes the tokens from the response body instead of the endpoints, so those need not know about
// it. A result with "jwt" and "refresh_token" adds two entries, in the order of the key list
// below; members that are missing or not texts are passed over.
void SandboxServer::rememberIssued(const httplib::Response& res)
{
    if (res.status != 200) return;
    const auto body = nlohmann::ordered_json::parse(res.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("result") || !body["result"].is_object()) return;
    std::lock_guard lock(_countsMutex);
    for (const char* key : {"jwt", "token", "refresh_token"}) {
        const auto it = body["result"].find(key);
        if (it != body["result"].end() && it->is_string()) _issued.push_back(it->get<std::string>());
    }
}

void SandboxServer::route(const httplib::Request& req, httplib::Response& res)
{
    std::vector<std::string> params;
    for (const auto& route : _routes) {
        // A HEAD request runs the GET handler; httplib sends the headers and leaves out the body.
        if ((route.method == req.method || (route.method == "GET" && req.method == "HEAD"))
            && matchPath(route.path, req.path, params)) {
            route.handler(req, res, params);
            return;
        }
    }
    answer::error(res, 404, "Not found");
}

void SandboxServer::control(const httplib::Request& req, httplib::Response& res)
{
    // Without a configured token the control paths answer just like an unknown path. This must
    // come before the comparison, because a missing header reads as an empty string and would
    // equal an empty token.
    if (_controlToken.empty()) {
        answer::error(res, 404, "Not found");
        return;
    }
    // Compared in constant time, so the time taken does not tell how much of a guess was right.
    if (!crypto::constantTimeEquals(req.get_header_value("X-Sandbox-Control"), _controlToken)) {
        answer::error(res, 403, "Forbidden");
        return;
    }

    // Method and path are compared as one string, so a wrong method on a known path ends in the
    // 404 at the bottom.
    const std::string action = req.method + " " + req.path;
    if (action == "GET /__sandbox/counts") {
        nlohmann::ordered_json counts = nlohmann::ordered_json::object();
        {
            // Only the copying happens under the lock; the JSON text is made after it is released,
            // so other requests wait less.
            std::lock_guard lock(_countsMutex);
            for (const auto& [path, count] : _counts)
                counts[path] = count;
        }
        res.status = 200;
        res.set_content(counts.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                        "application/json");
    } else if (action == "GET /__sandbox/issued") {
        nlohmann::ordered_json tokens = nlohmann::ordered_json::array();
        {
            std::lock_guard lock(_countsMutex);
            for (const auto& token : _issued)
                tokens.push_back(token);
        }
        res.status = 200;
        res.set_content(nlohmann::ordered_json{{"tokens", tokens}}.dump(), "application/json");
    } else if (action == "POST /__sandbox/faults") {
        const auto body = nlohmann::ordered_json::parse(req.body, nullptr, false);
        std::string error;
        // `error` is filled by Fault::fromJson, which does not run when the body fails to parse.
        // That is why the answer below has a text of its own for that case.
        auto fault = body.is_discarded() ? std::nullopt : Fault::fromJson(body, error);
        if (!fault) {
            answer::error(res, 400, body.is_discarded() ? "Request body must be a JSON object" : error);
            return;
        }
        _faults.push(std::move(*fault));
        answer::success(res, nullptr, "Fault queued");
    } else if (action == "POST /__sandbox/reset") {
        // Clears the queued faults and the counts only. Remembered tokens, settings and push
        // registrations stay, so a test that needs those fresh must deal with them separately.
        _faults.clear();
        {
            std::lock_guard lock(_countsMutex);
            _counts.clear();
        }
        answer::success(res, nullptr, "Faults and counts cleared");
    } else if (action == "POST /__sandbox/config") {
        configure(req, res);
    } else if (action == "POST /__sandbox/quote-status") {
        setQuoteStatus(req, res);
    } else if (action == "POST /__sandbox/push/send") {
        sendPush(req, res);
    } else if (action == "GET /__sandbox/push/registrations") {
        res.status = 200;
        res.set_content(_devices.all().dump(), "application/json");
    } else if (action == "GET /__sandbox/voice/requests") {
        res.status = 200;
        res.set_content(_voice.recentRequests().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                        "application/json");
    } else if (action == "POST /__sandbox/push/forget-tokens") {
        _relay.forgetTokens();
        answer::success(res, nullptr, "Push tokens forgotten");
    } else {
        answer::error(res, 404, "Not found");
    }
}

// Changes a copy of the settings and stores it only after each member has passed, so a bad request
// changes nothing: {"rotate": true, "accessTtl": 0} is refused and `rotate` keeps its value. An
// empty object is accepted and simply answers the current settings.
void SandboxServer::configure(const httplib::Request& req, httplib::Response& res)
{
    const auto body = answer::objectBody(req, res);
    if (!body) return;
    auto settings = _config.get();
    for (const auto& item : body->items()) {
        const auto& key = item.key();
        const auto& value = item.value();
        if ((key == "legacyLogin" || key == "rotate") && value.is_boolean()) {
            (key == "rotate" ? settings.rotate : settings.legacyLogin) = value.get<bool>();
        } else if ((key == "accessTtl" || key == "refreshTtl") && value.is_number_integer()
                   && value.get<std::int64_t>() >= 1 && value.get<std::int64_t>() <= kMaxTtl) {
            (key == "accessTtl" ? settings.accessTtl : settings.refreshTtl) = value.get<std::int64_t>();
        } else {
            answer::error(res, 400, "Unknown setting or bad value: " + key);
            return;
        }
    }
    _config.set(settings);
    answer::success(res,
                    {{"legacyLogin", settings.legacyLogin},
                     {"rotate", settings.rotate},
                     {"accessTtl", settings.accessTtl},
                     {"refreshTtl", settings.refreshTtl}},
                    "Settings changed");
}

void SandboxServer::setQuoteStatus(const httplib::Request& req, httplib::Response& res)
{
    const auto body = answer::objectBody(req, res);
    if (!body) return;
    const auto id = body->find("id");
    const auto status = body->find("status");
    // The range is checked on the 64-bit value, before it is read as an int below. Otherwise a
    // number such as 4294967296 could be cut down to 0 and pass.
    if (id == body->end() || !id->is_string() || status == body->end() || !status->is_number_integer()
        || status->get<std::int64_t>() < 0 || status->get<std::int64_t>() > 99) {
        answer::error(res, 400, "Needs a text \"id\" and a whole number \"status\" from 0 to 99");
        return;
    }
    if (!_quotes.setStatus(id->get<std::string>(), status->get<int>(), static_cast<std::int64_t>(std::time(nullptr)))) {
        answer::error(res, 404, "Quote not found");
        return;
    }
    answer::success(res, {{"id", *id}, {"status", *status}}, "Status set");
}

void SandboxServer::sendPush(const httplib::Request& req, httplib::Response& res)
{
    const auto body = answer::objectBody(req, res);
    if (!body) return;
    using Json = nlohmann::ordered_json;
    // The defaults decide what may be left out. A missing "messageId" becomes null and fails the
    // check below, a missing "notification" becomes the null that is allowed, and missing "data"
    // becomes an empty object. An explicit null for "data" is refused.
    Json message = {{"messageId", body->value("messageId", Json())},
                    {"notification", body->value("notification", Json())},
                    {"data", body->value("data", Json::object())}};
    const auto token = body->find("token");
    const auto company = body->find("companyId");
    if (!message["messageId"].is_string()
        || (!message["notification"].is_null() && !message["notification"].is_object()) || !message["data"].is_object()
        || (token != body->end() && !token->is_string()) || (company != body->end() && !company->is_number_integer())) {
        answer::error(res, 400,
                      "Needs a text \"messageId\", \"notification\" an object or null, \"data\" an object, and "
                      "optionally a text \"token\" or a whole number \"companyId\"");
        return;
    }
    int delivered = 0;
    // A token takes precedence over a company, though "companyId" must still be a whole number if
    // sent. With neither, the message goes to all.
    if (token != body->end()) {
        delivered = _relay.deliver(token->get<std::string>(), message) ? 1 : 0;
    } else if (company != body->end()) {
        for (const auto& t : _devices.tokensOf(company->get<std::int64_t>()))
            delivered += _relay.deliver(t, message) ? 1 : 0;
    } else {
        delivered = _relay.deliverToAll(message);
    }
    // `delivered` may be 0, for example for a company without registered tokens; that is still
    // answered as a success, so a test has to look at the number.
    answer::success(res, {{"delivered", delivered}}, "Message queued");
}

} // namespace sandbox
