/*
 * Folds UTF-8 text to plain lower-case words and measures text by code points or by edit distance.
 * words() and characterCount() both step through their input with decode(), which uses at least
 * one byte even on invalid input, so they always reach the end. words() then drops, folds, copies
 * or splits at each code point. editDistance() does no folding itself: callers who want case and
 * accents ignored pass it words that are already folded. The functions share no state beyond the
 * constant tables.
 */
#include "text_match.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace sandbox::text {

namespace {

// One decoded code point and the bytes it took; an invalid sequence decodes as U+FFFD over one byte.
struct Decoded {
    char32_t point;
    std::size_t length;
};

// `at` must lie inside the text. For example, C3 89 gives 0x03 from the lead byte, then (0x03 <<
// 6) | 0x09 = 0xC9, with length 2.
Decoded decode(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t point = 0;
    // 80 to BF are continuation bytes and cannot lead; C0 and C1 could only start overlong forms.
    // Both fall through to the invalid case.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return {0xFFFD, 1};
    }
    // A sequence cut off by the end of the text. Only its lead byte is used up, so the bytes after
    // it are decoded on their own.
    if (at + length > text.size()) return {0xFFFD, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0xFFFD, 1};
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not text.
    static constexpr std::array<char32_t, 5> smallest = {0, 0, 0x80, 0x800, 0x10000};
    // `smallest` is indexed by sequence length: E0 80 80 decodes to 0, below the 0x800 that three
    // bytes must reach, and is refused.
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return {0xFFFD, 1};
    return {point, length};
}

// U+00C0 to U+00FF; "" separates words.
constexpr std::array<const char*, 64> kLatin1 = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",  //
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss", //
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",  //
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y",
};

// U+0100 to U+017F, the accented letters of European Latin alphabets.
constexpr std::array<const char*, 128> kLatinExtendedA = {
    "a", "a", "a",  "a",  "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d", // 0100
    "d", "d", "e",  "e",  "e", "e", "e", "e", "e", "e", "e", "e", "g", "g", "g", "g", // 0110
    "g", "g", "g",  "g",  "h", "h", "h", "h", "i", "i", "i", "i", "i", "i", "i", "i", // 0120
    "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l", // 0130
    "l", "l", "l",  "n",  "n", "n", "n", "n", "n", "n", "n", "n", "o", "o", "o", "o", // 0140
    "o", "o", "oe", "oe", "r", "r", "r", "r", "r", "r", "s", "s", "s", "s", "s", "s", // 0150
    "s", "s", "t",  "t",  "t", "t", "t", "t", "u", "u", "u", "u", "u", "u", "u", "u", // 0160
    "u", "u", "u",  "u",  "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "s", // 0170
};

// Marks dropped without ending the word. words() has to ask this before separatorBeyondAscii(),
// whose range from 0x2000 also covers the curly quotes 0x2018 and 0x2019.
bool joins(char32_t c)
{
    return c == '\'' || c == '.' || c == 0x2019 || c == 0x2018 || c == 0x02BC || c == '`';
}

bool combiningMark(char32_t c)
{
    return c >= 0x0300 && c <= 0x036F;
}

// Punctuation and spacing blocks beyond ASCII: they separate words like ASCII punctuation.
bool separatorBeyondAscii(char32_t c)
{
    // U+FFFD is listed so that invalid bytes split words. `c < 0xC0` means 0x80 to 0xBF here, as
    // words() deals with ASCII earlier.
    return c == 0xFFFD || c < 0xC0 || (c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F)
           || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF0F);
}

} // namespace

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> result;
    std::string current;
    const auto endWord = [&] {
        // The check keeps runs of separators from adding empty words; clear() follows because a
        // moved-from string has no guaranteed content.
        if (!current.empty()) result.push_back(std::move(current));
        current.clear();
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = decode(text, at);
        if (c < 0x80) {
            const char ascii = static_cast<char>(c);
            if (ascii >= 'A' && ascii <= 'Z')
                current += static_cast<char>(ascii - 'A' + 'a');
            else if ((ascii >= 'a' && ascii <= 'z') || (ascii >= '0' && ascii <= '9'))
                current += ascii;
            else if (!joins(c))
                endWord();
        } else if (joins(c) || combiningMark(c)) {
            // A decomposed accent follows its letter; dropping it folds like the composed form.
        } else if (c >= 0xC0 && c <= 0xFF) {
            // 0xC9 is entry 9, "e". The two empty entries are the signs at 0xD7 and 0xF7, which
            // end the word.
            const char* folded = kLatin1[c - 0xC0];
            if (*folded)
                current += folded;
            else
                endWord();
        } else if (c >= 0x100 && c <= 0x17F) {
            current += kLatinExtendedA[c - 0x100];
        } else if (separatorBeyondAscii(c)) {
            endWord();
        } else {
            // The original bytes are copied, so upper and lower case in other scripts remain
            // different.
            current.append(text.substr(at, length));
        }
        at += length;
    }
    // Text that ends in a letter has no separator to close its last word.
    endWord();
    return result;
}

// Nothing is folded or composed: an accented letter written as base letter plus combining mark
// counts as two.
std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += decode(text, at).length)
        ++count;
    return count;
}

std::size_t editDistance(std::string_view a, std::string_view b)
{
    // One row of the distance table is enough. After pass i, row[j] is the distance from the first
    // i bytes of `a` to the first j bytes of `b`; at the start, that is j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j - 1, which the inner loop has already overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The cheapest of deleting from `a`, inserting from `b`, or matching or replacing a
            // byte. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1, so the distance is 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace sandbox::text
