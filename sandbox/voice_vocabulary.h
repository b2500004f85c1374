#pragma once

#include "spoken_text.h"

#include <optional>
#include <string>
#include <string_view>

// The words the extractor knows: how brokers name questionnaire fields, and the names of
// places, currencies and answers they use.
namespace sandbox::voice::vocabulary {

// Joins phrases that name one thing ("multi factor authentication" → "mfa", "past five years"
// → "period") so that spoken words and label words meet, and so that the digits inside such
// phrases are not taken for values.
spoken::Words joinPhrases(const spoken::Words& words);

// Words that carry no meaning of their own when matching a label: articles, pronouns, verbs
// of being and having, prepositions.
bool isGlue(std::string_view word);
// Label words that name a field only together with others ("number", "total", "date").
bool isWeak(std::string_view stem);
// The stem that stands for the group of words meaning the same thing ("staff", "headcount"
// → "employe"), or the stem itself.
std::string meaningOf(const std::string& stem);

// Extra words that name a field of this type although its label may not use them.
struct Cue {
    std::string_view word;
    double weight;
};
std::vector<Cue> typeCues(std::string_view type);

// Words that end one statement and begin the next: "..., and annual revenue ...".
bool isBoundary(std::string_view word);

enum class Polarity { None, Yes, No, NotKnown, NotApplicable };
// What the words [from, to) say about a yes/no question.
Polarity polarityOf(const spoken::Words& words, std::size_t from, std::size_t to);

// A US state or territory spoken at `at` ("new york", "oregon"): its two-letter code and the
// index after it.
std::optional<std::pair<std::string, std::size_t>> usState(const spoken::Words& words, std::size_t at,
                                                           std::size_t limit);
bool isStreetWord(std::string_view word);

// Other names of countries than the list's ("america", "britain", "holland"): the code.
std::optional<std::pair<std::string, std::size_t>> countryAlias(const spoken::Words& words, std::size_t at,
                                                                std::size_t limit);
// Spoken currency names that the list does not hold as such ("dollars", "sterling"): the code.
std::optional<std::pair<std::string, std::size_t>> currencyAlias(const spoken::Words& words, std::size_t at,
                                                                 std::size_t limit);

} // namespace sandbox::voice::vocabulary
