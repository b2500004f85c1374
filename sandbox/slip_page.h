#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace sandbox {

// Text made safe for HTML element content and quoted attribute values.
std::string escapeHtml(std::string_view text);

struct SlipContent {
    bool spanish = false;
    std::string quoteId;
    std::string productCode;
    nlohmann::ordered_json productTitle; // a text or texts per language
    std::string insured;
    std::string country;
    std::string issued; // ISO date-time
    std::string underwriterName;
    nlohmann::ordered_json option; // one underwriter's priced option
};

// The underwriter's quote slip (or, for an option awaiting verification, its VRI document).
// An option flagged `slip_broken_image` references an image that does not exist.
std::string renderSlip(const SlipContent& slip);

// A small page for refusals; the web view shows it as it is.
std::string renderSlipError(bool spanish, const std::string& heading, const std::string& detail);

// Where the broken slip image points: a path on this host that nothing answers.
inline constexpr const char* kMissingSlipImage = "/product/slip-assets/underwriter-seal.png";

} // namespace sandbox
