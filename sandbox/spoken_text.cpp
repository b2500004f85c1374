/*
 * Turns transcribed English speech into numbers, digit strings and dates by matching words against
 * fixed tables. Text goes through words() first, because the tables hold lower-case words only and
 * the readers compare exactly. Each reader starts at a given index, stays below an exclusive limit
 * that must not exceed the word count, and reports the index after the last word it took, so a
 * caller can carry on from there. A word that does not fit ends the reading and is left for the
 * next one. The tables are constant and nothing else is shared, so calls do not affect each other.
 */
#include "spoken_text.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace sandbox::spoken {

namespace {

bool isDigit(char c)
{
    // Compares against ASCII directly, so the result does not depend on the locale and a negative
    // char is no problem, as it would be for std::isdigit.
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool endsWith(std::string_view s, std::string_view tail)
{
    // The length is checked first, because the subtraction would wrap around for a word shorter
    // than the tail and substr would throw.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

struct NumberWord {
    std::string_view word;
    int value;
};

// Holds 0 to 19 in one table; unitOf() and teenOf() split it at 10.
constexpr std::array<NumberWord, 20> kUnits = {{
    {"zero", 0},     {"one", 1},      {"two", 2},        {"three", 3},     {"four", 4},
    {"five", 5},     {"six", 6},      {"seven", 7},      {"eight", 8},     {"nine", 9},
    {"ten", 10},     {"eleven", 11},  {"twelve", 12},    {"thirteen", 13}, {"fourteen", 14},
    {"fifteen", 15}, {"sixteen", 16}, {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19},
}};

constexpr std::array<NumberWord, 9> kTens = {{
    {"twenty", 20},
    {"thirty", 30},
    {"forty", 40},
    {"fourty", 40},
    {"fifty", 50},
    {"sixty", 60},
    {"seventy", 70},
    {"eighty", 80},
    {"ninety", 90},
}};

// What a recogniser hears for a digit when the speaker meant one.
constexpr std::array<NumberWord, 4> kHomophones = {{{"won", 1}, {"to", 2}, {"too", 2}, {"for", 4}}};

// Compounds such as "twenty first" are put together in readDayOfMonth(). Values no month has, such
// as 40, are turned down later by the month-length check in readDate().
constexpr std::array<NumberWord, 31> kOrdinals = {{
    {"first", 1},      {"second", 2},       {"third", 3},       {"fourth", 4},      {"fifth", 5},
    {"sixth", 6},      {"seventh", 7},      {"eighth", 8},      {"ninth", 9},       {"tenth", 10},
    {"eleventh", 11},  {"twelfth", 12},     {"thirteenth", 13}, {"fourteenth", 14}, {"fifteenth", 15},
    {"sixteenth", 16}, {"seventeenth", 17}, {"eighteenth", 18}, {"nineteenth", 19}, {"twentieth", 20},
    {"thirtieth", 30}, {"1st", 1},          {"2nd", 2},         {"3rd", 3},         {"21st", 21},
    {"22nd", 22},      {"23rd", 23},        {"31st", 31},       {"twelveth", 12},   {"fourtieth", 40},
    {"fortieth", 40},
}};

constexpr std::array<std::string_view, 12> kMonths = {"january",   "february", "march",    "april",
                                                      "may",       "june",     "july",     "august",
                                                      "september", "october",  "november", "december"};

constexpr std::array<std::string_view, 14> kMoneyWords = {"dollars", "dollar", "bucks",  "usd",      "euros",
                                                          "euro",    "pounds", "pound",  "sterling", "gbp",
                                                          "eur",     "cad",    "francs", "yen"};

template<std::size_t N> std::optional<int> lookup(const std::array<NumberWord, N>& table, std::string_view word)
{
    // Callers must test the optional and not the number, since "zero" is a match with value 0.
    for (const auto& entry : table)
        if (entry.word == word) return entry.value;
    return std::nullopt;
}

std::optional<int> unitOf(std::string_view w)
{
    const auto v = lookup(kUnits, w);
    if (v && *v < 10) return v;
    return std::nullopt;
}

std::optional<int> teenOf(std::string_view w)
{
    const auto v = lookup(kUnits, w);
    if (v && *v >= 10) return v;
    return std::nullopt;
}

std::optional<double> scaleOf(std::string_view w)
{
    if (w == "thousand" || w == "grand") return 1e3;
    if (w == "million") return 1e6;
    if (w == "billion") return 1e9;
    return std::nullopt;
}

bool isMoneyWord(std::string_view w)
{
    for (const auto m : kMoneyWords)
        if (m == w) return true;
    return false;
}

// "42", "2.5", "750k", "2.5m", "3bn": the value, and the scale its suffix gives (1 when none).
std::optional<std::pair<double, double>> digitToken(std::string_view w, bool& integral)
{
    // Splits the word after its leading digits and dots: "2.5m" gives the number "2.5" and the
    // suffix "m".
    std::size_t i = 0;
    while (i < w.size() && (isDigit(w[i]) || w[i] == '.'))
        ++i;
    // Turns down words that do not start with a digit, and a number part that ends in a dot.
    if (i == 0 || !isDigit(w[0]) || w[i - 1] == '.') return std::nullopt;
    const std::string_view number = w.substr(0, i);
    // With two dots, as in "1.2.3", std::stod would quietly read just 1.2.
    if (number.find('.') != number.rfind('.')) return std::nullopt;
    const std::string_view suffix = w.substr(i);
    double scale = 1;
    if (suffix == "k")
        scale = 1e3;
    else if (suffix == "m" || suffix == "mm")
        scale = 1e6;
    else if (suffix == "bn" || suffix == "b")
        scale = 1e9;
    else if (!suffix.empty())
        return std::nullopt;
    // A double holds whole numbers of up to 15 digits exactly; longer ones could change in the
    // conversion.
    if (number.size() > 15) return std::nullopt;
    // Describes the digits before scaling, so "2.5m" is not integral here although it stands for
    // 2,500,000; readNumber() works that out again. The flag is left untouched when the word is
    // refused.
    integral = number.find('.') == std::string_view::npos;
    return std::pair{std::stod(std::string(number)), scale};
}

bool isNumberWord(const Words& w, std::size_t i, std::size_t limit)
{
    // The bound comes first, so callers may pass the index after their current word without
    // checking it. "hundred" and the scale words do not count, since they cannot start a number.
    if (i >= limit) return false;
    bool integral = true;
    return unitOf(w[i]) || teenOf(w[i]) || lookup(kTens, w[i]) || digitToken(w[i], integral);
}

// The value of a tens word with an optional unit after it ("twenty", "twenty three"), or a
// unit or teen alone.
std::optional<int> smallNumber(const Words& w, std::size_t at, std::size_t limit, std::size_t& end)
{
    if (at >= limit) return std::nullopt;
    if (const auto tens = lookup(kTens, w[at])) {
        end = at + 1;
        if (end < limit) {
            // "twenty zero" is no compound, so 20 is returned and "zero" is left unread.
            if (const auto unit = unitOf(w[end]); unit && *unit > 0) {
                ++end;
                return *tens + *unit;
            }
        }
        return *tens;
    }
    if (const auto v = lookup(kUnits, w[at])) {
        end = at + 1;
        return *v;
    }
    return std::nullopt;
}

std::optional<int> readYear(const Words& w, std::size_t at, std::size_t limit, std::size_t& end)
{
    if (at >= limit) return std::nullopt;
    bool integral = true;
    // A word such as "250k" also has four characters and passes digitToken(), but std::stoi reads
    // 250 from it and the range check turns it down.
    if (w[at].size() == 4 && digitToken(w[at], integral) && integral) {
        const int year = std::stoi(w[at]);
        if (year < 1800 || year > 2200) return std::nullopt;
        end = at + 1;
        return year;
    }
    // "two thousand", "two thousand and five", "two thousand twenty five"
    if (at + 1 < limit && w[at] == "two" && w[at + 1] == "thousand") {
        std::size_t i = at + 2;
        // The "and" is taken only together with a number after it; otherwise the year ends right
        // after "thousand".
        if (i < limit && w[i] == "and") ++i;
        std::size_t after = 0;
        if (const auto rest = smallNumber(w, i, limit, after)) {
            end = after;
            return 2000 + *rest;
        }
        end = at + 2;
        return 2000;
    }
    // "nineteen ninety eight", "twenty twenty five", "twenty oh five", "twenty ten"
    std::optional<int> century = teenOf(w[at]);
    if (!century) century = lookup(kTens, w[at]);
    if (!century || (*century != 18 && *century != 19 && *century != 20 && *century != 21)) return std::nullopt;
    std::size_t i = at + 1;
    // A zero word must be followed by a unit from 1 to 9: "twenty oh five" gives 20 * 100 + 5 =
    // 2005.
    if (i < limit && (w[i] == "oh" || w[i] == "o" || w[i] == "zero")) {
        if (i + 1 < limit) {
            if (const auto unit = unitOf(w[i + 1]); unit && *unit > 0) {
                end = i + 2;
                return *century * 100 + *unit;
            }
        }
        return std::nullopt;
    }
    // A bare unit is not enough here: "twenty five" stays a plain 25 and does not become 2005.
    // "nineteen ninety eight" gives 19 * 100 + 98 = 1998.
    if (i < limit && (lookup(kTens, w[i]) || teenOf(w[i]))) {
        std::size_t after = 0;
        // Cannot come back empty, because the condition above found the word in one of the tables
        // smallNumber() uses.
        const auto rest = smallNumber(w, i, limit, after);
        end = after;
        return *century * 100 + *rest;
    }
    return std::nullopt;
}

// A day of the month: "third", "3rd", "twenty first", "three", "twenty three", "3".
std::optional<int> readDayOfMonth(const Words& w, std::size_t at, std::size_t limit, std::size_t& end)
{
    // The result is not held to a month's length, so "ninety" yields 90; readDate() does that
    // check once it knows month and year.
    if (at >= limit) return std::nullopt;
    if (const auto ordinal = lookup(kOrdinals, w[at])) {
        end = at + 1;
        return *ordinal;
    }
    // "twenty first" is a tens word plus an ordinal below 10: 20 + 1 = 21.
    if (const auto tens = lookup(kTens, w[at]); tens && at + 1 < limit) {
        if (const auto ordinal = lookup(kOrdinals, w[at + 1]); ordinal && *ordinal < 10) {
            end = at + 2;
            return *tens + *ordinal;
        }
    }
    // Covers written forms the table lacks, such as "15th". Ordinary words with the same ending,
    // such as "month", fail the check that digits come before it.
    if (endsWith(w[at], "th") || endsWith(w[at], "st") || endsWith(w[at], "nd") || endsWith(w[at], "rd")) {
        const std::string_view digits = std::string_view(w[at]).substr(0, w[at].size() - 2);
        if (!digits.empty() && digits.size() <= 2 && isDigit(digits[0]) && isDigit(digits.back())) {
            end = at + 1;
            return std::stoi(std::string(digits));
        }
    }
    bool integral = true;
    if (w[at].size() <= 2 && digitToken(w[at], integral) && integral) {
        end = at + 1;
        return std::stoi(w[at]);
    }
    std::size_t after = 0;
    if (const auto small = smallNumber(w, at, limit, after)) {
        end = after;
        return *small;
    }
    return std::nullopt;
}

std::optional<int> monthOf(std::string_view w)
{
    // Matches full names only and counts from 1. "may" matches as a verb too, so readDate() also
    // demands a day beside it.
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (kMonths[i] == w) return static_cast<int>(i) + 1;
    return std::nullopt;
}

int daysIn(int year, int month)
{
    // The month must be 1 to 12, since it indexes the table unchecked.
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // By this rule 2000 is a leap year and 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

Words words(std::string_view text)
{
    Words result;
    std::string current;
    // Skips empty words, so a run of separators adds nothing. The clear() is needed because a
    // moved-from string has unspecified content.
    const auto endWord = [&] {
        if (!current.empty()) result.push_back(std::move(current));
        current.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digitBefore = !current.empty() && isDigit(current.back());
        const bool digitAfter = i + 1 < text.size() && isDigit(text[i + 1]);
        if (isLetter(c)) {
            current += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        } else if (isDigit(c)) {
            // Digits and letters share a word, so "750k" stays whole for digitToken().
            current += c;
        } else if (c == '\'') {
            // joins "don't" into "dont"
        } else if (c == '.' && digitBefore && digitAfter) {
            // A dot stays only between two digits: "2.5" is one word, while the full stop after
            // "5." ends it.
            current += '.';
        } else if (c == ',' && digitBefore && digitAfter) {
            // "1,000"
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            // U+2019, the typographic apostrophe, joins like "'"; other bytes stay in the word.
            if (i + 2 < text.size() && text.substr(i, 3) == "\xe2\x80\x99") {
                // The character has three bytes; two are skipped here and the loop steps over the
                // third.
                i += 2;
                continue;
            }
            current += c;
        } else {
            // The open word must be closed before the symbol gets its own, or "50%" would come out
            // as "percent" before "50". A hyphen only separates, so "twenty-five" becomes the two
            // words smallNumber() expects.
            endWord();
            if (c == '%')
                result.emplace_back("percent");
            else if (c == '$')
                result.emplace_back("$");
            else if (c == '&')
                result.emplace_back("and");
            else if (c == '@')
                result.emplace_back("at");
        }
    }
    // The last word has no separator after it, so it is added here.
    endWord();
    return result;
}

std::string stem(std::string_view word)
{
    // The result need not be an English word and is only good for comparison with other stems:
    // "quotes", "quoted" and "quoting" all end as "quot".
    std::string w(word);
    if (w.size() <= 3) return w;
    // A word with a digit in it, such as an amount or a code, must not lose letters.
    for (const char c : w)
        if (isDigit(c)) return w;
    // The plural goes first so that the endings below can show: "cancellations" becomes
    // "cancellation", then "cancellat", then "cancell", the same stem as "cancelled". Endings such
    // as those of "loss", "status" and "basis" are kept.
    if (endsWith(w, "ies") && w.size() > 4)
        w = w.substr(0, w.size() - 3) + "y";
    else if (endsWith(w, "sses") || endsWith(w, "ches") || endsWith(w, "shes") || endsWith(w, "xes"))
        w.resize(w.size() - 2);
    else if (endsWith(w, "s") && !endsWith(w, "ss") && !endsWith(w, "us") && !endsWith(w, "is"))
        w.pop_back();
    // The lengths keep short words whole in which these letters are no suffix, such as "bring",
    // "need" and "region".
    if (endsWith(w, "ing") && w.size() > 5)
        w.resize(w.size() - 3);
    else if (endsWith(w, "ed") && w.size() > 4)
        w.resize(w.size() - 2);
    else if (endsWith(w, "ion") && w.size() > 6)
        w.resize(w.size() - 3);
    if (endsWith(w, "e") && w.size() > 4) w.pop_back();
    if (endsWith(w, "at") && w.size() > 7) w.resize(w.size() - 2);
    return w;
}

std::string joined(const Words& words, std::size_t from, std::size_t to)
{
    std::string text;
    // `to` is exclusive and may lie past the last word; an empty range gives an empty text.
    for (std::size_t i = from; i < to && i < words.size(); ++i) {
        if (!text.empty()) text += ' ';
        text += words[i];
    }
    return text;
}

std::string titleCase(const Words& words, std::size_t from, std::size_t to)
{
    std::string text = joined(words, from, to);
    bool start = true;
    // Only an ASCII letter at the start of a word changes. Words that start with a digit or
    // another character stay as they are.
    for (char& c : text) {
        if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        start = c == ' ';
    }
    return text;
}

std::optional<Number> readNumber(const Words& w, std::size_t at, std::size_t limit)
{
    // The kind of the previous word decides which words may follow. `current` collects the part
    // below the next scale word and `total` the parts already scaled: "two million five hundred
    // thousand" puts 2 * 1e6 into `total`, builds 5 * 100 in `current` and then adds 500 * 1e3,
    // giving 2,500,000.
    enum class Kind { None, Unit, Teen, Tens, Hundred, Scale, Digits };
    Number number;
    number.begin = at;
    std::size_t i = at;
    bool negative = false;
    // Sign and "$" are optional and only prepare the result; if no number follows, the whole
    // reading fails.
    if (i < limit && (w[i] == "minus" || w[i] == "negative")) {
        negative = true;
        ++i;
    }
    if (i < limit && w[i] == "$") {
        number.money = true;
        ++i;
    }
    double total = 0;
    double current = 0;
    // Larger than any scale word, so the first one is accepted; after that each must be smaller
    // than the one before.
    double lastScale = 1e18;
    Kind last = Kind::None;
    bool done = false;

    const auto nextIsScaleOrPoint = [&](std::size_t j) {
        return j < limit && (scaleOf(w[j]) || w[j] == "hundred" || w[j] == "point");
    };

    while (i < limit && !done) {
        const std::string& t = w[i];
        bool integral = true;
        // "to" and "for" are mostly ordinary words, so they count as digits only after a tens word
        // ("twenty for" is 24) or at the start when "hundred", "point" or a scale follows.
        std::optional<int> unit = unitOf(t);
        if (!unit && (last == Kind::Tens || (last == Kind::None && nextIsScaleOrPoint(i + 1))))
            unit = lookup(kHomophones, t);
        // "a" counts as 1 only before "hundred" or a scale word, so "a million" is a number and "a
        // policy" is not.
        if (last == Kind::None && t == "a" && nextIsScaleOrPoint(i + 1) && w[i + 1] != "point") {
            current = 1;
            last = Kind::Unit;
            ++i;
        } else if (last == Kind::None && t == "half" && i + 2 < limit && w[i + 1] == "a" && scaleOf(w[i + 2])) {
            total = 0.5 * *scaleOf(w[i + 2]);
            number.integral = total == std::floor(total);
            last = Kind::Scale;
            i += 3;
            done = true;
        } else if (const auto digits = digitToken(t, integral)) {
            // Written digits can only open a number, so "5 10" is read as two.
            if (last != Kind::None) break;
            current = digits->first;
            number.integral = integral;
            last = Kind::Digits;
            ++i;
            // A suffix completes the number: "2.5m" gives 2,500,000, which is whole again. Without
            // one the digits stay in `current`, so "42 million" can go on.
            if (digits->second > 1) {
                total += current * digits->second;
                current = 0;
                number.integral = total == std::floor(total);
                done = true;
            }
        } else if (unit) {
            // A unit may follow a tens word, "hundred" or a scale, but "five six" is two numbers.
            if (last == Kind::Unit || last == Kind::Teen || last == Kind::Digits) break;
            current += *unit;
            last = Kind::Unit;
            ++i;
        } else if (const auto teen = teenOf(t)) {
            // Teens and tens cannot follow a tens word either, so "twenty fifteen" gives 20 and
            // leaves "fifteen" for the next reading.
            if (last == Kind::Unit || last == Kind::Teen || last == Kind::Tens || last == Kind::Digits) break;
            current += *teen;
            last = Kind::Teen;
            ++i;
        } else if (const auto tens = lookup(kTens, t)) {
            if (last == Kind::Unit || last == Kind::Teen || last == Kind::Tens || last == Kind::Digits) break;
            current += *tens;
            last = Kind::Tens;
            ++i;
        } else if (t == "hundred") {
            // Needs a count from above 0 to below 100 in front: "twelve hundred" is 1200, while
            // "hundred" alone starts no number.
            if (last == Kind::None || last == Kind::Hundred || std::fmod(current, 100) != current || current == 0)
                break;
            current *= 100;
            last = Kind::Hundred;
            ++i;
        } else if (const auto scale = scaleOf(t)) {
            // A scale needs a count of its own and must be smaller than the scale before it.
            if (last == Kind::None || last == Kind::Scale || *scale >= lastScale || current == 0) break;
            total += current * *scale;
            current = 0;
            lastScale = *scale;
            last = Kind::Scale;
            ++i;
            // A fraction ends the number at its scale: "2.5 million" is complete at 2,500,000.
            if (!number.integral) {
                number.integral = total == std::floor(total);
                break;
            }
            // "two million five hundred thousand" goes on; "two million forty two employees"
            // is two numbers: only "and", "hundred" or a smaller scale carry the number on.
            if (i + 1 < limit && w[i] == "and" && isNumberWord(w, i + 1, limit)) {
                ++i;
                continue;
            }
            // Looks at no more than four words and stops at the first that is no number word. So
            // "two thousand twenty five" yields 2000 here and leaves 25, whereas readYear() takes
            // the same words as 2025.
            bool carries = false;
            for (std::size_t j = i; j < limit && j < i + 4; ++j) {
                if (w[j] == "hundred" || (scaleOf(w[j]) && *scaleOf(w[j]) < *scale)) {
                    carries = true;
                    break;
                }
                if (!isNumberWord(w, j, limit)) break;
            }
            if (!carries) break;
        } else if (t == "and" && last == Kind::Hundred && isNumberWord(w, i + 1, limit)) {
            // `last` stays at Hundred, so "two hundred and five" goes on to 205.
            ++i;
        } else if (t == "and" && i + 2 < limit && w[i + 1] == "a" && w[i + 2] == "half"
                   && (last == Kind::Unit || last == Kind::Teen || last == Kind::Tens || last == Kind::Digits)) {
            // "two and a half million" makes 2.5 first and then, with the scale below, 2,500,000.
            current += 0.5;
            number.integral = false;
            i += 3;
            if (i < limit && scaleOf(w[i])) {
                total += current * *scaleOf(w[i]);
                current = 0;
                number.integral = total == std::floor(total);
                ++i;
            }
            done = true;
        } else if ((t == "point" || t == "dot") && last != Kind::None && last != Kind::Scale && number.integral) {
            // Digits are gathered as text to keep zeros: "three point oh five" collects "05" and
            // adds 0.05. Requiring an integral number above rules out a second point.
            std::string fraction;
            std::size_t j = i + 1;
            while (j < limit) {
                if (const auto d = unitOf(w[j])) {
                    fraction += static_cast<char>('0' + *d);
                } else if (w[j] == "oh") {
                    fraction += '0';
                } else {
                    bool digitsIntegral = true;
                    const auto digits = digitToken(w[j], digitsIntegral);
                    // A written word joins the fraction only if it has no dot, no scale suffix and
                    // at most six characters.
                    if (!digits || !digitsIntegral || digits->second != 1 || w[j].size() > 6) break;
                    fraction += w[j];
                }
                ++j;
            }
            // Leaves before the index moves, so in "two point" the result is 2 and "point" stays
            // unread.
            if (fraction.empty()) break;
            current += std::stod("0." + fraction);
            number.integral = false;
            i = j;
            if (i < limit && scaleOf(w[i])) {
                total += current * *scaleOf(w[i]);
                current = 0;
                number.integral = total == std::floor(total);
                ++i;
            }
            done = true;
        } else {
            break;
        }
    }
    if (last == Kind::None) return std::nullopt;
    double value = total + current;
    // "fifty k", "two m", "two point five mil"
    if (i < limit && last != Kind::Scale) {
        // Short forms count only when no scale word came before: "fifty k" is 50,000.
        if (w[i] == "k") {
            value *= 1e3;
            ++i;
        } else if (w[i] == "m" || w[i] == "mil" || w[i] == "mill") {
            value *= 1e6;
            ++i;
        } else if (w[i] == "bn") {
            value *= 1e9;
            ++i;
        }
        number.integral = value == std::floor(value);
    }
    if (i + 1 < limit && w[i] == "per" && w[i + 1] == "cent") {
        number.percent = true;
        i += 2;
    } else if (i < limit && (w[i] == "percent" || w[i] == "pc")) {
        number.percent = true;
        ++i;
    } else if (i < limit && isMoneyWord(w[i])) {
        number.money = true;
        ++i;
    } else if (i + 1 < limit && (w[i] == "us" || w[i] == "canadian" || w[i] == "australian") && isMoneyWord(w[i + 1])) {
        // Words such as "us" are taken only together with a money word, since "us" is also a
        // pronoun.
        number.money = true;
        i += 2;
    }
    number.value = negative ? -value : value;
    // Includes the percent or money words, so findNumbers() resumes behind them.
    number.end = i;
    return number;
}

std::vector<Number> findNumbers(const Words& words, std::size_t from, std::size_t to)
{
    std::vector<Number> found;
    // Always moves forward, because a successful reading takes at least one word. "twenty five
    // employees and 3 offices" gives 25 and 3.
    for (std::size_t i = from; i < to;) {
        if (const auto number = readNumber(words, i, to)) {
            found.push_back(*number);
            i = number->end;
        } else {
            ++i;
        }
    }
    return found;
}

std::string readDigits(const Words& w, std::size_t at, std::size_t limit, std::size_t& end)
{
    // Groups are joined as text and not added up, so zeros survive: "twenty five oh one" gives
    // "2501". The length is checked before each group, so the last group may carry the result past
    // 12 digits.
    std::string digits;
    std::size_t i = at;
    while (i < limit && digits.size() < 12) {
        const std::string& t = w[i];
        bool integral = true;
        // Must come before the plain unit case, which would take "five" alone. Here "five hundred
        // twelve" adds up to 512 and appends "512".
        if (const auto unit = unitOf(t); unit && *unit > 0 && i + 1 < limit && w[i + 1] == "hundred") {
            // "five hundred", "five hundred twelve"
            int value = *unit * 100;
            i += 2;
            if (i < limit && w[i] == "and") ++i;
            std::size_t after = 0;
            if (const auto rest = smallNumber(w, i, limit, after)) {
                value += *rest;
                i = after;
            }
            digits += std::to_string(value);
        } else if (const auto unit = unitOf(t)) {
            digits += static_cast<char>('0' + *unit);
            ++i;
        } else if (t == "oh" && !digits.empty()) {
            // "oh" is a zero only after a digit; at the start it may be an exclamation.
            digits += '0';
            ++i;
        } else if (const auto teen = teenOf(t)) {
            if (i + 1 < limit && w[i + 1] == "hundred") {
                digits += std::to_string(*teen * 100);
                i += 2;
            } else {
                digits += std::to_string(*teen);
                ++i;
            }
        } else if (lookup(kTens, t)) {
            std::size_t after = 0;
            digits += std::to_string(*smallNumber(w, i, limit, after));
            i = after;
        } else if (t == "double" && i + 1 < limit && unitOf(w[i + 1])) {
            digits += std::string(2, static_cast<char>('0' + *unitOf(w[i + 1])));
            i += 2;
        } else if (digitToken(t, integral) && integral && t.find_first_not_of("0123456789") == std::string::npos) {
            // Unlike readNumber(), this refuses a scale suffix, so "5k" ends the digits.
            digits += t;
            ++i;
        } else {
            break;
        }
    }
    // Set on failure too: an empty result leaves it equal to `at`.
    end = i;
    return digits;
}

std::optional<Date> readDate(const Words& w, std::size_t at, std::size_t limit, const Day& today)
{
    std::size_t i = at;
    Date date;
    date.begin = at;
    int month = 0;
    int day = 0;
    if (i < limit && w[i] == "the") ++i;
    if (i < limit && monthOf(w[i])) {
        // "march third [twenty twenty five]"; a month followed straight by a year has no day.
        month = *monthOf(w[i]);
        ++i;
        std::size_t yearEnd = 0;
        // Without this check "march twenty twenty five" would be taken as 20 March. "march twenty
        // five" is no year to readYear() and goes on as day 25.
        if (readYear(w, i, limit, yearEnd)) return std::nullopt;
        if (i < limit && w[i] == "the") ++i;
        std::size_t dayEnd = 0;
        const auto d = readDayOfMonth(w, i, limit, dayEnd);
        if (!d) return std::nullopt;
        day = *d;
        i = dayEnd;
    } else {
        // "[the] third [of] march [twenty twenty five]"
        std::size_t dayEnd = 0;
        const auto d = readDayOfMonth(w, i, limit, dayEnd);
        if (!d) return std::nullopt;
        i = dayEnd;
        if (i < limit && w[i] == "of") ++i;
        // A day without a month, as in "the third", is no date.
        if (i >= limit || !monthOf(w[i])) return std::nullopt;
        day = *d;
        month = *monthOf(w[i]);
        ++i;
    }
    if (i < limit && w[i] == "of") ++i;
    std::size_t yearEnd = 0;
    int year = 0;
    if (const auto y = readYear(w, i, limit, yearEnd)) {
        year = *y;
        i = yearEnd;
    } else {
        // No year came after the "of", so it is given back and stays outside the date.
        if (i > 0 && w[i - 1] == "of") --i;
        // Without a spoken year the date is the next one from today on: if today is 10 March,
        // "march third" falls in the next year and "march tenth" is today.
        year = today.year;
        if (month < today.month || (month == today.month && day < today.day)) ++year;
    }
    // Checked last because the length of February depends on the year, whether spoken or assumed.
    // This also stops days such as 90 that readDayOfMonth() lets through.
    if (day < 1 || day > daysIn(year, month)) return std::nullopt;
    date.day = {year, month, day};
    date.end = i;
    return date;
}

std::string isoDate(const Day& day)
{
    // Ten characters and the terminator fit for a four-digit year; snprintf would cut a longer
    // text off and not overrun the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

std::string plainNumber(double value)
{
    char text[64];
    // The tolerance keeps a tiny floating-point residue from bringing out decimals on a whole
    // number.
    if (std::fabs(value - std::round(value)) < 1e-9) {
        std::snprintf(text, sizeof text, "%.0f", std::round(value));
    } else {
        // Rounds to two decimals and then drops the zeros at the end: 2.5 becomes "2.50" and then
        // "2.5".
        std::snprintf(text, sizeof text, "%.2f", value);
        std::string s(text);
        while (s.back() == '0')
            s.pop_back();
        return s;
    }
    return text;
}

} // namespace sandbox::spoken
