/*
 * Turns one element of an extractor answer into an LlmAction and back into JSON. isValidJson is
 * the gate: fromJson reads the members without checks of its own, so it may run only on an element
 * that passed. kindName gives toJson the same two words that isValidJson accepts.
 */
#include "core/llm/llm_action.h"

namespace tarnwell::llm {

namespace {

const LlmAction::Json* member(const LlmAction::Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool isText(const LlmAction::Json* value)
{
    return value && value->is_string();
}

} // namespace

bool LlmAction::isValidJson(const Json& json)
{
    if (!json.is_object()) return false;
    const Json* action = member(json, "action");
    if (!isText(action)) return false;
    const auto& name = action->get_ref<const std::string&>();
    if (name != "set" && name != "search") return false;
    // The value is tested for presence alone: {"value": null} is enough, while an element without
    // the key fails.
    return isText(member(json, "field")) && isText(member(json, "message")) && json.contains("value");
}

LlmAction LlmAction::fromJson(const Json& json)
{
    LlmAction out;
    // Past the gate the word is one of two, so whatever is not "search" is "set".
    out.action = json.at("action").get_ref<const std::string&>() == "search" ? Kind::Search : Kind::Set;
    out.field = json.at("field").get<std::string>();
    out.message = QString::fromStdString(json.at("message").get_ref<const std::string&>());
    out.value = json.at("value");
    return out;
}

LlmAction::Json LlmAction::toJson() const
{
    Json out = Json::object();
    out["action"] = kindName(action).toStdString();
    out["field"] = field;
    out["message"] = message.toStdString();
    out["value"] = value;
    return out;
}

QString kindName(LlmAction::Kind kind)
{
    return kind == LlmAction::Kind::Search ? QStringLiteral("search") : QStringLiteral("set");
}

} // namespace tarnwell::llm
