#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Thin wrappers over OpenSSL so the rest of the sandbox deals in std::string.
namespace sandbox::crypto {

// Cryptographically random bytes; throws std::runtime_error if the RNG fails.
std::string randomBytes(std::size_t count);

std::string toHex(std::string_view bytes);
std::optional<std::string> fromHex(std::string_view hex);

std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

std::string sha256(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
std::string pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations, std::size_t length);

// Compares in time that depends only on the lengths, so secrets cannot be guessed byte by byte.
bool constantTimeEquals(std::string_view a, std::string_view b);

} // namespace sandbox::crypto
