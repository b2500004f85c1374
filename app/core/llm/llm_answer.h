#pragma once
// The extractor's answer, read: its timing and model for the log, and the actions that have the
// shape of an action and name a field that was offered.

#include "core/llm/llm_action.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarnwell::llm {

struct LlmAnswer {
    // Elements of "actions" read from one answer; the rest are ignored unread. One chunk of speech
    // sets a handful of fields, so an answer with thousands of actions is a fault of the service.
    static constexpr std::size_t kMaxActions = 200;

    std::optional<std::int64_t> elapsedMs; // the service's own time
    std::optional<QString> model;
    std::vector<LlmAction> actions; // in the answer's order; several for one field all stay
    std::size_t received = 0;       // elements of "actions", all of them
    std::size_t ignored = 0;        // elements beyond kMaxActions
    std::size_t droppedUnknownField = 0;

    // body is the decoded answer {"result": {...}}. "actions" of any type but a list reads as no
    // actions. Throws std::runtime_error when there is no body ("Empty response from server") or
    // no result ("Invalid response from server"), and json::ParseError for a member of the wrong
    // type.
    static LlmAnswer fromJson(const LlmAction::Json& body, const std::set<std::string>& offered);
};

} // namespace tarnwell::llm
