#pragma once
// Values the extractor proposes, turned into what the answers map stores for the field's type:
// "true" for a yes/no question becomes "yes", "2.5m" for a slider a snapped integer, a country's
// name its code, an option's label its key, an address line an address map. Pure functions.

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnwell::llm {
struct LlmFieldSpec;
}

namespace tarnwell::forms {

struct Country;

// The value to store for the field, or null when the proposal is not applied. Country fields
// expect their field to carry the country list as options when it had none of its own; countries
// is the loaded country list, empty when it is not loaded.
nlohmann::ordered_json coerceValueForField(const llm::LlmFieldSpec& field, const nlohmann::ordered_json& value,
                                           const std::vector<Country>& countries);

namespace coercion {

// Lower case, "&" spelled "and", anything but ASCII letters and digits a single space.
QString normalizeToken(const QString& text);

// An integer from a number or a loosely written amount ("1,250,000", "$750k", "2.5m", "1.5",
// "42 employees"); fractions are rounded half away from zero. Nothing when there is no number, or
// when it does not fit 64 bits.
std::optional<std::int64_t> parseIntLoose(const nlohmann::ordered_json& value);

// The upper-case code of the country that text names (a code, a name or a common alias); nothing
// when it names none of countries.
std::optional<QString> coerceCountryToCode(const QString& text, const std::vector<Country>& countries);

} // namespace coercion

} // namespace tarnwell::forms
