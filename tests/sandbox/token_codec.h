#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Encoders written apart from the sandbox's own, so the test does not trust the code it checks.

std::string base64Url(const std::string& bytes);
std::string fromBase64Url(std::string text);
// The dot-separated parts of a JWT.
std::vector<std::string> jwtParts(const std::string& token);
// The base64url HS256 signature of `input` under `key`.
std::string signHs256(const std::string& key, const std::string& input);
std::string sha256Hex(const std::string& data);
// Seconds since the epoch for "2026-12-15T12:00:00Z", or -1.
std::int64_t parseIsoUtc(const std::string& text);
std::string readFile(const std::filesystem::path& path);
