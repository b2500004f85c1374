#pragma once
// The one text form of a JSON value used wherever values are compared or shown: texts as they
// are, booleans "true"/"false", integers in digits, floating-point numbers in the shortest digits
// that read back the same, always with a decimal point from 1e-6 up to below 1e21 ("1.0",
// "1000000.0", "0.000001") and in exponent form outside ("1e+21", "1e-7"), null as "null",
// objects and arrays as compact JSON with numbers in the same form, at any depth.

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace tarnwell::json {

using Json = nlohmann::ordered_json;

QString textForm(const Json& value);

// textForm(a) == textForm(b), without building the texts in the common cases (two texts, two
// integers, two booleans), since rules compare values on every rebuild of a form.
bool sameTextForm(const Json& a, const Json& b);

// The text under key, absent when the key is missing or null; a value of another type is a type
// error naming the key.
std::optional<QString> optionalText(const Json& object, const char* key);

} // namespace tarnwell::json
