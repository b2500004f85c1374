/*
 * Turns JSON descriptions of faults into Fault values and deals them out, one use at a time, to
 * requests with a matching path. Fault::fromJson does all the checking and FaultQueue::push does
 * none, so a Fault built by other means must keep the same ranges. The queue's mutex lets threads
 * push, take and clear at once. What take returns is a copy, and carrying out the fault is left to
 * the caller.
 */
#include "faults.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace sandbox {

namespace {

constexpr int kMaxDelayMs = 120'000;
// Stops inside the jwt text, with its quote and braces still open, so a JSON parser has to reject
// it.
constexpr std::string_view kTruncatedJson = R"({"status": "success", "result": {"jwt": "abc)";

// Compares as 64-bit before narrowing, so 4294967297 is refused instead of turning into 1. Both
// bounds are included, and a number written as 2.0 is not an integer here.
std::optional<int> intInRange(const nlohmann::ordered_json& value, int low, int high)
{
    if (!value.is_number_integer()) return std::nullopt;
    const auto n = value.get<std::int64_t>();
    if (n < low || n > high) return std::nullopt;
    return static_cast<int>(n);
}

} // namespace

std::optional<Fault> Fault::fromJson(const nlohmann::ordered_json& object, std::string& error)
{
    if (!object.is_object()) {
        error = "a fault must be a JSON object";
        return std::nullopt;
    }
    static constexpr std::array<std::string_view, 8> known = {"path", "count",       "mode",    "status",
                                                              "body", "contentType", "delayMs", "result"};
    // Runs before the mode is read, so {"mod": "drop"} is reported as an unknown field rather than
    // as a missing mode.
    for (const auto& item : object.items()) {
        if (std::find(known.begin(), known.end(), item.key()) == known.end()) {
            error = "unknown fault field \"" + item.key() + "\"";
            return std::nullopt;
        }
    }

    Fault fault;
    const auto mode = object.find("mode");
    if (mode == object.end() || !mode->is_string()) {
        error = "\"mode\" must be one of status, malformed, drop, delay, result";
        return std::nullopt;
    }
    // The mode sets its defaults first and the optional fields further down override them, so this
    // order matters. Mode "malformed" with "status" 502 keeps the cut-off body but answers 502,
    // and "delay" without "delayMs" waits 1000 ms.
    const auto& modeName = mode->get_ref<const std::string&>();
    if (modeName == "status") {
        fault.mode = Mode::Status;
    } else if (modeName == "malformed") {
        fault.mode = Mode::Malformed;
        fault.status = 200;
        fault.body = kTruncatedJson;
        fault.contentType = "application/json";
    } else if (modeName == "drop") {
        fault.mode = Mode::Drop;
    } else if (modeName == "delay") {
        fault.mode = Mode::Delay;
        fault.delayMs = 1000;
    } else if (modeName == "result") {
        fault.mode = Mode::Result;
        // This mode has no default to fall back on, so the object must be given, though it may be
        // empty.
        const auto result = object.find("result");
        if (result == object.end() || !result->is_object()) {
            error = "mode \"result\" needs \"result\", an object of the members to replace";
            return std::nullopt;
        }
        fault.result = *result;
    } else {
        error = "\"mode\" must be one of status, malformed, drop, delay, result";
        return std::nullopt;
    }

    // The slash is required because take compares this text with the start of the request path. To
    // match every path the field is left out; an empty text is refused.
    if (const auto it = object.find("path"); it != object.end()) {
        if (!it->is_string() || !it->get_ref<const std::string&>().starts_with('/')) {
            error = "\"path\" must be a text starting with /";
            return std::nullopt;
        }
        fault.path = it->get<std::string>();
    }
    // Zero must not get through: take lowers the count before comparing it with 0, so such a fault
    // would go to -1 and stay in the queue.
    if (const auto it = object.find("count"); it != object.end()) {
        const auto count = intInRange(*it, 1, 1'000'000);
        if (!count) {
            error = "\"count\" must be a positive integer";
            return std::nullopt;
        }
        fault.count = *count;
    }
    if (const auto it = object.find("status"); it != object.end()) {
        const auto status = intInRange(*it, 100, 599);
        if (!status) {
            error = "\"status\" must be an HTTP status from 100 to 599";
            return std::nullopt;
        }
        fault.status = *status;
    }
    if (const auto it = object.find("body"); it != object.end()) {
        if (!it->is_string()) {
            error = "\"body\" must be a text";
            return std::nullopt;
        }
        fault.body = it->get<std::string>();
    }
    if (const auto it = object.find("contentType"); it != object.end()) {
        if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
            error = "\"contentType\" must be a non-empty text";
            return std::nullopt;
        }
        fault.contentType = it->get<std::string>();
    }
    if (const auto it = object.find("delayMs"); it != object.end()) {
        const auto delay = intInRange(*it, 0, kMaxDelayMs);
        if (!delay) {
            error = "\"delayMs\" must be an integer from 0 to " + std::to_string(kMaxDelayMs);
            return std::nullopt;
        }
        fault.delayMs = *delay;
    }
    return fault;
}

void FaultQueue::push(Fault fault)
{
    std::lock_guard lock(_mutex);
    _faults.push_back(std::move(fault));
}

std::optional<Fault> FaultQueue::take(const std::string& path)
{
    std::lock_guard lock(_mutex);
    for (auto it = _faults.begin(); it != _faults.end(); ++it) {
        // A plain text prefix, not a path segment: "/api/v1" also matches "/api/v10".
        if (!path.starts_with(it->path)) continue;
        // Copied before the erase, which would leave the iterator invalid. The copy's count is 1
        // because it stands for a single use; a fault with count 2 drops to 1 on the first take
        // and leaves the queue on the second.
        Fault use = *it;
        use.count = 1;
        if (--it->count == 0) _faults.erase(it);
        return use;
    }
    return std::nullopt;
}

// Drops the uses still waiting; a fault already taken is a separate copy and stays in effect.
void FaultQueue::clear()
{
    std::lock_guard lock(_mutex);
    _faults.clear();
}

} // namespace sandbox
