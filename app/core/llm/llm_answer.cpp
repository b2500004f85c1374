/*
 * Reads a decoded answer in two stages: an unusable envelope throws, while a bad element of the
 * action list is skipped and the rest still count. An element passes the shape test before it is
 * converted, and its field is then looked up among the offered ids.
 */
#include "core/llm/llm_answer.h"

#include "core/json/json_reader.h"

#include <algorithm>
#include <stdexcept>

namespace tarnwell::llm {

LlmAnswer LlmAnswer::fromJson(const LlmAction::Json& body, const std::set<std::string>& offered)
{
    if (body.is_null()) throw std::runtime_error("Empty response from server");
    const json::JsonPath root;
    if (!body.is_object()) json::throwTypeError(root, "object", body);
    const auto resultIt = body.find("result");
    if (resultIt == body.end() || resultIt->is_null()) throw std::runtime_error("Invalid response from server");
    const json::JsonObject result(*resultIt, root.member("result"));

    LlmAnswer out;
    out.elapsedMs = result.optionalInteger("elapsedMs");
    out.model = result.optionalText("model");
    const LlmAction::Json* actions = result.find("actions");
    if (!actions || !actions->is_array()) return out;
    out.received = actions->size();
    // With 250 elements, 200 are read and 50 counted as ignored; with 3, all are read and none
    // ignored.
    const std::size_t read = std::min(out.received, kMaxActions);
    out.ignored = out.received - read;
    const auto& elements = actions->get_ref<const LlmAction::Json::array_t&>();
    for (std::size_t i = 0; i < read; ++i) {
        const LlmAction::Json& element = elements[i];
        // A misshapen element goes without raising a counter; droppedUnknownField covers
        // well-formed ones only.
        if (!LlmAction::isValidJson(element)) continue;
        LlmAction action = LlmAction::fromJson(element);
        if (!offered.count(action.field)) {
            ++out.droppedUnknownField;
            continue;
        }
        out.actions.push_back(std::move(action));
    }
    return out;
}

} // namespace tarnwell::llm
