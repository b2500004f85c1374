/*
 * Writes the service's JSON answers and reads values from request bodies. Success and error go
 * through one writer, so both carry the same three members. The two body readers answer 400
 * themselves when they return nothing, so the caller must then return without writing another
 * answer.
 */
#include "json_answer.h"

#include <ctime>

namespace sandbox::answer {

namespace {

void write(httplib::Response& res, int status, const char* statusText, const std::string& message,
           nlohmann::ordered_json result)
{
    const nlohmann::ordered_json body = {{"status", statusText}, {"message", message}, {"result", std::move(result)}};
    res.status = status;
    // Replace rather than throw on invalid UTF-8 that a client sent and we echo back.
    res.set_content(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), "application/json");
}

} // namespace

void success(httplib::Response& res, nlohmann::ordered_json result, const std::string& message)
{
    write(res, 200, "success", message, std::move(result));
}

void error(httplib::Response& res, int status, const std::string& message)
{
    // The null keeps "result" present in errors too.
    write(res, status, "error", message, nullptr);
}

std::optional<nlohmann::ordered_json> objectBody(const httplib::Request& req, httplib::Response& res)
{
    auto body = nlohmann::ordered_json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        error(res, 400, "Request body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

std::optional<std::string> requiredText(const nlohmann::ordered_json& body, const char* key, httplib::Response& res)
{
    const auto it = body.find(key);
    // A JSON null or a number is refused like a missing member, while an empty text passes.
    if (it == body.end() || !it->is_string()) {
        error(res, 400, std::string("Field \"") + key + "\" is required and must be a text");
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::string isoUtc(std::int64_t epochSeconds)
{
    const std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm utc{};
    // Fills a local struct, unlike gmtime, whose shared buffer concurrent requests could
    // overwrite.
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace sandbox::answer
