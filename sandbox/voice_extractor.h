#pragma once

#include "spoken_text.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sandbox {
class Catalog;
}

// The extractor behind "/voice/extract": from one chunk of recognised speech and the fields on
// the broker's screen, the values the broker stated. Rule-based and deterministic: the same
// chunk and fields always give the same actions, and a field the chunk does not name is never
// set.
namespace sandbox::voice {

struct OfferedField {
    std::string id;
    std::string label;
    std::string type;
    std::vector<std::string> options;                              // option keys, in order
    std::vector<std::pair<std::string, std::string>> optionLabels; // key → label, in order
    std::optional<long long> min;
    std::optional<long long> max;
    std::optional<long long> increment;
};

struct Request {
    std::string transcript;
    std::vector<OfferedField> fields;
    std::vector<std::string> industryOptions;

    // The work of one request stays small whatever a client sends.
    static constexpr std::size_t kMaxTranscriptCharacters = 2000;
    static constexpr std::size_t kMaxFields = 500;
    static constexpr std::size_t kMaxOptionsPerField = 500;
    static constexpr std::size_t kMaxOptions = 20000; // over all fields
    static constexpr std::size_t kMaxIndustryOptions = 100;
    static constexpr std::size_t kMaxTextCharacters = 1000; // an id, label, type, option or industry name

    // The request body as the client sends it, or nothing with the reason in `error`.
    static std::optional<Request> fromJson(const nlohmann::ordered_json& body, std::string& error);
};

struct Action {
    std::string action; // "set" or "search"
    std::string field;
    std::string message;
    nlohmann::ordered_json value;

    nlohmann::ordered_json toJson() const;
};

// What the service knows besides the request: its country and currency lists, and today's date
// for a date spoken without a year.
struct Reference {
    std::vector<std::pair<std::string, std::string>> countries;  // code, English name
    std::vector<std::pair<std::string, std::string>> currencies; // code, English name
    spoken::Day today;
};

// The country and currency names of the catalog; today is left for the caller.
Reference referenceOf(const Catalog& catalog);

std::vector<Action> extract(const Request& request, const Reference& reference);

} // namespace sandbox::voice
