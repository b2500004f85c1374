/*
 * Reads the classification list from JSON, refusing the whole file at its first bad entry, and
 * searches it in memory. Loading folds each title into words once, and a search folds its term
 * with the same function, so the two can be compared as plain strings. A term made of digits is
 * compared with the start of the codes, and other terms with the title words. Matches point into
 * the index instead of copying entries, so the index must outlive them.
 */
#include "industry_index.h"

#include "text_match.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

// The range check in load guarantees this length, so a longer typed number cannot match and a
// typed one scores by its share of these digits.
constexpr std::size_t kCodeDigits = 6;

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

double rounded(double score)
{
    return std::round(score * 1000) / 1000;
}

// How well one typed word stands for one title word: a whole word counts fully, a beginning
// by how much of the word it covers.
double wordScore(const std::string& typed, const std::string& word)
{
    // "comp" on "computer" gives 0.5 + 0.5 * 4 / 8 = 0.75. A beginning scores above 0.5, so search
    // can read 0 as no fit.
    if (!word.starts_with(typed)) return 0;
    if (typed.size() == word.size()) return 1;
    return 0.5 + 0.5 * static_cast<double>(typed.size()) / static_cast<double>(word.size());
}

} // namespace

IndustryIndex IndustryIndex::load(const std::filesystem::path& file)
{
    // Throws on each call, so the code after a failed check may rely on the value being good.
    const auto fail = [&](const std::string& where, const std::string& problem) {
        throw std::runtime_error(file.string() + ": " + where + " " + problem);
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream content;
    content << in.rdbuf();
    const Json list = Json::parse(content.str(), nullptr, false);
    if (list.is_discarded()) throw std::runtime_error(file.string() + " is not valid JSON");
    if (!list.is_array()) fail("top level", "must be a list");

    IndustryIndex index;
    std::set<std::int32_t> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto at = "[" + std::to_string(i) + "]";
        const Json& entry = list[i];
        if (!entry.is_object()) fail(at, "must be an object");
        const auto code = entry.find("code");
        // The order matters: the value is read only once it is known to exist and be an integer.
        // The range is tested in 64 bits, so the narrowing below loses nothing.
        if (code == entry.end() || !code->is_number_integer() || code->get<std::int64_t>() < 100000
            || code->get<std::int64_t>() > 999999)
            fail(at + ".code", "must be a six-digit whole number");
        const auto value = static_cast<std::int32_t>(code->get<std::int64_t>());
        if (!seen.insert(value).second) fail(at + ".code", "repeats " + std::to_string(value));
        const auto title = entry.find("title");
        if (title == entry.end() || !title->is_string() || trimmed(title->get_ref<const std::string&>()).empty())
            fail(at + ".title", "must be a non-empty text");
        Industry industry{value, title->get<std::string>(), text::words(title->get_ref<const std::string&>())};
        index._industries.push_back(std::move(industry));
    }
    // Search depends on this order, both to stop early on digits and to break ties between equal
    // scores.
    std::sort(index._industries.begin(), index._industries.end(),
              [](const Industry& a, const Industry& b) { return a.code < b.code; });
    return index;
}

std::vector<IndustryMatch> IndustryIndex::search(std::string_view term, std::size_t limit) const
{
    std::vector<IndustryMatch> matches;
    const auto wanted = trimmed(term);
    if (wanted.empty()) return matches;

    if (allDigits(wanted)) {
        if (wanted.size() > kCodeDigits) return matches;
        // The score is the same for each match of a term: "5415" gives 4 / 6, rounded to 0.667.
        // The lowest codes therefore win when the limit cuts the list.
        const double score = rounded(static_cast<double>(wanted.size()) / kCodeDigits);
        for (const auto& industry : _industries) {
            if (matches.size() == limit) break;
            if (std::to_string(industry.code).starts_with(wanted)) matches.push_back({&industry, score});
        }
        return matches;
    }

    const auto typed = text::words(wanted);
    // Without this, a term that folds to no words would pass every title and divide zero by zero
    // below.
    if (typed.empty()) return matches;
    for (const auto& industry : _industries) {
        // Each typed word takes the title word it fits best; the share of the title that the
        // term covers breaks ties between titles that fit every word.
        double fit = 0;
        std::set<std::size_t> covered;
        bool everyWord = true;
        for (const auto& word : typed) {
            double best = 0;
            std::size_t bestAt = 0;
            for (std::size_t w = 0; w < industry.words.size(); ++w) {
                const double s = wordScore(word, industry.words[w]);
                if (s > best) {
                    best = s;
                    bestAt = w;
                }
            }
            if (best == 0) {
                everyWord = false;
                break;
            }
            fit += best;
            // A set, so two typed words that land on the same title word cover it once.
            covered.insert(bestAt);
        }
        if (!everyWord) continue;
        // The divisor is not zero here, since a typed word has fitted some title word.
        const double coverage = static_cast<double>(covered.size()) / static_cast<double>(industry.words.size());
        // "comp" against the words "computer" and "design" gives 0.7 * 0.75 + 0.3 * 1 / 2 = 0.675.
        matches.push_back({&industry, rounded(0.7 * fit / static_cast<double>(typed.size()) + 0.3 * coverage)});
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const IndustryMatch& a, const IndustryMatch& b) { return a.score > b.score; });
    // Cut only after sorting, because the closest title may come last in code order.
    if (matches.size() > limit) matches.resize(limit);
    return matches;
}

} // namespace sandbox
