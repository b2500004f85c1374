#pragma once
// One change the extractor proposes for a field: store a value, or start a search in a lookup
// field. The value is as the service sent it; the form coerces it to the field's type.

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

namespace tarnwell::llm {

struct LlmAction {
    using Json = nlohmann::ordered_json;

    enum class Kind { Set, Search };

    Kind action = Kind::Set;
    std::string field;
    QString message; // the extractor's remark: logged, never shown
    Json value;      // any value, null included

    // Whether one element of the answer's "actions" has the shape of an action: an object whose
    // "action" is "set" or "search", whose "field" and "message" are texts, and that has a
    // "value" (which may be null).
    static bool isValidJson(const Json& json);
    // json must pass isValidJson.
    static LlmAction fromJson(const Json& json);

    // {"action", "field", "message", "value"}, in this order, for the debug log.
    Json toJson() const;
};

QString kindName(LlmAction::Kind kind);

} // namespace tarnwell::llm
