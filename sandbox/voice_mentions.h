#pragma once

#include "spoken_text.h"
#include "voice_extractor.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Which offered fields a chunk names, and where.
namespace sandbox::voice {

// Recognised words, with the meaning each one stands for ("" for glue words).
struct Text {
    spoken::Words words;
    std::vector<std::string> concepts;
    std::vector<std::string> stems;
};

Text prepare(std::string_view raw);

bool isNumberToken(const spoken::Words& words, std::size_t i);
bool isNegation(std::string_view word);

// The words that name one offered field.
struct Field {
    const OfferedField* offered = nullptr;
    std::size_t order = 0;
    std::map<std::string, double> weights;    // meaning → weight
    std::map<std::string, std::size_t> first; // meaning → its first position in the label
    std::set<std::string> stems;              // label words as said, so a synonym counts a little less
    std::size_t labelWords = 0;
};

Field describe(const OfferedField& offered, std::size_t order);

// A stretch of the chunk that names fields: the first field that finds a value in its words
// takes it.
struct Mention {
    std::size_t begin = 0;
    std::size_t end = 0;
    double score = 0;
    std::vector<std::size_t> fields;
    // Words around it that belong to it: [beforeBegin, begin) and [end, afterEnd).
    std::size_t beforeBegin = 0;
    std::size_t afterEnd = 0;
    // Up to the next mention, for values that run on (names, notes, addresses).
    std::size_t runEnd = 0;
};

// Non-overlapping, in spoken order; the fields of each in the order they should be tried.
std::vector<Mention> findMentions(const Text& text, const std::vector<Field>& fields);

// A list of names ("Calder and Finch", "United States") found at `at`: the longest entry that
// starts there, compared word by word on stems. Entries are found by their first stem, so a
// long list costs little per word.
struct NameList {
    std::vector<std::pair<std::string, std::vector<std::string>>> entries; // value, stems of the name
    std::unordered_map<std::string, std::vector<std::size_t>> byFirstStem; // in the order added

    void add(const std::string& value, std::string_view name)
    {
        std::vector<std::string> stems;
        for (const auto& w : spoken::words(name))
            stems.push_back(spoken::stem(w));
        if (stems.empty()) return;
        byFirstStem[stems.front()].push_back(entries.size());
        entries.emplace_back(value, std::move(stems));
    }

    std::optional<std::pair<std::string, std::size_t>> at(const Text& text, std::size_t i, std::size_t limit) const
    {
        std::optional<std::pair<std::string, std::size_t>> best;
        if (i >= text.stems.size()) return best;
        const auto starting = byFirstStem.find(text.stems[i]);
        if (starting == byFirstStem.end()) return best;
        for (const std::size_t index : starting->second) {
            const auto& [value, stems] = entries[index];
            if (i + stems.size() > limit) continue;
            bool same = true;
            for (std::size_t k = 1; k < stems.size() && same; ++k)
                same = text.stems[i + k] == stems[k];
            if (same && (!best || i + stems.size() > best->second)) best = std::pair{value, i + stems.size()};
        }
        return best;
    }
};

} // namespace sandbox::voice
