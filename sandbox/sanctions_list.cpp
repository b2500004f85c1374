/*
 * Loads a sanctions list from JSON and finds the parties whose names resemble a query. load checks
 * each entry strictly and stops at the first problem, then stores each party with the record to
 * answer and its names already split into comparable words. search splits the query the same way,
 * scores it against those names and keeps the best score per party. The hits point into the list,
 * so it must outlive them and stay unchanged while they are in use.
 */
#include "sanctions_list.h"

#include "text_match.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

// Legal forms and fillers say nothing about who a party is.
const std::set<std::string> kIgnoredWords = {
    "the",     "and", "ab",  "ag", "bv",  "co", "company", "corp", "corporation", "gmbh", "inc", "incorporated", "kg",
    "limited", "llc", "llp", "lp", "ltd", "nv", "oy",      "plc",  "sa",          "sarl", "sl",  "spa",          "srl",
};

// Gives 1 for equal words, 0.9 for an unfinished one, and otherwise the share of the longer word
// left after the edits, cut to 0 below 0.75. One edit in a four-letter word gives 0.75 and still
// counts; in a three-letter word it gives 0.67 and becomes 0. Two empty words are equal, so the
// division never meets a zero length.
double wordSimilarity(const std::string& a, const std::string& b)
{
    if (a == b) return 1;
    const auto& shorter = a.size() <= b.size() ? a : b;
    const auto& longer = a.size() <= b.size() ? b : a;
    // Names are screened while they are typed, so a word may still be unfinished.
    if (shorter.size() >= 4 && longer.starts_with(shorter)) return 0.9;
    const double similarity = 1.0 - static_cast<double>(text::editDistance(a, b)) / static_cast<double>(longer.size());
    return similarity >= 0.75 ? similarity : 0;
}

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& where, const std::string& problem)
{
    throw std::runtime_error(file.string() + ": " + where + " " + problem);
}

const Json* member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An absent optional field comes back as an empty string. That cannot be mistaken for a listed
// value, because a field that is present but empty is refused.
std::string textField(const std::filesystem::path& file, const Json& object, const char* key, const std::string& at,
                      bool required)
{
    const Json* value = member(object, key);
    if (!value) {
        if (required) fail(file, at + "." + key, "is required");
        return {};
    }
    if (!value->is_string() || value->get_ref<const std::string&>().empty())
        fail(file, at + "." + key, "must be a non-empty text");
    return value->get<std::string>();
}

// An absent list becomes an empty one, so the record has the member either way. Each element is
// checked to be a string here, which load relies on when it reads the aliases.
Json texts(const std::filesystem::path& file, const Json& object, const char* key, const std::string& at)
{
    const Json* value = member(object, key);
    if (!value) return Json::array();
    if (!value->is_array()) fail(file, at + "." + key, "must be a list of texts");
    for (std::size_t i = 0; i < value->size(); ++i) {
        if (!(*value)[i].is_string() || (*value)[i].get_ref<const std::string&>().empty())
            fail(file, at + "." + key + "[" + std::to_string(i) + "]", "must be a non-empty text");
    }
    return *value;
}

// Addresses are kept as listed, gaps included: a list may hold null where an address is
// unknown, and an address may lack any of its parts.
Json addresses(const std::filesystem::path& file, const Json& list, const std::string& at)
{
    if (!list.is_array()) fail(file, at, "must be a list");
    Json result = Json::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto place = at + "[" + std::to_string(i) + "]";
        if (list[i].is_null()) {
            result.push_back(nullptr);
            continue;
        }
        if (!list[i].is_object()) fail(file, place, "must be an object or null");
        Json address = Json::object();
        for (const auto& item : list[i].items()) {
            static const std::vector<std::pair<std::string, std::string>> parts = {
                {"address", "Address"}, {"city", "City"}, {"country", "Country"}};
            const auto part =
                std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.first == item.key(); });
            if (part == parts.end()) fail(file, place + "." + item.key(), "is not address, city or country");
            // The key is known to be present, so `required` changes nothing here; the call refuses
            // a part that is empty or not a text.
            address[part->second] = textField(file, list[i], item.key().c_str(), place, true);
        }
        result.push_back(std::move(address));
    }
    return result;
}

} // namespace

std::vector<std::string> comparableWords(std::string_view name)
{
    const auto all = text::words(name);
    std::vector<std::string> kept;
    std::copy_if(all.begin(), all.end(), std::back_inserter(kept),
                 [](const std::string& w) { return !kIgnoredWords.contains(w); });
    // A name made only of ignored words, such as "The Company", keeps them all; otherwise it would
    // have no words and could never match.
    return kept.empty() ? all : kept;
}

