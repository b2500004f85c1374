#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Plain-text comparison for the lookup endpoints: what a broker types and what the lists hold
// differ in case, accents and punctuation, so both sides are folded the same way first.
namespace sandbox::text {

// Lower-case words of `text` (UTF-8) with Latin accents and ligatures folded to ASCII ("Ébrard"
// → "ebrard", "Æ" → "ae"). Apostrophes and dots join their neighbours ("O'Hara" → "ohara",
// "S.A." → "sa"); other punctuation, spaces and invalid bytes separate words. Letters of other
// scripts are kept as they are.
std::vector<std::string> words(std::string_view text);

// Characters (code points) in UTF-8 text; an invalid byte counts as one.
std::size_t characterCount(std::string_view text);

// Levenshtein distance over bytes; folded words are ASCII in the common case.
std::size_t editDistance(std::string_view a, std::string_view b);

} // namespace sandbox::text
