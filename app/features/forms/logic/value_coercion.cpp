#include "features/forms/logic/value_coercion.h"

#include "core/json/json_text.h"
#include "core/llm/llm_field.h"
#include "features/forms/data/models/reference_records.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace tarnwell::forms {

using Json = nlohmann::ordered_json;
using llm::LlmFieldSpec;

namespace coercion {

namespace {

// The text of a value: its text form, trimmed; a null value has none.
std::optional<QString> textOf(const Json& value)
{
    if (value.is_null()) return std::nullopt;
    return json::textForm(value).trimmed();
}

// A non-empty trimmed text, or nothing.
std::optional<QString> nonEmptyTextOf(const Json& value)
{
    auto text = textOf(value);
    if (!text || text->isEmpty()) return std::nullopt;
    return text;
}

// m × 10^scale for the decimal digits m, rounded half away from zero; nothing beyond 64 bits.
std::optional<std::int64_t> roundedDecimal(bool negative, QStringView digits, long long scale)
{
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == u'0')
        ++first;
    digits = digits.mid(first);
    if (digits.isEmpty()) return 0;

    // The magnitude may reach 2^63 only for a negative number.
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    const auto append = [limit](std::uint64_t& acc, unsigned digit) {
        if (acc > (limit - digit) / 10) return false;
        acc = acc * 10 + digit;
        return true;
    };

