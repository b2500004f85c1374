/*
 * Keeps the quotes in memory as JSON records and mirrors each change to disk before memory takes
 * it over. Public methods that change a quote take the lock, edit a copy or a new record, pass it
 * to store(), and then let notify() drop the lock and call the listeners. A submission leaves the
 * quote pending with a revision number, and price() later fills in results only for that same
 * revision. Positions, sizes and office usage run parallel to the record list and have to change
 * together with it. The constructor loads or seeds the records first and then replays the journal
 * over them.
 */
#include "quote_store.h"

#include "json_answer.h"
#include "json_depth.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kFile = "quotes.json";
constexpr const char* kJournal = "quotes.journal";
// Below this a journal is not worth folding in, however small the store.
constexpr std::size_t kCompactAfterBytes = 4 * 1024 * 1024;
// Compared with the sum of the serialized records, not with the length of quotes.json itself.
constexpr std::size_t kRewriteWholeBelowBytes = 1024 * 1024;
// Stored quotes hold request bodies (at most 32 levels) inside a few levels of their own.
constexpr int kMaxStoredNesting = 64;

// Pads to six digits and lets longer numbers grow: 7 gives Q-000007 and 1234567 gives Q-1234567.
std::string formatId(std::int64_t number)
{
    char text[32];
    std::snprintf(text, sizeof text, "Q-%06lld", static_cast<long long>(number));
    return text;
}

// Guards submit() only; proceedToBind() and setStatus() apply their own rules to such quotes.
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

// Runs on stored, seeded and journaled records alike, so later code can read id, product and
// answers without testing them. The status may be absent, which statusOf() reads as Unknown.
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
                       std::int64_t now, Quota quota)
    : _state(state)
    , _pricer(pricer)
    , _quota(quota)
{
    const auto stored = state.readJson(kFile);
    Json quotes;
    if (!stored) {
        // Without a stored file and without a seed file the store starts empty, with numbering
        // from 1.
        if (!seedFile.empty() && std::filesystem::exists(seedFile)) {
            quotes = seeded(seedFile, now, _next);
            // Saving at once fixes the dates worked out from the seed ages; the next start reads
            // them from quotes.json instead of counting back from a new day.
            save(quotes, _next);
        }
    } else {
        const auto file = (state.path() / kFile).string();
        if (!stored->is_object() || !stored->contains("quotes") || !(*stored)["quotes"].is_array())
            throw std::runtime_error(file + ": must be an object with a list \"quotes\"");
        if (!stored->contains("next") || !(*stored)["next"].is_number_integer()
            || (*stored)["next"].get<std::int64_t>() < 1)
            throw std::runtime_error(file + ": \"next\" must be a whole number of 1 or more");
        checkQuotes((*stored)["quotes"], file);
        quotes = std::move((*stored)["quotes"]);
        _next = (*stored)["next"].get<std::int64_t>();
    }
    if (quotes.is_array()) {
        for (auto& quote : quotes) {
            // Serialized just as store() does it, so sizes from both paths can be added and
            // subtracted. The replace handler swaps invalid UTF-8 for a substitute character where
            // dump would otherwise throw.
            const auto bytes = quote.dump(-1, ' ', false, Json::error_handler_t::replace).size();
            adopt(std::move(quote), bytes);
        }
    }
    // The save() of a seeded store ran before any record was adopted and summed an empty list, so
    // the total is taken again here.
    _storeBytes = std::accumulate(_sizes.begin(), _sizes.end(), std::size_t{0});
    replayJournal();
    // Folding also drops a cut-short last line, which the next append would otherwise continue,
    // spoiling that new entry.
    if (_journalBytes > 0) compact();
}

QuoteStore::~QuoteStore()
{
    // A clean stop leaves one file, as earlier versions wrote it.
    std::lock_guard lock(_mutex);
    if (_journalBytes == 0) return;
    // An exception leaving a destructor would end the program, so a failed fold is only logged.
    try {
        compact();
    } catch (const std::exception& e) {
        // The journal still holds every change; the next start folds it in.
        std::fprintf(stderr, "error: %s\n", e.what());
    }
}

void QuoteStore::adopt(Json quote, std::size_t bytes)
{
    auto& usage = _usage[quote.value("companyId", std::int64_t{0})];
    ++usage.quotes;
    usage.bytes += bytes;
    const auto id = quote["id"].get<std::string>();
    // The index is the list's size before the push below, so this has to come first. With a
    // duplicate id, emplace keeps the earlier position, and lookups go on finding the first
    // record.
    _positions.emplace(id, _quotes.size());
    _sizes.push_back(bytes);
    _quotes.push_back(std::move(quote));
}

