#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

// Every answer of the service is a JSON object {"status", "message", "result"}.
namespace sandbox::answer {

void success(httplib::Response& res, nlohmann::ordered_json result, const std::string& message = "OK");
void error(httplib::Response& res, int status, const std::string& message);

// The request body as a JSON object, or nothing after answering 400.
std::optional<nlohmann::ordered_json> objectBody(const httplib::Request& req, httplib::Response& res);

// A required text member, or nothing after answering 400.
std::optional<std::string> requiredText(const nlohmann::ordered_json& body, const char* key, httplib::Response& res);

// UTC time as "2026-12-15T12:00:00Z".
std::string isoUtc(std::int64_t epochSeconds);

} // namespace sandbox::answer