    std::uint64_t magnitude = 0;
    qsizetype kept = digits.size();
    bool roundUp = false;
    if (scale < 0) {
        const long long dropped = -scale;
        if (dropped > digits.size()) return 0; // below one half
        kept = digits.size() - qsizetype(dropped);
        roundUp = digits[kept].unicode() >= u'5';
    }
    for (qsizetype i = 0; i < kept; ++i)
        if (!append(magnitude, unsigned(digits[i].unicode() - u'0'))) return std::nullopt;
    for (long long i = 0; i < scale; ++i)
        if (!append(magnitude, 0)) return std::nullopt;
    if (roundUp) {
        if (magnitude == limit) return std::nullopt;
        ++magnitude;
    }
    if (!negative) return std::int64_t(magnitude);
    return magnitude == std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
               ? std::numeric_limits<std::int64_t>::min()
               : -std::int64_t(magnitude);
}

// A decimal exponent, saturated far beyond anything that fits 64 bits.
long long exponentOf(QStringView text)
{
    if (text.isEmpty()) return 0;
    const bool negative = text.front() == u'-';
    if (text.front() == u'-' || text.front() == u'+') text = text.mid(1);
    long long value = 0;
    for (QChar c : text) {
        value = value * 10 + (c.unicode() - u'0');
        if (value > 100000) break;
    }
    return negative ? -value : value;
}

// The power of ten a scale word or suffix stands for.
long long scaleOf(QStringView word)
{
    if (word.isEmpty()) return 0;
    if (word == u"k" || word == u"thousand") return 3;
    if (word == u"b" || word == u"bn" || word == u"billion") return 9;
    return 6; // m, mm, mn, mln, million
}

const QHash<QString, QString>& threeLetterCodes()
{
    static const QHash<QString, QString> table{{QStringLiteral("USA"), QStringLiteral("US")},
                                               {QStringLiteral("GBR"), QStringLiteral("GB")},
                                               {QStringLiteral("ARE"), QStringLiteral("AE")},
                                               {QStringLiteral("CAN"), QStringLiteral("CA")},
                                               {QStringLiteral("MEX"), QStringLiteral("MX")}};
    return table;
}

QString withAlias(const QString& normalized)
{
    static const QHash<QString, QString> aliases{
        {QStringLiteral("united states of america"), QStringLiteral("united states")},
        {QStringLiteral("u s a"), QStringLiteral("united states")},
        {QStringLiteral("usa"), QStringLiteral("united states")},
        {QStringLiteral("u s"), QStringLiteral("united states")},
        {QStringLiteral("uk"), QStringLiteral("united kingdom")},
        {QStringLiteral("u k"), QStringLiteral("united kingdom")}};
    return aliases.value(normalized, normalized);
}

bool isTwoAsciiLetters(const QString& upper)
{
    return upper.size() == 2 && upper[0] >= u'A' && upper[0] <= u'Z' && upper[1] >= u'A' && upper[1] <= u'Z';
}

// US states (with DC) and Canadian provinces and territories. At the end of an address line such a
// code names the state: "Springfield, IL" is in Illinois, not Israel.
bool isStateOrProvinceCode(const QString& text)
{
    static const QSet<QString> codes{
        QStringLiteral("AL"), QStringLiteral("AK"), QStringLiteral("AZ"), QStringLiteral("AR"), QStringLiteral("CA"),
        QStringLiteral("CO"), QStringLiteral("CT"), QStringLiteral("DE"), QStringLiteral("DC"), QStringLiteral("FL"),
        QStringLiteral("GA"), QStringLiteral("HI"), QStringLiteral("ID"), QStringLiteral("IL"), QStringLiteral("IN"),
        QStringLiteral("IA"), QStringLiteral("KS"), QStringLiteral("KY"), QStringLiteral("LA"), QStringLiteral("ME"),
        QStringLiteral("MD"), QStringLiteral("MA"), QStringLiteral("MI"), QStringLiteral("MN"), QStringLiteral("MS"),
        QStringLiteral("MO"), QStringLiteral("MT"), QStringLiteral("NE"), QStringLiteral("NV"), QStringLiteral("NH"),
        QStringLiteral("NJ"), QStringLiteral("NM"), QStringLiteral("NY"), QStringLiteral("NC"), QStringLiteral("ND"),
        QStringLiteral("OH"), QStringLiteral("OK"), QStringLiteral("OR"), QStringLiteral("PA"), QStringLiteral("RI"),
        QStringLiteral("SC"), QStringLiteral("SD"), QStringLiteral("TN"), QStringLiteral("TX"), QStringLiteral("UT"),
        QStringLiteral("VT"), QStringLiteral("VA"), QStringLiteral("WA"), QStringLiteral("WV"), QStringLiteral("WI"),
        QStringLiteral("WY"), QStringLiteral("AB"), QStringLiteral("BC"), QStringLiteral("MB"), QStringLiteral("NB"),
        QStringLiteral("NL"), QStringLiteral("NS"), QStringLiteral("NT"), QStringLiteral("NU"), QStringLiteral("ON"),
        QStringLiteral("PE"), QStringLiteral("QC"), QStringLiteral("SK"), QStringLiteral("YT")};
    return codes.contains(text.toUpper());
}

// The two-letter step of the country rules: a code stands for itself when no list is loaded to
// check it against, or when a loaded country has it.
std::optional<QString> twoLetterCode(const QString& text, const std::vector<Country>& countries)
{
    const QString upper = text.toUpper();
    if (!isTwoAsciiLetters(upper)) return std::nullopt;
    if (countries.empty()) return upper;
    for (const Country& country : countries)
        if (country.code.toUpper() == upper) return upper;
    return std::nullopt;
}

// Whether the normalised text needle appears in haystack as whole words: "united states" is in
// "united states of america", "india" is not in "indiana".
bool containsWords(const QString& haystack, const QString& needle)
{
    if (needle.isEmpty()) return false;
    for (qsizetype from = haystack.indexOf(needle); from >= 0; from = haystack.indexOf(needle, from + 1)) {
        const qsizetype end = from + needle.size();
        if ((from == 0 || haystack[from - 1] == u' ') && (end == haystack.size() || haystack[end] == u' ')) return true;
    }
    return false;
}

struct NamedCode {
    QString code;       // as stored: an option key, or a country's code
    QString normalized; // its label or name, normalised
};

std::vector<NamedCode> normalizedLabels(const LlmFieldSpec& field)
{
    std::vector<NamedCode> out;
    if (!field.optionLabels) return out;
    out.reserve(field.optionLabels->size());
    for (const auto& [key, label] : *field.optionLabels)
        out.push_back({key, normalizeToken(label)});
    return out;
}

// Countries with a code and a name, codes in upper case: a nameless one would be found in any text.
std::vector<NamedCode> namedCountries(const std::vector<Country>& countries)
{
    std::vector<NamedCode> out;
    out.reserve(countries.size());
    for (const Country& country : countries) {
        if (country.code.isEmpty()) continue;
        QString name = normalizeToken(country.name);
        if (!name.isEmpty()) out.push_back({country.code.toUpper(), std::move(name)});
    }
    return out;
}

std::optional<QString> exactMatch(const std::vector<NamedCode>& entries, const QString& normalized)
{
    if (normalized.isEmpty()) return std::nullopt;
    for (const NamedCode& entry : entries)
        if (entry.normalized == normalized) return entry.code;
    return std::nullopt;
}

std::optional<QString> wordMatch(const std::vector<NamedCode>& entries, const QString& normalized)
{
    if (normalized.isEmpty()) return std::nullopt;
    for (const NamedCode& entry : entries)
        if (!entry.normalized.isEmpty()
            && (containsWords(entry.normalized, normalized) || containsWords(normalized, entry.normalized)))
            return entry.code;
    return std::nullopt;
}

// The key whose label the text names: an equal label first, then the first label that contains
// the text or is contained in it (the first in option order, not the closest).
std::optional<QString> matchOptionKeyByLabel(const LlmFieldSpec& field, const QString& text)
{
    if (!field.optionLabels || field.optionLabels->empty()) return std::nullopt;
    const QString wanted = normalizeToken(text);
    if (wanted.isEmpty()) return std::nullopt;
    const std::vector<NamedCode> labels = normalizedLabels(field);
    if (auto key = exactMatch(labels, wanted)) return key;
    for (const NamedCode& label : labels)
        if (label.normalized.contains(wanted) || wanted.contains(label.normalized)) return label.code;
    return std::nullopt;
}

bool offers(const LlmFieldSpec& field, const QString& text)
{
    return field.options && field.options->contains(text);
}

Json stored(const QString& value)
{
    return Json(value.toStdString());
}

Json yesNo(const Json& value)
{
    const auto given = nonEmptyTextOf(value);
    if (!given) return nullptr;
    const QString lower = given->toLower();
    if (lower == u"yes" || lower == u"true" || lower == u"1") return "yes";
    if (lower == u"no" || lower == u"false" || lower == u"0") return "no";
    return nullptr;
}

Json confirm(const Json& value)
{
    const auto given = nonEmptyTextOf(value);
    if (!given) return nullptr;
    const QString lower = given->toLower();
    if (lower == u"confirmed" || lower == u"true" || lower == u"yes" || lower == u"1") return "confirmed";
    if (lower == u"notconfirmed" || lower == u"false" || lower == u"no" || lower == u"0") return "notconfirmed";
    return nullptr;
}

Json slider(const LlmFieldSpec& field, const Json& value)
{
    const auto v = parseIntLoose(value);
    if (!v) return nullptr;
    const std::int64_t low = field.min.value_or(0);
    constexpr std::int64_t kOpenRange = 1000000;
    const std::int64_t high = field.max && *field.max > low ? *field.max
                              : low > std::numeric_limits<std::int64_t>::max() - kOpenRange
                                  ? std::numeric_limits<std::int64_t>::max()
                                  : low + kOpenRange;
    const std::int64_t step = field.increment && *field.increment >= 1 ? *field.increment : 1;
    // In floating point, as the steps are counted: (v - low) itself may not fit 64 bits.
    const double steps = std::round((double(*v) - double(low)) / double(step));
    const double snapped = double(low) + double(step) * steps;
    if (snapped <= double(low)) return low;
    if (snapped >= double(high)) return high;
    return std::int64_t(snapped);
}

Json option(const LlmFieldSpec& field, const Json& value)
{
    const auto given = nonEmptyTextOf(value);
    if (!given) return nullptr;
    if (offers(field, *given)) return stored(*given);
    if (auto key = matchOptionKeyByLabel(field, *given)) return stored(*key);
    return stored(*given);
}

// Every exact step (key, label, code, three-letter code, alias, name) before any containment, and
// containment by whole words: with the country list as labels, "uk" must not find Ukraine, nor
// "Indiana" India.
Json country(const LlmFieldSpec& field, const Json& value, const std::vector<Country>& countries)
{
    const auto given = nonEmptyTextOf(value);
    if (!given) return nullptr;
    if (offers(field, *given)) return stored(*given);
    const std::vector<NamedCode> labels = normalizedLabels(field);
    const QString normalized = normalizeToken(*given);
    if (auto key = exactMatch(labels, normalized)) return stored(*key);
    if (auto code = twoLetterCode(*given, countries)) return stored(*code);
    const QString upper = given->toUpper();
    if (upper.size() == 3) {
        const auto it = threeLetterCodes().constFind(upper);
        if (it != threeLetterCodes().cend()) return stored(*it);
    }
    const QString wanted = withAlias(normalized);
    if (wanted != normalized)
        if (auto key = exactMatch(labels, wanted)) return stored(*key);
    const std::vector<NamedCode> names = namedCountries(countries);
    if (auto code = exactMatch(names, wanted)) return stored(*code);
    if (auto key = wordMatch(labels, wanted)) return stored(*key);
    if (auto code = wordMatch(names, wanted)) return stored(*code);
    return stored(*given);
}

Json address(const Json& value, const std::vector<Country>& countries)
{
    Json out = Json::object();
    if (value.is_object()) {
        static const std::vector<std::pair<const char*, std::vector<const char*>>> members{
            {"street", {"street", "line1", "address1"}},
            {"city", {"city", "town"}},
            {"state", {"state", "province", "region"}},
            {"zip", {"zip", "postal", "postalCode", "postcode"}},
            {"country", {"country", "countryCode"}}};
        for (const auto& [member, keys] : members) {
            for (const char* key : keys) {
                const auto it = value.find(key);
                if (it == value.end()) continue;
                const auto found = nonEmptyTextOf(*it);
                if (!found) continue;
                if (std::string_view(member) == "country")
                    out[member] = stored(coerceCountryToCode(*found, countries).value_or(*found));
                else
                    out[member] = stored(*found);
                break;
            }
        }
    } else {
        const auto given = nonEmptyTextOf(value);
        if (!given) return nullptr;
        QStringList parts;
        for (const QString& part : given->split(u','))
            if (const QString trimmed = part.trimmed(); !trimmed.isEmpty()) parts << trimmed;
        if (parts.isEmpty()) return nullptr;
        out["street"] = stored(parts.front());
        if (parts.size() >= 2 && isStateOrProvinceCode(parts.back())) {
            out["state"] = stored(parts.back().toUpper());
            parts.removeLast();
        } else if (parts.size() >= 2) {
            if (auto code = coerceCountryToCode(parts.back(), countries)) {
                out["country"] = stored(*code);
                parts.removeLast();
            }
        }
        if (parts.size() >= 2) out["city"] = stored(parts[1]);
        if (parts.size() >= 3 && !out.contains("state")) {
            static const QRegularExpression stateAndZip(
                QStringLiteral("^([A-Za-z]{2,})\\s+([0-9]{4,10}(?:-[0-9]{4})?)$"));
            const auto match = stateAndZip.match(parts[2]);
            if (match.hasMatch()) {
                out["state"] = stored(match.captured(1).toUpper());
                out["zip"] = stored(match.captured(2));
            } else {
                out["state"] = stored(parts[2]);
            }
        }
    }
    if (out.empty()) return nullptr;
    return out;
}

} // namespace