void QuoteStore::replayJournal()
{
    const auto text = _state.readText(kJournal);
    if (!text) return;
    const auto file = (_state.path() / kJournal).string();
    std::size_t at = 0;
    std::size_t line = 0;
    while (at < text->size()) {
        const auto end = text->find('\n', at);
        // A crash while appending cuts the last line short; its change never counted as made.
        if (end == std::string::npos) break;
        const std::string_view entry(text->data() + at, end - at);
        at = end + 1;
        ++line;
        const auto where = file + " line " + std::to_string(line);
        if (nestedDeeperThan(entry, kMaxStoredNesting))
            throw std::runtime_error(file + " is nested deeper than " + std::to_string(kMaxStoredNesting)
                                     + " levels (line " + std::to_string(line) + ")");
        // With exceptions turned off, broken text comes back as a discarded value, and the error
        // below can name the file and line.
        auto change = Json::parse(entry, nullptr, false);
        if (change.is_discarded() || !change.is_object() || !change.contains("next")
            || !change["next"].is_number_integer() || !change.contains("quote"))
            throw std::runtime_error(where + ": must be an object with a whole number \"next\" and a \"quote\"");
        checkQuotes(Json::array({change["quote"]}), where);
        // The counter only moves forward, so replaying older lines over a newer quotes.json cannot
        // hand out a used number again.
        _next = std::max(_next, change["next"].get<std::int64_t>());
        const auto bytes = change["quote"].dump(-1, ' ', false, Json::error_handler_t::replace).size();
        const auto id = change["quote"]["id"].get<std::string>();
        // A later line replaces the whole record in its place. The old size leaves its office's
        // usage before the new one is added, which also holds when the companyId differs: 500
        // bytes replaced by 700 in one office adds 200. References into a std::map stay valid when
        // the second lookup inserts an office.
        if (const auto position = locate(id)) {
            auto& old = _usage[_quotes[*position].value("companyId", std::int64_t{0})];
            --old.quotes;
            old.bytes -= _sizes[*position];
            auto& usage = _usage[change["quote"].value("companyId", std::int64_t{0})];
            ++usage.quotes;
            usage.bytes += bytes;
            _sizes[*position] = bytes;
            _quotes[*position] = std::move(change["quote"]);
        } else {
            adopt(std::move(change["quote"]), bytes);
        }
        _journalBytes += entry.size() + 1;
    }
    // Also a journal holding only a cut-short line is folded away.
    if (_journalBytes == 0 && !text->empty()) _journalBytes = text->size();
}

