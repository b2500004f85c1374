#pragma once

#include "pricing.h"
#include "state.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

// Quotes of every office, kept in the state folder so that they survive a restart: quotes.json
// holds them all, and every change since is one line of quotes.journal, so a change writes
// only the quote it touched. The journal is folded into quotes.json at start, at a clean stop,
// after each change while the store is small, and whenever it has grown past the store's size. A folder without quotes
// starts from the seed file, priced on the way in.
class QuoteStore {
public:
    // What one office may keep, so that one office cannot fill the disk or slow the others.
    struct Quota {
        std::size_t maxQuotes = 1000;
        std::size_t maxBytes = 32 * 1024 * 1024; // the office's records as stored
    };

    // Reads quotes.json and the journal, or the seed file when the folder has none; throws
    // std::runtime_error naming the file when one is damaged.
    QuoteStore(const StateFolder& state, const std::filesystem::path& seedFile, const Pricer& pricer, std::int64_t now,
               Quota quota);
    ~QuoteStore();
    QuoteStore(const QuoteStore&) = delete;
    QuoteStore& operator=(const QuoteStore&) = delete;

    struct Submission {
        std::string product;
        std::optional<std::string> id; // absent for a new quote
        std::string broker;
        std::int64_t companyId = 0;
        nlohmann::ordered_json answers;
        nlohmann::ordered_json completedForms;
        nlohmann::ordered_json stage;
    };
    // TooManyQuotes and StorageFull: the office's quota would be exceeded; nothing changed.
    enum class Outcome { Created, Updated, NotFound, Locked, TooManyQuotes, StorageFull };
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

    const Quota& quota() const { return _quota; }

private:
    struct Change {
        std::int64_t companyId;
        std::string id, product;
        int status;
    };
    struct Usage {
        std::size_t quotes = 0;
        std::size_t bytes = 0;
    };
    void save(const nlohmann::ordered_json& quotes, std::int64_t next);
    std::optional<std::size_t> locate(const std::string& id) const;
    // Under the lock: writes `quote` to the journal, then adopts it in place of the record at
    // `at`, or as a new one. Disk first, so that memory never holds what a restart would lose.
    // Gives the quota refusal instead, changing nothing, when `checkQuota` and the office is full.
    std::optional<Outcome> store(nlohmann::ordered_json quote, std::optional<std::size_t> at, std::int64_t next,
                                 bool checkQuota);
    // Adopts a record without writing it, keeping the positions and the offices' usage.
    void adopt(nlohmann::ordered_json quote, std::size_t bytes);
    // Releases the lock, then tells the listeners about `change`, when there is one.
    void notify(std::unique_lock<std::mutex>& lock, const std::optional<Change>& change);
    // Rewrites quotes.json from memory and empties the journal.
    void compact();
    void replayJournal();
    static void checkQuotes(const nlohmann::ordered_json& quotes, const std::string& file);
    nlohmann::ordered_json seeded(const std::filesystem::path& seedFile, std::int64_t now, std::int64_t& next) const;

    const StateFolder& _state;
    const Pricer& _pricer;
    const Quota _quota;
    mutable std::mutex _mutex;
    nlohmann::ordered_json _quotes = nlohmann::ordered_json::array();
    std::int64_t _next = 1;
    std::map<std::string, std::size_t> _positions; // id → index in _quotes
    std::vector<std::size_t> _sizes;               // of each record as written
    std::map<std::int64_t, Usage> _usage;          // by office
    std::size_t _storeBytes = 0;                   // of quotes.json as last written
    std::size_t _journalBytes = 0;
    std::vector<StatusListener> _listeners;
    std::function<void(const std::string&, std::int64_t)> _submitHook;
};

// Quote status as stored; records from before pricing existed count as unknown.
int statusOf(const nlohmann::ordered_json& quote);

} // namespace sandbox