QString normalizeToken(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text.toLower()) {
        if (c == u'&')
            out += QLatin1String("and");
        else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
        else
            out += u' ';
    }
    return out.simplified();
}

std::optional<std::int64_t> parseIntLoose(const Json& value)
{
    if (value.is_null()) return std::nullopt;
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double rounded = std::round(value.get<double>());
        // Both bounds are exact doubles; converting anything outside them would be undefined.
        constexpr double lowest = -9223372036854775808.0;
        if (!(rounded >= lowest && rounded < -lowest)) return std::nullopt;
        return std::int64_t(rounded);
    }

    QString s = textOf(value).value_or(QString()).toLower();
    if (s.isEmpty()) return std::nullopt;
    s.remove(u',');

    // One number, as spoken or written: currency signs, codes and words around it, a scale after
    // it ("2.5 million", "£1.2m", "€750k", "2.5M USD"). A decimal point is a point: dropping it
    // would read 2.5 million as 25.
    static const QRegularExpression amount(
        QStringLiteral("^(?:(?:(?>[a-z]+)|[$£€¥])\\s*)*?(-?)\\s*(?:[$£€¥]\\s*)?"
                       "(?:([0-9]+)(?:\\.([0-9]+))?|\\.([0-9]+))(?:e([-+]?[0-9]+))?"
                       "(?:\\s*(k|thousand|m|mm|mn|mln|million|b|bn|billion)(?![a-z]))?"
                       "(?:\\s*(?:(?>[a-z]+)|[$£€¥]))*\\s*$"));
    if (const auto match = amount.match(s); match.hasMatch()) {
        const QString fraction = match.captured(3) + match.captured(4);
        return roundedDecimal(!match.captured(1).isEmpty(), QString(match.captured(2) + fraction),
                              exponentOf(match.capturedView(5)) + scaleOf(match.capturedView(6)) - fraction.size());
    }
    // Otherwise a single run of digits among other text ("approx. 42 staff"); two numbers, or
    // digits beside a point that did not read as one number, are no value.
    static const QRegularExpression lone(QStringLiteral("^[^0-9]*?(-?)(?<!\\.)([0-9]+)[^0-9]*$"));
    const auto match = lone.match(s);
    if (!match.hasMatch()) return std::nullopt;
    return roundedDecimal(!match.captured(1).isEmpty(), match.capturedView(2), 0);
}