// Each pair counts for both of its words, hence the doubling. "acme ship" against "acme shipping"
// pairs at 1 and 0.9, giving 2 * 1.9 / 4 = 0.95. "acme shipping" against "acme shipping lines"
// gives 2 * 2 / 5 = 0.8, because the unpaired word still counts in the divisor.
double nameSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a.empty() || b.empty()) return 0;
    std::vector<std::tuple<double, std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            if (const double s = wordSimilarity(a[i], b[j]); s > 0) pairs.emplace_back(s, i, j);
        }
    }
    // Closest pairs first, each word in one pair at most.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& x, const auto& y) { return std::get<0>(x) > std::get<0>(y); });
    std::vector<bool> usedA(a.size()), usedB(b.size());
    double paired = 0;
    for (const auto& [s, i, j] : pairs) {
        // The pairs are sorted, so a word already used has gone to a pair at least as close. The
        // choice is greedy and is not revised later.
        if (usedA[i] || usedB[j]) continue;
        usedA[i] = usedB[j] = true;
        paired += s;
    }
    return 2 * paired / static_cast<double>(a.size() + b.size());
}

SanctionsList SanctionsList::load(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream content;
    content << in.rdbuf();
    // With exceptions turned off, a syntax error yields a discarded value, which lets the error
    // below name the file.
    const Json list = Json::parse(content.str(), nullptr, false);
    if (list.is_discarded()) throw std::runtime_error(file.string() + " is not valid JSON");
    if (!list.is_array()) fail(file, "top level", "must be a list");

    SanctionsList result;
    std::set<std::string> ids;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto at = "[" + std::to_string(i) + "]";
        const Json& entry = list[i];
        if (!entry.is_object()) fail(file, at, "must be an object");
        static const std::set<std::string> known = {"id",        "type",     "name",     "aliases",
                                                    "countries", "programs", "listedOn", "addresses"};
        for (const auto& item : entry.items()) {
            // Refusing unknown fields turns a misspelt optional field into an error instead of a
            // silently missing value.
            if (!known.contains(item.key())) fail(file, at + "." + item.key(), "is not a known field");
        }
        const auto id = textField(file, entry, "id", at, true);
        if (!ids.insert(id).second) fail(file, at + ".id", "repeats \"" + id + "\"");
        const auto type = textField(file, entry, "type", at, true);
        if (type != "entity" && type != "individual") fail(file, at + ".type", "must be entity or individual");
        const auto name = textField(file, entry, "name", at, true);

        SanctionedParty party;
        party.record = {{"Id", id},
                        {"Name", name},
                        {"Type", type == "entity" ? "Entity" : "Individual"},
                        {"Aliases", texts(file, entry, "aliases", at)},
                        {"Countries", texts(file, entry, "countries", at)},
                        {"Programs", texts(file, entry, "programs", at)}};
        if (const auto listed = textField(file, entry, "listedOn", at, false); !listed.empty())
            party.record["ListedOn"] = listed;
        if (const Json* places = member(entry, "addresses"))
            party.record["Addresses"] = addresses(file, *places, at + ".addresses");
        // The words are prepared once here, so a search splits only its query. The main name goes
        // in first and therefore wins when an alias scores the same.
        party.names.push_back({name, comparableWords(name)});
        for (const auto& alias : party.record["Aliases"])
            party.names.push_back({alias.get<std::string>(), comparableWords(alias.get_ref<const std::string&>())});
        result._parties.push_back(std::move(party));
    }
    return result;
}

std::vector<SanctionsHit> SanctionsList::search(std::string_view query, std::size_t limit) const
{
    std::vector<SanctionsHit> hits;
    const auto wanted = comparableWords(query);
    if (wanted.empty()) return hits;
    for (const auto& party : _parties) {
        SanctionsHit best{&party, 0, {}};
        for (const auto& name : party.names) {
            // The comparison is strict, so among equal scores the earliest name is the one
            // reported.
            if (const double s = nameSimilarity(wanted, name.words); s > best.score) {
                best.score = s;
                best.matchedName = name.text;
            }
        }
        if (best.score >= kThreshold) {
            // Rounded only after the threshold test: 0.7996 is not reported, although it would
            // round to 0.8. Hits that round to the same score keep the order of the list in the
            // stable sort below.
            best.score = std::round(best.score * 1000) / 1000;
            hits.push_back(std::move(best));
        }
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const SanctionsHit& a, const SanctionsHit& b) { return a.score > b.score; });
    if (hits.size() > limit) hits.resize(limit);
    return hits;
}

} // namespace sandbox
