/*
 * Holds the word tables for understanding spoken answers and the lookups over them. joinPhrases
 * comes first in the chain: it folds phrases into single tokens such as "irplan" or "basedin", and
 * the synonym, weak-word and cue tables contain some of those tokens, so they match only text that
 * has been joined. isWeak and meaningOf expect stems, while isGlue, isBoundary and isStreetWord
 * compare whole words as written. The place and currency lookups share phraseAt and return a code
 * with the index after the last word used. Tables that need splitting or stemming are mostly
 * prepared once, on first use, and do not change afterwards.
 */
#include "voice_vocabulary.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

namespace sandbox::voice::vocabulary {

namespace {

// `joined` is a token other tables may refer to: "basedin" is also a synonym and a cue, "msp" a
// synonym. Renaming one here means renaming it there.
struct Phrase {
    std::string_view words;
    std::string_view joined;
};

// Longer phrases first: the first phrase that matches at a position wins.
constexpr std::array<Phrase, 47> kPhrases = {{
    {"chief information security officer", "ciso"},
    {"information security officer", "ciso"},
    {"multi factor authentication", "mfa"},
    {"two factor authentication", "mfa"},
    {"multifactor authentication", "mfa"},
    {"incident response plan", "irplan"},
    {"managed service provider", "msp"},
    {"difference in conditions", "dic"},
    {"board of directors", "board"},
    {"line of business", "industry"},
    {"type of business", "industry"},
    {"security officer", "ciso"},
    {"incident response", "irplan"},
    {"two factor", "mfa"},
    {"multi factor", "mfa"},
    {"multifactor", "mfa"},
    {"2fa", "mfa"},
    {"pci dss", "pci"},
    {"p c i", "pci"},
    {"e mail", "email"},
    {"back up", "backup"},
    {"back ups", "backup"},
    {"backed up", "backup"},
    {"run off", "runoff"},
    {"going concern", "goingconcern"},
    {"start date", "inception"},
    {"policy start", "inception"},
    {"cover start", "inception"},
    {"effective date", "inception"},
    {"retroactive date", "retrodate"},
    {"retro date", "retrodate"},
    {"based in", "basedin"},
    {"located in", "basedin"},
    {"headquartered in", "basedin"},
    {"domiciled in", "basedin"},
    {"incorporated in", "basedin"},
    {"registered in", "basedin"},
    {"located at", "address"},
    {"net income", "netincome"},
    {"net profit", "netincome"},
    {"per cent", "percent"},
    {"north america", "northamerica"},
    {"north american", "northamerica"},
    {"united states or canada", "northamerica"},
    {"engagement letters", "engagementletter"},
    {"engagement letter", "engagementletter"},
    {"i r plan", "irplan"},
}};

// Matched by exact spelling, without stemming, so each form that should be skipped needs its own
// entry, as "do", "does" and "did" have.
constexpr std::array<std::string_view, 96> kGlue = {
    "a",         "an",      "the",    "of",    "is",     "are",     "was",
    "were",      "be",      "been",   "being", "to",     "for",     "in",
    "on",        "at",      "by",     "with",  "from",   "and",     "or",
    "any",       "do",      "does",   "did",   "you",    "your",    "we",
    "our",       "it",      "its",    "this",  "that",   "these",   "those",
    "there",     "their",   "they",   "has",   "have",   "had",     "what",
    "which",     "how",     "who",    "i",     "my",     "me",      "as",
    "per",       "if",      "all",    "each",  "every",  "some",    "should",
    "would",     "could",   "can",    "will",  "so",     "such",    "than",
    "then",      "about",   "into",   "over",  "under",  "also",    "only",
    "both",      "whether", "please", "um",    "uh",     "okay",    "ok",
    "well",      "just",    "like",   "set",   "around", "roughly", "approximately",
    "its",       "theyre",  "were",   "weve",  "ive",    "im",      "it's",
    "currently", "here",    "let",    "lets",  "put",
};

// Compared by stem, so one form of a word is enough as long as its other forms share the stem.
// "period" and "comingperiod" are the tokens joinPhrases puts in place of time spans.
constexpr std::array<std::string_view, 47> kWeak = {
    "number",  "total",   "name",    "detail",   "describe",  "each",         "period", "year",
    "month",   "firm",    "company", "business", "client",    "data",         "date",   "amount",
    "current", "require", "plan",    "percent",  "share",     "fee",          "today",  "information",
    "new",     "other",   "level",   "type",     "system",    "comingperiod", "need",   "use",
    "make",    "keep",    "hold",    "apply",    "introduce", "give",         "rise",   "lead",
    "raise",   "want",    "work",    "best",     "place",     "question",     "answer",
};

// Words that mean the same to a broker; the first one names the group.
const std::vector<std::vector<std::string_view>> kSynonyms = {
    {"employees", "staff", "headcount", "workers", "personnel", "people", "employee"},
    {"revenue", "turnover", "sales"},
    {"litigation", "lawsuit", "lawsuits", "sued"},
    {"retention", "deductible", "excess"},
    {"established", "founded", "started", "formed", "establish"},
    {"inception", "commencement"},
    {"subsidiaries", "subsidiary", "subs"},
    {"online", "website", "ecommerce", "internet"},
    {"sensitive", "sensitivity"},
    {"insurer", "carrier"},
    {"notes", "note", "comments", "comment", "remarks"},
    {"country", "basedin", "domicile"},
    {"largest", "biggest"},
    {"qualified", "qualification", "qualifications", "certified", "chartered"},
    {"mergers", "merger", "acquisitions", "acquisition"},
    {"offering", "ipo"},
    {"insurance", "cover", "coverage", "policy"},
    {"patches", "patch", "patching"},
    {"outsourced", "outsource", "msp"},
    {"records", "record"},
    {"incidents", "incident", "breaches", "attacks"},
};

// "and", "also" and "then" are glue words too, so a word can pass both tests and the order in
// which a caller asks matters. "next" remains a boundary only where joinPhrases has not used it
// up: "next twelve months" has already become "comingperiod".
constexpr std::array<std::string_view, 9> kBoundaries = {"and",   "but",     "also", "plus",       "then",
                                                         "while", "whereas", "next", "furthermore"};

// A spoken name of one or more words, with the code that phraseAt returns for it.
struct Named {
    std::string_view words;
    std::string_view code;
};

// Some names end in another one. "west virginia" gives WV when looked up at "west", but VA when
// looked up at "virginia", so a scan has to go from left to right and continue at the returned
// index.
constexpr std::array<Named, 51> kStates = {{
    {"alabama", "AL"},        {"alaska", "AK"},         {"arizona", "AZ"},
    {"arkansas", "AR"},       {"california", "CA"},     {"colorado", "CO"},
    {"connecticut", "CT"},    {"delaware", "DE"},       {"district of columbia", "DC"},
    {"florida", "FL"},        {"georgia", "GA"},        {"hawaii", "HI"},
    {"idaho", "ID"},          {"illinois", "IL"},       {"indiana", "IN"},
    {"iowa", "IA"},           {"kansas", "KS"},         {"kentucky", "KY"},
    {"louisiana", "LA"},      {"maine", "ME"},          {"maryland", "MD"},
    {"massachusetts", "MA"},  {"michigan", "MI"},       {"minnesota", "MN"},
    {"mississippi", "MS"},    {"missouri", "MO"},       {"montana", "MT"},
    {"nebraska", "NE"},       {"nevada", "NV"},         {"new hampshire", "NH"},
    {"new jersey", "NJ"},     {"new mexico", "NM"},     {"new york", "NY"},
    {"north carolina", "NC"}, {"north dakota", "ND"},   {"ohio", "OH"},
    {"oklahoma", "OK"},       {"oregon", "OR"},         {"pennsylvania", "PA"},
    {"rhode island", "RI"},   {"south carolina", "SC"}, {"south dakota", "SD"},
    {"tennessee", "TN"},      {"texas", "TX"},          {"utah", "UT"},
    {"vermont", "VT"},        {"virginia", "VA"},       {"washington", "WA"},
    {"west virginia", "WV"},  {"wisconsin", "WI"},      {"wyoming", "WY"},
}};

// Bare "us" is left out because it is also a pronoun: "the us" gives US, while "tell us" gives
// nothing.
constexpr std::array<Named, 22> kCountryAliases = {{
    {"united states of america", "US"},
    {"the united states", "US"},
    {"the us", "US"},
    {"the u s", "US"},
    {"u s a", "US"},
    {"usa", "US"},
    {"america", "US"},
    {"the states", "US"},
    {"united kingdom", "GB"},
    {"great britain", "GB"},
    {"britain", "GB"},
    {"england", "GB"},
    {"scotland", "GB"},
    {"wales", "GB"},
    {"the uk", "GB"},
    {"uk", "GB"},
    {"u k", "GB"},
    {"holland", "NL"},
    {"russia", "RU"},
    {"korea", "KR"},
    {"czech republic", "CZ"},
    {"uae", "AE"},
}};

// Dollars and pounds without a country count as USD and GBP. "canadian dollars" gives CAD only
// when looked up at "canadian"; starting at "dollars" the result is USD.
constexpr std::array<Named, 16> kCurrencyAliases = {{
    {"us dollars", "USD"},
    {"u s dollars", "USD"},
    {"american dollars", "USD"},
    {"dollars", "USD"},
    {"dollar", "USD"},
    {"euros", "EUR"},
    {"euro", "EUR"},
    {"pounds sterling", "GBP"},
    {"british pounds", "GBP"},
    {"pounds", "GBP"},
    {"pound", "GBP"},
    {"sterling", "GBP"},
    {"yen", "JPY"},
    {"swiss francs", "CHF"},
    {"u s d", "USD"},
    {"canadian dollars", "CAD"},
}};

// Several of these are everyday words ("way", "place", "close", "walk"), so a hit is a hint of an
// address and not proof of one.
constexpr std::array<std::string_view, 26> kStreetWords = {
    "street", "st",  "avenue", "ave",    "road",    "rd",      "lane",    "drive",  "boulevard",
    "blvd",   "way", "place",  "court",  "terrace", "parkway", "highway", "square", "crescent",
    "close",  "row", "plaza",  "circle", "trail",   "walk",    "quay",    "wharf",
};

// Tries the whole table and keeps the longest match, so the order of entries does not matter:
// "pounds sterling" at 0 ends at 2 and beats "pounds", which ends at 1. `limit` is exclusive and
// must not exceed words.size(), since it is the only bound on reading `words`.
template<std::size_t N>
std::optional<std::pair<std::string, std::size_t>>
phraseAt(const std::array<Named, N>& table, const spoken::Words& words, std::size_t at, std::size_t limit)
{
    std::optional<std::pair<std::string, std::size_t>> best;
    for (const auto& entry : table) {
        const auto phrase = spoken::words(entry.words);
        if (at + phrase.size() > limit) continue;
        if (!std::equal(phrase.begin(), phrase.end(), words.begin() + static_cast<std::ptrdiff_t>(at))) continue;
        if (!best || at + phrase.size() > best->second) best = std::pair{std::string(entry.code), at + phrase.size()};
    }
    return best;
}

// The comparison is exact, including case, so words must arrive in the lower-case form the tables
// use.
bool contains(std::string_view word, const auto& list)
{
    return std::find(list.begin(), list.end(), word) != list.end();
}

} // namespace

// Makes one pass from left to right. At each position time spans are tried first, then the phrase
// table, and otherwise the word is copied. Replacements go straight to the output and are not
// matched again, so one phrase cannot build on the result of another.
spoken::Words joinPhrases(const spoken::Words& words)
{
    spoken::Words out;
    // Split once, on the first call, with the same spoken::words that splits names elsewhere, so
    // the table phrases are cut by one common rule.
    static const std::vector<std::pair<spoken::Words, std::string>> phrases = [] {
        std::vector<std::pair<spoken::Words, std::string>> list;
        for (const auto& p : kPhrases)
            list.emplace_back(spoken::words(p.words), std::string(p.joined));
        return list;
    }();
    const auto periodWord = [](const std::string& w) {
        return w == "year" || w == "years" || w == "month" || w == "months";
    };
    // There is no step in the loop header: each branch must move `i` past the words it used, or
    // the loop would never end.
    for (std::size_t i = 0; i < words.size();) {
        // Needs a case of its own because "financial" stands where the next test expects a number
        // or a period word.
        if (i + 2 < words.size() && (words[i] == "last" || words[i] == "past") && words[i + 1] == "financial"
            && words[i + 2] == "year") {
            out.emplace_back("period");
            i += 3;
            continue;
        }
        // "the past five years", "the last 12 months", "the next twelve months"
        if ((words[i] == "past" || words[i] == "last" || words[i] == "previous" || words[i] == "next")
            && i + 1 < words.size()) {
            std::size_t j = i + 1;
            // The number may take up to three words and must leave at least one after it. For
            // "past five years" at 0, `j` moves from 1 to 2, finds "years", and all three words
            // become "period". For "last year" there is no number, `j` stays at 1 and two words
            // are replaced.
            if (const auto n = spoken::readNumber(words, j, std::min(words.size(), j + 3)); n && n->end < words.size())
                j = n->end;
            // If no period word follows, nothing has been used up: `i` is unchanged, and the word
            // goes on to the phrase table.
            if (j < words.size() && periodWord(words[j])) {
                out.emplace_back(words[i] == "next" ? "comingperiod" : "period");
                i = j + 1;
                continue;
            }
        }
        bool joined = false;
        // The search stops at the first hit, so a phrase must stand before any shorter one it
        // begins with. With "incident response" ahead of "incident response plan", the full phrase
        // would come out as "irplan plan".
        for (const auto& [phrase, replacement] : phrases) {
            if (i + phrase.size() > words.size()) continue;
            if (std::equal(phrase.begin(), phrase.end(), words.begin() + static_cast<std::ptrdiff_t>(i))) {
                out.push_back(replacement);
                i += phrase.size();
                joined = true;
                break;
            }
        }
        if (!joined) out.push_back(words[i++]);
    }
    return out;
}

bool isGlue(std::string_view word)
{
    return contains(word, kGlue);
}

// Expects a stem. The listed words are stemmed as well, so an unstemmed argument can miss its
// entry.
bool isWeak(std::string_view stem)
{
    static const std::set<std::string> weak = [] {
        std::set<std::string> set;
        for (const auto w : kWeak)
            set.insert(spoken::stem(w));
        return set;
    }();
    return weak.contains(std::string(stem));
}

// Both sides are stems: "headquartered in" is joined to "basedin", and the stem of that leads to
// the stem of "country". A stem outside the groups comes back unchanged, so the result can be
// compared in either case.
std::string meaningOf(const std::string& stem)
{
    static const std::map<std::string, std::string> groups = [] {
        std::map<std::string, std::string> map;
        // emplace keeps an existing entry, so a stem that occurs in two groups belongs to the
        // earlier one. Changing the first word of a group changes the result for all its words.
        for (const auto& group : kSynonyms)
            for (const auto w : group)
                map.emplace(spoken::stem(w), spoken::stem(group.front()));
        return map;
    }();
    const auto it = groups.find(stem);
    return it == groups.end() ? stem : it->second;
}

// The cue words are returned unstemmed, and their views point to string literals, so they outlive
// the call. A type without an entry gets an empty list.
std::vector<Cue> typeCues(std::string_view type)
{
    if (type == "company") return {{"insured", 1}, {"applicant", 1}, {"called", 0.5}, {"named", 0.5}, {"name", 0.5}};
    if (type == "address") return {{"address", 1}, {"basedin", 0.8}};
    if (type == "email") return {{"email", 1}};
    if (type == "industry") return {{"industry", 1}, {"naics", 1}, {"classification", 0.5}};
    if (type == "currency") return {{"currency", 1}};
    if (type == "confirm") return {{"confirm", 1}, {"declaration", 1}, {"declare", 1}, {"agree", 1}};
    if (type == "country" || type == "countrywithoutcurrency") return {{"country", 1}};
    if (type == "date") return {{"date", 0.5}};
    return {};
}

bool isBoundary(std::string_view word)
{
    return contains(word, kBoundaries);
}

// Checks from the most specific answer to the least: not known, not applicable, no, yes. An empty
// range, or one without a listed word, gives None. `to` must not exceed w.size().
Polarity polarityOf(const spoken::Words& w, std::size_t from, std::size_t to)
{
    const auto has = [&](std::string_view phrase) {
        const auto p = spoken::words(phrase);
        // The whole phrase must lie inside the range; one that runs past `to` does not count.
        for (std::size_t i = from; i + p.size() <= to; ++i)
            if (std::equal(p.begin(), p.end(), w.begin() + static_cast<std::ptrdiff_t>(i))) return true;
        return false;
    };
    // These phrases must be tried before the single words, because many contain a negative: "we do
    // not know" would otherwise end as No at "not".
    for (const auto p : {"dont know", "do not know", "not sure", "unknown", "not known", "unsure", "no idea",
                         "cant say", "to be confirmed"})
        if (has(p)) return Polarity::NotKnown;
    for (const auto p : {"not applicable", "doesnt apply", "does not apply", "n a", "na"})
        if (has(p)) return Polarity::NotApplicable;
    static constexpr std::array<std::string_view, 26> negative = {
        "no",      "not",    "never",    "dont",  "doesnt",  "didnt", "isnt",    "arent", "wasnt",
        "werent",  "havent", "hasnt",    "hadnt", "cannot",  "cant",  "without", "none",  "nope",
        "neither", "nor",    "negative", "false", "nothing", "wont",  "nobody",  "lack",
    };
    static constexpr std::array<std::string_view, 34> positive = {
        "yes",    "yeah", "yep",    "correct", "true",    "affirmative", "indeed", "confirmed", "confirm",
        "have",   "has",  "had",    "is",      "are",     "was",         "were",   "do",        "does",
        "did",    "use",  "uses",   "used",    "enforce", "enforced",    "there",  "place",     "need",
        "needed", "want", "wanted", "planned", "pending", "raised",      "aware",
    };
    bool yes = false;
    // One negative decides at once, while a positive is only remembered, so No wins in whatever
    // order they come. In "we do have no lawsuits", "do" and "have" set `yes`, then "no" returns
    // No.
    for (std::size_t i = from; i < to; ++i) {
        if (contains(w[i], negative)) return Polarity::No;
        if (contains(w[i], positive)) yes = true;
    }
    return yes ? Polarity::Yes : Polarity::None;
}

// With "new york" at 0 and a limit of 2 the result is NY and 2; with a limit of 1 the name does
// not fit and nothing is found.
std::optional<std::pair<std::string, std::size_t>> usState(const spoken::Words& words, std::size_t at,
                                                           std::size_t limit)
{
    return phraseAt(kStates, words, at, limit);
}

bool isStreetWord(std::string_view word)
{
    return contains(word, kStreetWords);
}

// Plain "united states" has no entry here, but "the united states" does, so the lookup has to
// start at the article to find it.
std::optional<std::pair<std::string, std::size_t>> countryAlias(const spoken::Words& words, std::size_t at,
                                                                std::size_t limit)
{
    return phraseAt(kCountryAliases, words, at, limit);
}

// The longest name is used up whole, so after "pounds sterling" no stray "sterling" is left to be
// read as a second currency.
std::optional<std::pair<std::string, std::size_t>> currencyAlias(const spoken::Words& words, std::size_t at,
                                                                 std::size_t limit)
{
    return phraseAt(kCurrencyAliases, words, at, limit);
}

} // namespace sandbox::voice::vocabulary
