#pragma once
// Decoding JSON text that comes from outside (service answers, answers stored as text). Nesting
// is capped: deep values are later copied, compared and printed by code that recurses once per
// level, and a few hundred kilobytes of brackets would overflow the stack.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnwell::json {

using Json = nlohmann::ordered_json;

// Objects and arrays nested within one another, counted from the outermost: [[1]] has 2 levels.
inline constexpr std::size_t maxDepth = 64;

class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "nested deeper than 64 levels": the one wording of the cap, for decoding and for records.
std::string tooDeepText();

// The value the text holds. Throws DecodeError when the text is not JSON (the message gives the
// byte offset, never the text, which may carry secrets) or nests deeper than maxDepth.
Json decode(std::string_view text);

// As decode, without throwing: nullopt on failure, with the reason in *error when given.
std::optional<Json> tryDecode(std::string_view text, std::string* error = nullptr);

// Whether objects and arrays nest more than levels deep in value; without recursion, so it is safe
// on values built in code at any depth.
bool deeperThan(const Json& value, std::size_t levels);

} // namespace tarnwell::json
