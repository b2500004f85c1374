/*
 * Decides whether stored answers count as filled in, and edits and reads the answers map. hasValue
 * turns a field type into a rule through a table and applies that rule's check, so a new type
 * needs only a table row unless its check is new. Lookups return references, either into the map
 * or to one shared null, so callers need no separate test for a missing key. AnswerLookup gives
 * the same results as answerValue, but through a hash index when the map is large enough.
 */
#include "features/forms/data/answers.h"

#include "core/json/json_text.h"

#include <QString>

#include <algorithm>
#include <array>

namespace tarnwell::forms {

namespace {

// Static, so that lookups can return a reference to it that stays valid after the call.
const Json& nullValue()
{
    static const Json null;
    return null;
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Texts are by far the most common answers: decide without building a QString unless the text
// holds something beyond ASCII, where Qt's notion of white space applies.
bool hasTextAfterTrimming(const Json& value)
{
    if (!value.is_string()) return !json::textForm(value).trimmed().isEmpty();
    const auto& s = value.get_ref<const std::string&>();
    for (char c : s) {
        // A lone no-break space is the bytes C2 A0: the first one leads here, Qt trims the
        // character away, and the text counts as blank.
        if (static_cast<unsigned char>(c) >= 0x80) return !QString::fromStdString(s).trimmed().isEmpty();
        if (!isAsciiSpace(c)) return true;
    }
    return false;
}

// Unlike hasTextAfterTrimming, a string holding only spaces counts here.
bool hasText(const Json& value)
{
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return !json::textForm(value).isEmpty();
}

bool isYesNoAnswer(const Json& value)
{
    // False is an answer too: it means no, not unanswered.
    if (value.is_boolean()) return true;
    if (!value.is_string()) return false;
    static constexpr std::array<QStringView, 6> accepted{u"yes",   u"no",        u"true",
                                                         u"false", u"confirmed", u"notconfirmed"};
    // Case is ignored but spaces are not: "YES" is accepted, "yes " is not.
    const QString lower = QString::fromStdString(value.get_ref<const std::string&>()).toLower();
    return std::any_of(accepted.begin(), accepted.end(), [&](QStringView a) { return lower == a; });
}

bool isMemberFilled(const Json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && !it->is_null() && hasTextAfterTrimming(*it);
}

// Street and city are enough; other members are not looked at.
bool hasAddress(const Json& value)
{
    return value.is_object() && isMemberFilled(value, "street") && isMemberFilled(value, "city");
}

enum class AnswerRule { TrimmedText, Present, YesNo, Text, Address };

// Names match exactly, including case, so "Date" would get the fallback rule rather than the one
// for "date".
AnswerRule ruleFor(QStringView type)
{
    static constexpr std::array<std::pair<QStringView, AnswerRule>, 20> rules{{
        {u"text", AnswerRule::TrimmedText},
        {u"textarea", AnswerRule::TrimmedText},
        {u"company", AnswerRule::TrimmedText},
        {u"claim", AnswerRule::TrimmedText},
        {u"number", AnswerRule::Present},
        {u"money", AnswerRule::Present},
        {u"slider", AnswerRule::Present},
        {u"yesno", AnswerRule::YesNo},
        {u"confirm", AnswerRule::YesNo},
        {u"yesnonotknown", AnswerRule::Text},
        {u"yesnona", AnswerRule::Text},
        {u"options", AnswerRule::Text},
        {u"optionsfilter", AnswerRule::Text},
        {u"country", AnswerRule::Text},
        {u"countrywithoutcurrency", AnswerRule::Text},
        {u"currency", AnswerRule::Text},
        {u"industry", AnswerRule::Text},
        {u"date", AnswerRule::Text},
        {u"risk", AnswerRule::Text},
        {u"address", AnswerRule::Address},
    }};
    if (type.isEmpty()) return AnswerRule::TrimmedText;
    // Runs for every question on every check: rule out most names before comparing them whole.
    for (const auto& [name, rule] : rules)
        if (name.size() == type.size() && name.front() == type.front() && name == type) return rule;
    return AnswerRule::TrimmedText; // an unknown type is edited as text
}

} // namespace

void applyAnswerChange(Answers& answers, const std::string& key, Json value)
{
    if (value.is_null()) {
        // Erasing is valid only on an object; a map that is still null has nothing to remove.
        if (answers.is_object()) answers.erase(key);
    } else {
        // On a null map, the first assignment turns it into an object.
        answers[key] = std::move(value);
    }
}

const Json& answerValue(const Answers& answers, std::string_view key)
{
    if (!answers.is_object()) return nullValue();
    for (auto it = answers.begin(); it != answers.end(); ++it)
        if (it.key() == key) return *it;
    return nullValue();
}

bool hasValue(const Json& value, QStringView type)
{
    if (value.is_null()) return false;
    switch (ruleFor(type)) {
    case AnswerRule::TrimmedText:
        return hasTextAfterTrimming(value);
    case AnswerRule::Present:
        // Null was ruled out above, so anything else counts, zero and an empty string included.
        return true;
    case AnswerRule::YesNo:
        return isYesNoAnswer(value);
    case AnswerRule::Text:
        return hasText(value);
    case AnswerRule::Address:
        return hasAddress(value);
    }
    return false;
}

AnswerLookup::AnswerLookup(const Answers& answers, Mode mode)
    : _answers(answers)
{
    // Below a few dozen keys a scan is as quick as hashing and needs no table.
    if (mode == Mode::Scan || !answers.is_object() || answers.size() < 32) return;
    std::size_t capacity = 64;
    // Doubling keeps the size a power of two and at least twice the key count: 32 keys fit in 64
    // slots, 33 need 128.
    while (capacity < answers.size() * 2)
        capacity *= 2;
    _slots.resize(capacity);
    const std::size_t mask = capacity - 1;
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        std::string_view key = it.key();
        std::size_t i = std::hash<std::string_view>()(key) & mask;
        // Linear probing: step past slots taken by other keys, wrapping at the end through the
        // mask.
        while (_slots[i].value && _slots[i].key != key)
            i = (i + 1) & mask;
        // Key and value both point into the answers map, nothing is copied; changing the map could
        // leave them dangling.
        _slots[i] = {key, &*it};
    }
}

const Json& AnswerLookup::operator()(std::string_view key) const
{
    if (_slots.empty()) return answerValue(_answers, key);
    const std::size_t mask = _slots.size() - 1;
    // An empty slot proves the key absent, since insertion would have used it. At least half the
    // slots are empty, so the loop ends.
    for (std::size_t i = std::hash<std::string_view>()(key) & mask; _slots[i].value; i = (i + 1) & mask)
        if (_slots[i].key == key) return *_slots[i].value;
    return nullValue();
}

} // namespace tarnwell::forms
