#include "quote_store.h"

#include "json_answer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kFile = "quotes.json";

std::string formatId(std::int64_t number)
{
    char text[32];
    std::snprintf(text, sizeof text, "Q-%06lld", static_cast<long long>(number));
    return text;
}

bool locked(int status)
{
    return status == status::ForStamping || status == status::Bound;
}

} // namespace

int statusOf(const Json& quote)
{
    const auto it = quote.find("status");
    return it != quote.end() && it->is_number_integer() ? it->get<int>() : status::Unknown;
}

void QuoteStore::checkQuotes(const Json& quotes, const std::string& file)
{
    for (const auto& quote : quotes) {
        if (!quote.is_object() || !quote.contains("id") || !quote["id"].is_string() || !quote.contains("product")
            || !quote["product"].is_string() || !quote.contains("answers") || !quote["answers"].is_object())
            throw std::runtime_error(file
                                     + ": every quote needs a text \"id\", a text \"product\" and an object "
                                       "\"answers\"");
        if (quote.contains("status") && !quote["status"].is_number_integer())
            throw std::runtime_error(file + ": \"status\" of " + quote["id"].get<std::string>()
                                     + " must be a whole number");
    }
}

QuoteStore::QuoteStore(const StateFolder& state, const std::filesystem::path& seedFile, const Pricer& pricer,
                       std::int64_t now)
    : _state(state)
    , _pricer(pricer)
{
    const auto stored = state.readJson(kFile);
    if (!stored) {
        if (seedFile.empty() || !std::filesystem::exists(seedFile)) return;
        auto quotes = seeded(seedFile, now, _next);
        save(quotes, _next);
        _quotes = std::move(quotes);
        return;
    }
    const auto file = (state.path() / kFile).string();
    if (!stored->is_object() || !stored->contains("quotes") || !(*stored)["quotes"].is_array())
        throw std::runtime_error(file + ": must be an object with a list \"quotes\"");
    if (!stored->contains("next") || !(*stored)["next"].is_number_integer()
        || (*stored)["next"].get<std::int64_t>() < 1)
        throw std::runtime_error(file + ": \"next\" must be a whole number of 1 or more");
    checkQuotes((*stored)["quotes"], file);
    _quotes = (*stored)["quotes"];
    _next = (*stored)["next"].get<std::int64_t>();
}

