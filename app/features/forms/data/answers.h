#pragma once
// The answers of the quote being edited: a JSON object from question id (or companion key such as
// "localcurrency", "limit1") to the stored value, in insertion order. Absent and null mean the same
// thing to every reader: no answer.

#include <QStringView>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::forms {

using Json = nlohmann::ordered_json;
using Answers = nlohmann::ordered_json;

// Applies one change: null removes the key, any other value replaces it in place or appends it.
void applyAnswerChange(Answers& answers, const std::string& key, Json value);

// The value under key, or a null value when there is none.
const Json& answerValue(const Answers& answers, std::string_view key);

// Whether a stored value counts as an answer for a question of the given field type (null never
// does). Presence only: a value is not checked to be well formed for its type.
bool hasValue(const Json& value, QStringView type);

// Reads one answers map many times over: a whole form looks up thousands of ids, and a lookup in
// the map itself scans it. Refers to answers, which must not change while this lives.
class AnswerLookup {
public:
    enum class Mode { Scan, Indexed };
    explicit AnswerLookup(const Answers& answers, Mode mode = Mode::Indexed);

    const Json& operator()(std::string_view key) const;

private:
    // Open addressing in one block: a whole form's lookups stay within a few cache lines each.
    struct Slot {
        std::string_view key;
        const Json* value = nullptr;
    };
    const Answers& _answers;
    std::vector<Slot> _slots; // empty when scanning; else a power of two, at most half full
};

} // namespace tarnwell::forms