void QuoteStore::compact()
{
    // The new file has to be written before the journal goes. If the program stops between the two
    // steps, the next start replays the same changes over records that already hold them and ends
    // in the same state.
    save(_quotes, _next);
    _state.remove(kJournal);
    _journalBytes = 0;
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
        // An ageDays of 2 and an ageSeconds of 30 put the creation 172,830 seconds before now.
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
        // A seed quote with a status gets results priced for that status; one without stays
        // unpriced. Neither is marked pending, so pendingPricing() does not pick them up.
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

// Call with the lock held. Records are replaced in place or added at the end and never removed, so
// an index stays right once given.
std::optional<std::size_t> QuoteStore::locate(const std::string& id) const
{
    const auto it = _positions.find(id);
    if (it == _positions.end()) return std::nullopt;
    return it->second;
}

std::optional<QuoteStore::Outcome> QuoteStore::store(Json quote, std::optional<std::size_t> at, std::int64_t next,
                                                     bool checkQuota)
{
    const std::string text = quote.dump(-1, ' ', false, Json::error_handler_t::replace);
    const auto companyId = quote.value("companyId", std::int64_t{0});
    const Usage usage = _usage[companyId];
    // The old record's size is already part of the office's usage, so a replacement is charged
    // only for the difference. With 900 bytes in use, replacing 200 by 300 is checked as 1000.
    const std::size_t before = at ? _sizes[*at] : 0;
    if (checkQuota) {
        if (!at && usage.quotes + 1 > _quota.maxQuotes) return Outcome::TooManyQuotes;
        // An update that does not grow its record passes even when the office is over the limit,
        // which can happen because prices are stored without this check.
        if (usage.bytes - before + text.size() > _quota.maxBytes && text.size() > before) return Outcome::StorageFull;
    }
    // The record is already serialized, so the line is put together around that text. Dumping
    // without indentation escapes line breaks inside strings, which keeps one change on one line
    // as replayJournal() expects.
    const std::string line = R"({"next":)" + std::to_string(next) + R"(,"quote":)" + text + "}\n";
    // If this throws, the record list, the sizes and the counter are still as they were, and the
    // caller tells no listener.
    _state.appendText(kJournal, line);
    _journalBytes += line.size();
    _next = next;
    if (at) {
        auto& office = _usage[companyId];
        office.bytes = office.bytes - before + text.size();
        _sizes[*at] = text.size();
        _quotes[*at] = std::move(quote);
    } else {
        adopt(std::move(quote), text.size());
    }
    // A small store is rewritten at once, so that quotes.json alone stays current for whoever
    // reads it; a large one only once the journal has grown as large, as that costs a write of
    // the whole store.
    const auto total = std::accumulate(_sizes.begin(), _sizes.end(), std::size_t{0});
    // A store of 10 MiB is folded once its journal passes 10 MiB, while one of 2 MiB waits until
    // the journal passes 4 MiB.
    if (total <= kRewriteWholeBelowBytes || _journalBytes > std::max(kCompactAfterBytes, _storeBytes)) {
        try {
            compact();
        } catch (const std::exception& e) {
            // The change is already in the journal, so a failed fold does not fail the request.
            // The journal's size stays counted, and a later change or the next start tries again.
            std::fprintf(stderr, "error: %s\n", e.what());
        }
    }
    return std::nullopt;
}

void QuoteStore::notify(std::unique_lock<std::mutex>& lock, const std::optional<Change>& change)
{
    // The mutex is not recursive, so a listener that calls back into the store would deadlock if
    // the lock were still held.
    lock.unlock();
    if (!change) return;
    for (const auto& listener : _listeners)
        listener(change->companyId, change->id, change->product, change->status);
}

QuoteStore::Result QuoteStore::submit(Submission submission, std::int64_t now)
{
    std::unique_lock lock(_mutex);
    // Numbers are drawn from a copy that store() makes current only on success, so a refused
    // submission uses none up.
    auto next = _next;
    const auto stamp = answer::isoUtc(now);
    Result result;
    std::optional<Change> change;
    std::optional<std::size_t> at;
    Json quote;

    if (submission.id) {
        at = locate(*submission.id);
        // The untouched result reads as NotFound, and a quote of another office or product gets
        // the same answer below.
        if (!at) return result;
        const Json& found = _quotes[*at];
        if (found["product"] != submission.product || found.value("companyId", std::int64_t{0}) != submission.companyId)
            return result;
        const int before = statusOf(found);
        if (locked(before)) return {Outcome::Locked, *submission.id, 0};
        // Everything but what is about to be replaced, which may be large.
        quote = Json::object();
        // The large fields get a null placeholder, which saves copying them and keeps each key in
        // its original place, as ordered_json remembers insertion order.
        for (const auto& item : found.items())
            quote[item.key()] = item.key() == "answers" || item.key() == "quoteresults" ? Json() : item.value();
        quote["updatedBy"] = submission.broker;
        quote["updatedAt"] = stamp;
        quote["completedForms"] = std::move(submission.completedForms);
        quote["sandboxStage"] = std::move(submission.stage);
        quote["answers"] = std::move(submission.answers);
        // New answers void the old prices.
        quote["status"] = status::Unknown;
        // The revision ties a pricing run to the answers it was started for. A record without one
        // counts as 0 and becomes 1.
        quote["revision"] = found.value("revision", std::int64_t{0}) + 1;
        quote["pricingPending"] = true;
        quote["quoteresults"] = nullptr;
        result = {Outcome::Updated, *submission.id, quote["revision"].get<std::int64_t>()};
        // A quote that was still Unknown keeps its status, so listeners hear nothing; a quoted one
        // is announced as Unknown again.
        if (before != status::Unknown)
            change = Change{submission.companyId, *submission.id, submission.product, status::Unknown};
    } else {
        // Skip numbers that a hand-edited file already uses.
        std::string id;
        // With the counter at 8 and Q-000008 taken, the quote becomes Q-000009 and the counter
        // moves to 10.
        do {
            id = formatId(next++);
        } while (locate(id));
        quote = {{"id", id},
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
                 {"quoteresults", nullptr}};
        result = {Outcome::Created, id, 1};
    }
    if (const auto refused = store(std::move(quote), at, next, true)) return {*refused, result.id, 0};
    notify(lock, change);
    // Runs after the lock is released and the listeners are told, so the hook may call price()
    // directly.
    if (_submitHook) _submitHook(result.id, result.revision);
    return result;
}

std::optional<Json> QuoteStore::find(const std::string& id) const
{
    std::lock_guard lock(_mutex);
    const auto at = locate(id);
    if (!at) return std::nullopt;
    // Returns a copy, since the stored record may be replaced as soon as the lock is gone.
    return _quotes[*at];
}

std::optional<Json> QuoteStore::findFor(const std::string& id, const std::string& product, std::int64_t companyId) const
{
    // find() takes the lock itself, so it must not be held here; the checks then work on the
    // private copy.
    auto quote = find(id);
    if (!quote || (*quote)["product"] != product || quote->value("companyId", std::int64_t{0}) != companyId)
        return std::nullopt;
    return quote;
}

// Walks all records in stored order and copies the matches under the lock, so the cost grows with
// the whole store and not just with the office.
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
    const auto at = locate(id);
    if (!at) return;
    Json quote = _quotes[*at];
    // If revision 3 is waiting and the broker submits revision 4, the run for 3 stops here and the
    // run for 4 does the work. Repeating a finished run also stops here, because the pending flag
    // is cleared.
    if (quote.value("revision", std::int64_t{0}) != revision || !quote.value("pricingPending", false)) return;
    // Pricing runs under the lock, so the answers cannot change meanwhile, but other calls on the
    // store wait for it.
    auto priced = _pricer.price(quote["product"], quote["answers"]);
    priced.results["id"] = id;
    quote["quoteresults"] = std::move(priced.results);
    quote["status"] = priced.status;
    quote["pricingPending"] = false;
    // Taken before the record is moved into store(), which leaves nothing to read from afterwards.
    const Change change{quote.value("companyId", std::int64_t{0}), id, quote["product"], priced.status};
    // The office's own submission was already counted; its prices are ours to keep.
    store(std::move(quote), at, _next, false);
    notify(lock, change);
}

