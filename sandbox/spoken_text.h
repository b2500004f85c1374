#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading what an on-device recogniser writes: lower-case words without punctuation, numbers
// and dates spelled out ("two point five million", "march third twenty twenty five"). Typed
// text (digits, "$2.5m", "1,250,000") reads the same way.
namespace sandbox::spoken {

using Words = std::vector<std::string>;

// Lower-case ASCII words. Apostrophes join ("don't" → "dont"); a "." or "," between digits stays
// part of the number ("2.5"; "1,000" → "1000"); "%" becomes the word "percent", "$" a word of
// its own, "&" "and" and "@" "at"; other punctuation separates words. Bytes beyond ASCII stay
// inside their word.
Words words(std::string_view text);

// A crude suffix stripper, applied alike to spoken words and to field labels so that
// "employees" meets "employee" and "backed" meets "backups".
std::string stem(std::string_view word);

// Words [from, to) joined by spaces, each with its first letter in upper case.
std::string titleCase(const Words& words, std::size_t from, std::size_t to);
std::string joined(const Words& words, std::size_t from, std::size_t to);

struct Number {
    double value = 0;
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last word used
    bool percent = false;
    bool money = false;   // a currency word or sign came with it
    bool integral = true; // no decimal part was spoken
};

// The number that starts exactly at `at`, or nothing. Homophones of digits ("won", "to", "too",
// "for") count only where a number is plainly meant: before "hundred", "thousand", "million",
// "billion" or "point", or as the unit after a tens word ("twenty for").
std::optional<Number> readNumber(const Words& words, std::size_t at, std::size_t limit);

// Every number in [from, to), left to right, none overlapping.
std::vector<Number> findNumbers(const Words& words, std::size_t from, std::size_t to);

// Digits spoken one or a few at a time ("six two seven oh one", "one twenty three", "62701"),
// as in zip codes and house numbers. Empty when `at` does not begin such a run.
std::string readDigits(const Words& words, std::size_t at, std::size_t limit, std::size_t& end);

struct Day {
    int year = 0;
    int month = 0;
    int day = 0;
};

struct Date {
    Day day;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A calendar date starting at `at`: "march third twenty twenty five", "the third of march
// 2025", "3rd march two thousand and one". Without a year the next such day on or after
// `today`. Days that do not exist ("february thirtieth") are no date.
std::optional<Date> readDate(const Words& words, std::size_t at, std::size_t limit, const Day& today);

// "2025-03-03".
std::string isoDate(const Day& day);

// An integer text without separators, or with up to two decimals when the value has them.
std::string plainNumber(double value);

} // namespace sandbox::spoken