// Seed quotes give their age in days rather than a date, so the demo office always looks current.
Json QuoteStore::seeded(const std::filesystem::path& seedFile, std::int64_t now, std::int64_t& next) const
{
    std::ifstream in(seedFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const auto seed = Json::parse(text.str(), nullptr, false);
    const auto file = seedFile.string();
    if (seed.is_discarded() || !seed.is_object() || !seed.contains("quotes") || !seed["quotes"].is_array()
        || !seed.contains("next") || !seed["next"].is_number_integer())
        throw std::runtime_error(file + ": must be an object with a list \"quotes\" and a whole number \"next\"");
    checkQuotes(seed["quotes"], file);
    next = seed["next"].get<std::int64_t>();
    Json quotes = Json::array();
    for (const auto& entry : seed["quotes"]) {
        const int status = statusOf(entry);
        const auto created = now - entry.value("ageDays", std::int64_t{0}) * 86400 - entry.value("ageSeconds", 0);
        Json quote = {{"id", entry["id"]},
                      {"product", entry["product"]},
                      {"broker", entry.value("broker", "")},
                      {"companyId", entry.value("companyId", std::int64_t{0})},
                      {"createdAt", answer::isoUtc(created)},
                      {"updatedBy", entry.value("broker", "")},
                      {"updatedAt", answer::isoUtc(created)},
                      {"completedForms", Json::array()},
                      {"sandboxStage", 0},
                      {"answers", entry["answers"]},
                      {"status", status},
                      {"revision", 1},
                      {"pricingPending", false},
                      {"quoteresults", nullptr}};
        if (status != status::Unknown) {
            auto priced = _pricer.price(entry["product"], entry["answers"], status);
            priced.results["id"] = entry["id"];
            priced.results["status"] = status;
            if (entry.value("brokenSlipImage", false)) priced.results["quotes"][0]["slip_broken_image"] = true;
            quote["quoteresults"] = std::move(priced.results);
        }
        quotes.push_back(std::move(quote));
    }
    return quotes;
}

Json* QuoteStore::locate(Json& quotes, const std::string& id) const
{
    for (auto& quote : quotes) {
        if (quote["id"] == id) return &quote;
    }
    return nullptr;
}

void QuoteStore::commit(std::unique_lock<std::mutex>& lock, Json quotes, std::int64_t next,
                        std::optional<Change> change)
{
    // Disk first: when the write fails, memory still matches the file.
    save(quotes, next);
    _quotes = std::move(quotes);
    _next = next;
    lock.unlock();
    if (!change) return;
    for (const auto& listener : _listeners)
        listener(change->companyId, change->id, change->product, change->status);
}

QuoteStore::Result QuoteStore::submit(Submission submission, std::int64_t now)
{
    std::unique_lock lock(_mutex);
    auto quotes = _quotes;
    auto next = _next;
    const auto stamp = answer::isoUtc(now);
    Result result;
    std::optional<Change> change;

    if (submission.id) {
        Json* found = locate(quotes, *submission.id);
        if (!found || (*found)["product"] != submission.product
            || found->value("companyId", std::int64_t{0}) != submission.companyId)
            return result;
        const int before = statusOf(*found);
        if (locked(before)) return {Outcome::Locked, *submission.id, 0};
        (*found)["updatedBy"] = submission.broker;
        (*found)["updatedAt"] = stamp;
        (*found)["completedForms"] = std::move(submission.completedForms);
        (*found)["sandboxStage"] = std::move(submission.stage);
        (*found)["answers"] = std::move(submission.answers);
        // New answers void the old prices.
        (*found)["status"] = status::Unknown;
        (*found)["revision"] = found->value("revision", std::int64_t{0}) + 1;
        (*found)["pricingPending"] = true;
        (*found)["quoteresults"] = nullptr;
        result = {Outcome::Updated, *submission.id, (*found)["revision"].get<std::int64_t>()};
        if (before != status::Unknown)
            change = Change{submission.companyId, *submission.id, submission.product, status::Unknown};
    } else {
        // Skip numbers that a hand-edited file already uses.
        std::string id;
        do {
            id = formatId(next++);
        } while (locate(quotes, id));
        quotes.push_back({{"id", id},
                          {"product", submission.product},
                          {"broker", submission.broker},
                          {"companyId", submission.companyId},
                          {"createdAt", stamp},
                          {"updatedBy", submission.broker},
                          {"updatedAt", stamp},
                          {"completedForms", std::move(submission.completedForms)},
                          {"sandboxStage", std::move(submission.stage)},
                          {"answers", std::move(submission.answers)},
                          {"status", status::Unknown},
                          {"revision", 1},
                          {"pricingPending", true},
                          {"quoteresults", nullptr}});
        result = {Outcome::Created, id, 1};
    }
    commit(lock, std::move(quotes), next, change);
    if (_submitHook) _submitHook(result.id, result.revision);
    return result;
}

std::optional<Json> QuoteStore::find(const std::string& id) const
{
    std::lock_guard lock(_mutex);
    for (const auto& quote : _quotes) {
        if (quote["id"] == id) return quote;
    }
    return std::nullopt;
}

std::optional<Json> QuoteStore::findFor(const std::string& id, const std::string& product, std::int64_t companyId) const
{
    auto quote = find(id);
    if (!quote || (*quote)["product"] != product || quote->value("companyId", std::int64_t{0}) != companyId)
        return std::nullopt;
    return quote;
}

std::vector<Json> QuoteStore::list(const std::string& product, std::int64_t companyId) const
{
    std::lock_guard lock(_mutex);
    std::vector<Json> found;
    for (const auto& quote : _quotes) {
        if (quote["product"] == product && quote.value("companyId", std::int64_t{0}) == companyId)
            found.push_back(quote);
    }
    return found;
}

void QuoteStore::price(const std::string& id, std::int64_t revision)
{
    std::unique_lock lock(_mutex);
    auto quotes = _quotes;
    Json* quote = locate(quotes, id);
    if (!quote || quote->value("revision", std::int64_t{0}) != revision || !quote->value("pricingPending", false))
        return;
    auto priced = _pricer.price((*quote)["product"], (*quote)["answers"]);
    priced.results["id"] = id;
    (*quote)["quoteresults"] = std::move(priced.results);
    (*quote)["status"] = priced.status;
    (*quote)["pricingPending"] = false;
    const Change change{quote->value("companyId", std::int64_t{0}), id, (*quote)["product"], priced.status};
    commit(lock, std::move(quotes), _next, change);
}

std::vector<std::pair<std::string, std::int64_t>> QuoteStore::pendingPricing() const
{
    std::lock_guard lock(_mutex);
    std::vector<std::pair<std::string, std::int64_t>> pending;
    for (const auto& quote : _quotes) {
        if (quote.value("pricingPending", false))
            pending.emplace_back(quote["id"], quote.value("revision", std::int64_t{0}));
    }
    return pending;
}

QuoteStore::Bind QuoteStore::proceedToBind(const std::string& id, std::int64_t companyId, std::int64_t now)
{
    std::unique_lock lock(_mutex);
    auto quotes = _quotes;
    Json* quote = locate(quotes, id);
    if (!quote || quote->value("companyId", std::int64_t{0}) != companyId) return Bind::NotFound;
    if (statusOf(*quote) != status::ForStamping) return Bind::NotBindable;
    (*quote)["status"] = status::Bound;
    (*quote)["updatedAt"] = answer::isoUtc(now);
    if ((*quote)["quoteresults"].is_object()) (*quote)["quoteresults"]["status"] = status::Bound;
    const Change change{companyId, id, (*quote)["product"], status::Bound};
    commit(lock, std::move(quotes), _next, change);
    return Bind::Done;
}

bool QuoteStore::setStatus(const std::string& id, int status, std::int64_t now)
{
    std::unique_lock lock(_mutex);
    auto quotes = _quotes;
    Json* quote = locate(quotes, id);
    if (!quote) return false;
    (*quote)["status"] = status;
    (*quote)["updatedAt"] = answer::isoUtc(now);
    if ((*quote)["quoteresults"].is_object()) (*quote)["quoteresults"]["status"] = status;
    const Change change{quote->value("companyId", std::int64_t{0}), id, (*quote)["product"], status};
    commit(lock, std::move(quotes), _next, change);
    return true;
}

void QuoteStore::addStatusListener(StatusListener listener)
{
    std::lock_guard lock(_mutex);
    _listeners.push_back(std::move(listener));
}

void QuoteStore::setSubmitHook(std::function<void(const std::string&, std::int64_t)> hook)
{
    std::lock_guard lock(_mutex);
    _submitHook = std::move(hook);
}

void QuoteStore::save(const Json& quotes, std::int64_t next) const
{
    _state.writeJson(kFile, {{"next", next}, {"quotes", quotes}});
}

} // namespace sandbox
