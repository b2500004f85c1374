#pragma once

#include "pricing.h"
#include "state.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

// Quotes of every office, kept in the state folder (quotes.json) so that they survive a restart.
// A folder without quotes starts from the seed file, priced on the way in.
class QuoteStore {
public:
    // Reads quotes.json, or the seed file when the folder has none; throws std::runtime_error
    // naming the file when either is damaged.
    QuoteStore(const StateFolder& state, const std::filesystem::path& seedFile, const Pricer& pricer, std::int64_t now);

    struct Submission {
        std::string product;
        std::optional<std::string> id; // absent for a new quote
        std::string broker;
        std::int64_t companyId = 0;
        nlohmann::ordered_json answers;
        nlohmann::ordered_json completedForms;
        nlohmann::ordered_json stage;
    };
    enum class Outcome { Created, Updated, NotFound, Locked };
    struct Result {
        Outcome outcome = Outcome::NotFound;
        std::string id;
        std::int64_t revision = 0;
    };

    // Creates or replaces a quote and leaves it waiting for pricing. Brokers change only quotes
    // of their own office and product; anything else reads as not found, so ids of other offices
    // are not confirmed. Quotes sent for stamping or bound can no longer change.
    Result submit(Submission submission, std::int64_t now);

    // The stored record, or nothing.
    std::optional<nlohmann::ordered_json> find(const std::string& id) const;
    // The office's quote of that product, or nothing (also for another office's quote).
    std::optional<nlohmann::ordered_json> findFor(const std::string& id, const std::string& product,
                                                  std::int64_t companyId) const;
    std::vector<nlohmann::ordered_json> list(const std::string& product, std::int64_t companyId) const;

    // Prices the quote unless it changed again since `revision` was handed out.
    void price(const std::string& id, std::int64_t revision);
    // Quotes still waiting for pricing (after a restart), as id and revision.
    std::vector<std::pair<std::string, std::int64_t>> pendingPricing() const;

    enum class Bind { Done, NotFound, NotBindable };
    Bind proceedToBind(const std::string& id, std::int64_t companyId, std::int64_t now);
    // For tests that need a quote in a given status; false when the id is unknown.
    bool setStatus(const std::string& id, int status, std::int64_t now);

    // Called after every change of a quote's status, outside the store's lock.
    using StatusListener =
        std::function<void(std::int64_t companyId, const std::string& id, const std::string& product, int status)>;
    void addStatusListener(StatusListener listener);
    // Called after every submission, outside the lock, so pricing can be scheduled.
    void setSubmitHook(std::function<void(const std::string& id, std::int64_t revision)> hook);

private:
    struct Change {
        std::int64_t companyId;
        std::string id, product;
        int status;
    };
    void save(const nlohmann::ordered_json& quotes, std::int64_t next) const;
    nlohmann::ordered_json* locate(nlohmann::ordered_json& quotes, const std::string& id) const;
    // Writes `quotes` and adopts them; then tells the listeners about `change`, when there is one.
    void commit(std::unique_lock<std::mutex>& lock, nlohmann::ordered_json quotes, std::int64_t next,
                std::optional<Change> change);
    static void checkQuotes(const nlohmann::ordered_json& quotes, const std::string& file);
    nlohmann::ordered_json seeded(const std::filesystem::path& seedFile, std::int64_t now, std::int64_t& next) const;

    const StateFolder& _state;
    const Pricer& _pricer;
    mutable std::mutex _mutex;
    nlohmann::ordered_json _quotes = nlohmann::ordered_json::array();
    std::int64_t _next = 1;
    std::vector<StatusListener> _listeners;
    std::function<void(const std::string&, std::int64_t)> _submitHook;
};

// Quote status as stored; records from before pricing existed count as unknown.
int statusOf(const nlohmann::ordered_json& quote);

} // namespace sandbox
