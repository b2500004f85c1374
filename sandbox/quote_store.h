#pragma once

#include "state.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

// Submitted quotes, kept in the state folder (quotes.json) so that they survive a restart.
class QuoteStore {
public:
    // Reads quotes.json when the folder has one; throws std::runtime_error when it is damaged.
    explicit QuoteStore(const StateFolder& state);

    struct Submission {
        std::string product;
        std::optional<std::string> id; // absent for a new quote
        std::string broker;
        std::int64_t companyId = 0;
        nlohmann::ordered_json answers;
        nlohmann::ordered_json completedForms;
        nlohmann::ordered_json stage;
    };
    enum class Outcome { Created, Updated, NotFound };
    struct Result {
        Outcome outcome = Outcome::NotFound;
        std::string id;
    };

    // Creates or replaces a quote. Brokers change only quotes of their own office and product;
    // anything else reads as not found, so ids of other offices are not confirmed.
    Result submit(Submission submission, std::int64_t now);

    // The stored record, or nothing.
    std::optional<nlohmann::ordered_json> find(const std::string& id) const;

private:
    void save(const nlohmann::ordered_json& quotes, std::int64_t next) const;

    const StateFolder& _state;
    mutable std::mutex _mutex;
    nlohmann::ordered_json _quotes = nlohmann::ordered_json::array();
    std::int64_t _next = 1;
};

} // namespace sandbox
