/*
 * Finds where a stretch of speech names the fields on the screen. Speech and labels both go
 * through prepare, so they are compared by concept and not by spelling. describe turns each
 * offered field into weighted concepts, candidatesOf collects the runs of words that match one
 * field, and findMentions settles the runs that compete for the same words. The result is a list
 * of disjoint mentions in spoken order, each with one or more fields.
 */
#include "voice_mentions.h"

#include "voice_vocabulary.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace sandbox::voice {

namespace vocab = vocabulary;

Text prepare(std::string_view raw)
{
    Text text;
    text.words = vocab::joinPhrases(spoken::words(raw));
    for (const auto& w : text.words) {
        const std::string stem = spoken::stem(w);
        text.stems.push_back(stem);
        // A glue word still gets an entry, an empty concept, so that one index serves words, stems
        // and concepts alike.
        text.concepts.push_back(vocab::isGlue(w) ? std::string() : vocab::meaningOf(stem));
    }
    return text;
}

bool isNumberToken(const spoken::Words& words, std::size_t i)
{
    return spoken::readNumber(words, i, i + 1).has_value();
}

Field describe(const OfferedField& offered, std::size_t order)
{
    Field field;
    // Only the address is kept, so the offered field must outlive the description and must not
    // move.
    field.offered = &offered;
    field.order = order;
    std::string label = offered.label;
    for (std::size_t at; (at = label.find("%currencycode%")) != std::string::npos;)
        label.erase(at, 14);
    // A declaration is a long sentence: it is named by what the broker does with it, not by
    // the words it holds.
    if (offered.type != "confirm") {
        const Text text = prepare(label);
        for (std::size_t i = 0; i < text.words.size(); ++i) {
            const auto& c = text.concepts[i];
            if (c.empty() || isNumberToken(text.words, i)) continue;
            const double weight = vocab::isWeak(text.stems[i]) ? 0.5 : 1.0;
            // A concept that occurs twice keeps its higher weight, while emplace below keeps its
            // earliest position. Positions count only the words that pass the test above, not glue
            // or numbers.
            field.weights[c] = std::max(field.weights[c], weight);
            field.first.emplace(c, field.labelWords);
            field.stems.insert(text.stems[i]);
            ++field.labelWords;
        }
    }
    for (const auto& cue : vocab::typeCues(offered.type)) {
        const std::string stem = spoken::stem(cue.word);
        const std::string c = vocab::meaningOf(stem);
        field.weights[c] = std::max(field.weights[c], cue.weight);
        // A concept already found in the label keeps its label position; one known only from the
        // type counts as position 0.
        field.first.emplace(c, 0);
        field.stems.insert(stem);
    }
    return field;
}

bool isNegation(std::string_view w)
{
    return w == "no" || w == "not" || w == "never" || w == "dont" || w == "doesnt" || w == "isnt" || w == "arent"
           || w == "havent" || w == "hasnt" || w == "didnt";
}

namespace {

struct Candidate {
    std::size_t field;
    std::size_t begin;
    std::size_t end;
    double score;
    std::size_t firstPosition;
};

// "revenue from online sales": words after "from" that the label does not hold make the amount
// a part of the field's figure, not the figure. The end of those words, or none.
std::optional<std::size_t> partQualifier(const Text& text, const Field& field, std::size_t end)
{
    const std::size_t n = text.words.size();
    if (end >= n || text.words[end] != "from") return std::nullopt;
    static const std::set<std::string> verbs = {"is", "are", "was", "were", "be", "been", "comes", "came"};
    bool foreign = false;
    std::size_t k = end + 1;
    // At most four words after "from" are looked at, and a verb, boundary or number ends the part
    // sooner.
    for (; k < n && k < end + 5; ++k) {
        const auto& w = text.words[k];
        if (verbs.contains(w) || vocab::isBoundary(w) || isNumberToken(text.words, k)) break;
        foreign = foreign || (!text.concepts[k].empty() && !field.weights.contains(text.concepts[k]));
    }
    if (!foreign) return std::nullopt;
    return k;
}

// Scans left to right for runs of words whose concepts belong to the field. A run survives up to
// two consecutive words that are negations or have no concept; a third, or a word with some other
// concept, ends it.
std::vector<Candidate> candidatesOf(const Text& text, const Field& field, std::size_t index)
{
    std::vector<Candidate> found;
    const std::size_t n = text.words.size();
    for (std::size_t i = 0; i < n;) {
        const auto& c = text.concepts[i];
        if (c.empty() || !field.weights.contains(c) || isNumberToken(text.words, i)) {
            ++i;
            continue;
        }
        std::map<std::string, double> matched;
        std::size_t last = i;
        std::size_t gap = 0;
        for (std::size_t k = i; k < n; ++k) {
            const auto& ck = text.concepts[k];
            if (!ck.empty() && field.weights.contains(ck) && !isNumberToken(text.words, k)) {
                const double direct = field.stems.contains(text.stems[k]) ? 1.0 : 0.9;
                // Keyed by concept, so saying the same thing twice in a run does not raise the
                // score.
                matched[ck] = std::max(matched[ck], field.weights.at(ck) * direct);
                last = k;
                gap = 0;
            } else if ((ck.empty() || isNegation(text.words[k])) && gap < 2 && k > i) {
                ++gap;
            } else if (k > i) {
                break;
            }
        }
        double score = 0;
        bool strong = false;
        std::size_t firstPosition = SIZE_MAX;
        for (const auto& [meaning, weight] : matched) {
            score += weight;
            strong = strong || weight >= 0.8;
            firstPosition = std::min(firstPosition, field.first.at(meaning));
        }
        if (const auto partEnd = partQualifier(text, field, last + 1)) {
            // Neither the words before "from" nor a label word inside the part name the field.
            i = *partEnd;
            continue;
        }
        // One full-weight label word is enough, even through a synonym (1.0 * 0.9 = 0.9). A weak
        // one gives at most 0.5 and needs a second concept beside it.
        if (strong || matched.size() >= 2) found.push_back({index, i, last + 1, score, firstPosition});
        i = last + 1;
    }
    return found;
}

} // namespace

std::vector<Mention> findMentions(const Text& text, const std::vector<Field>& fields)
{
    std::vector<Candidate> all;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        auto found = candidatesOf(text, fields[f], f);
        all.insert(all.end(), found.begin(), found.end());
    }
    std::stable_sort(all.begin(), all.end(), [&](const Candidate& a, const Candidate& b) {
        // On a tie the earlier question wins: forms ask the general question before its details.
        if (a.score != b.score) return a.score > b.score;
        return a.field < b.field;
    });
    std::vector<Mention> mentions;
    for (const auto& c : all) {
        auto overlap = std::find_if(mentions.begin(), mentions.end(),
                                    [&](const Mention& m) { return c.begin < m.end && m.begin < c.end; });
        // Candidates come best first, so the first to claim a stretch fixes its bounds and score.
        // A later overlapping one can only join as an alternative field, if it is within 0.5:
        // against 2.0, a score of 1.5 joins and 1.4 is dropped.
        if (overlap == mentions.end()) {
            mentions.push_back({c.begin, c.end, c.score, {c.field}});
        } else if (c.score >= overlap->score - 0.5
                   && std::find(overlap->fields.begin(), overlap->fields.end(), c.field) == overlap->fields.end()) {
            overlap->fields.push_back(c.field);
        }
    }
    std::sort(mentions.begin(), mentions.end(), [](const Mention& a, const Mention& b) { return a.begin < b.begin; });
    return mentions;
}

} // namespace sandbox::voice