std::optional<QString> coerceCountryToCode(const QString& text, const std::vector<Country>& countries)
{
    const QString given = text.trimmed();
    if (given.isEmpty()) return std::nullopt;
    if (auto code = twoLetterCode(given, countries)) return code;
    const QString wanted = withAlias(normalizeToken(given));
    const std::vector<NamedCode> names = namedCountries(countries);
    if (auto code = exactMatch(names, wanted)) return code;
    return wordMatch(names, wanted);
}

} // namespace coercion

Json coerceValueForField(const LlmFieldSpec& field, const Json& value, const std::vector<Country>& countries)
{
    const QString& type = field.type;
    if (type == u"yesno") return coercion::yesNo(value);
    if (type == u"confirm") return coercion::confirm(value);
    if (type == u"slider") return coercion::slider(field, value);
    if (type == u"country" || type == u"countrywithoutcurrency") return coercion::country(field, value, countries);
    if (type == u"currency" || type == u"options" || type == u"optionsfilter") return coercion::option(field, value);
    if (type == u"address") return coercion::address(value, countries);
    // Numbers, amounts and dates are stored as sent: the controls read such texts back.
    const auto given = coercion::nonEmptyTextOf(value);
    return given ? coercion::stored(*given) : Json(nullptr);
}

} // namespace tarnwell::forms