// The constructor does not call the submit hook, so after a restart the caller has to pass these
// pairs to price() itself.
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
    const auto at = locate(id);
    if (!at || _quotes[*at].value("companyId", std::int64_t{0}) != companyId) return Bind::NotFound;
    // Only a quote in ForStamping can be bound, so a second call for the same quote gives
    // NotBindable.
    if (statusOf(_quotes[*at]) != status::ForStamping) return Bind::NotBindable;
    Json quote = _quotes[*at];
    quote["status"] = status::Bound;
    quote["updatedAt"] = answer::isoUtc(now);
    // The results carry their own copy of the status, which has to follow the record's. Unpriced
    // quotes hold null there and are left alone.
    if (quote["quoteresults"].is_object()) quote["quoteresults"]["status"] = status::Bound;
    const Change change{companyId, id, quote["product"], status::Bound};
    store(std::move(quote), at, _next, false);
    notify(lock, change);
    return Bind::Done;
}

// Any number is accepted from any status, and listeners are told even when it is the same as
// before. The pending flag and revision stay as they are, so a quote still waiting for pricing has
// this status overwritten by price().
bool QuoteStore::setStatus(const std::string& id, int status, std::int64_t now)
{
    std::unique_lock lock(_mutex);
    const auto at = locate(id);
    if (!at) return false;
    Json quote = _quotes[*at];
    quote["status"] = status;
    quote["updatedAt"] = answer::isoUtc(now);
    if (quote["quoteresults"].is_object()) quote["quoteresults"]["status"] = status;
    const Change change{quote.value("companyId", std::int64_t{0}), id, quote["product"], status};
    store(std::move(quote), at, _next, false);
    notify(lock, change);
    return true;
}

// notify() walks the list after releasing the lock, so listeners belong here before other threads
// start changing quotes.
void QuoteStore::addStatusListener(StatusListener listener)
{
    std::lock_guard lock(_mutex);
    _listeners.push_back(std::move(listener));
}

void QuoteStore::setSubmitHook(std::function<void(const std::string&, std::int64_t)> hook)
{
    std::lock_guard lock(_mutex);
    // There is one hook, and setting another replaces it, whereas listeners add up.
    _submitHook = std::move(hook);
}

void QuoteStore::save(const Json& quotes, std::int64_t next)
{
    _state.writeJson(kFile, {{"next", next}, {"quotes", quotes}});
    // Updated only after the write succeeds, so the folding limit keeps describing the file that
    // is really there.
    _storeBytes = std::accumulate(_sizes.begin(), _sizes.end(), std::size_t{0});
}

} // namespace sandbox
