/*
 * Answers voice extraction requests over HTTP. extract checks the bearer token, keeps the raw body
 * for recentRequests, parses it and passes it with the reference data to voice::extract, then
 * sends the actions with the time taken. _mutex guards the kept bodies, which both public methods
 * use.
 */
#include "voice_endpoints.h"

#include "json_answer.h"

#include <chrono>
#include <ctime>

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

// The extraction client reads an error's text from "error".
void refuse(httplib::Response& res, int status, const std::string& message)
{
    const Json body = {{"status", "error"}, {"message", message}, {"error", message}, {"result", nullptr}};
    res.status = status;
    // Broken UTF-8 in the message is replaced; by default dump would throw on it.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

spoken::Day todayUtc()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday};
}

} // namespace

VoiceEndpoints::VoiceEndpoints(const AuthEndpoints& auth, const Catalog& catalog)
    : _auth(auth)
    , _reference(voice::referenceOf(catalog))
{}

void VoiceEndpoints::extract(const httplib::Request& req, httplib::Response& res)
{
    if (!_auth.requireBearer(req, res)) return;
    const auto started = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(_mutex);
        // Stored before parsing, so malformed bodies are kept as well. The 21st body pushes out
        // the oldest.
        _recent.push_back(req.body);
        if (_recent.size() > kKeptRequests) _recent.pop_front();
    }
    const auto body = Json::parse(req.body, nullptr, false);
    std::string error;
    const auto request = body.is_discarded() ? std::nullopt : voice::Request::fromJson(body, error);
    if (!request) {
        refuse(res, 400, body.is_discarded() ? "Request body must be a JSON object" : error);
        return;
    }
    // Copied so that the current day can be set for this request without changing the shared
    // member.
    voice::Reference reference = _reference;
    reference.today = todayUtc();
    Json actions = Json::array();
    for (const auto& action : voice::extract(*request, reference))
        actions.push_back(action.toJson());
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    answer::success(
        res, {{"elapsedMs", static_cast<long long>(elapsed)}, {"model", kModel}, {"actions", std::move(actions)}});
}

Json VoiceEndpoints::recentRequests() const
{
    std::lock_guard lock(_mutex);
    Json list = Json::array();
    for (const auto& body : _recent)
        list.push_back(body);
    return list;
}

} // namespace sandbox
