/*
 * Keeps a message queue per push token and serves it by long polling. issueToken creates the
 * queue, deliver and deliverToAll append to it, and receive drops what the device acknowledges,
 * then waits if nothing is left. One mutex guards the devices, the sequence counter, the
 * generation and the stop flag. Whoever changes these in a way a waiting poll must see notifies
 * _changed after releasing the lock.
 */
#include "push_relay.h"

#include "crypto.h"
#include "json_answer.h"

#include <charconv>
#include <chrono>

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kTokenBytes = 32;
// A device that never collects does not grow the relay without bound.
constexpr std::size_t kMaxQueued = 200;
constexpr int kDefaultWaitSeconds = 25;
constexpr int kMaxWaitSeconds = 60;

// Malformed or overflowing text gives -1, which works as an error mark only because receive
// rejects negative values.
std::int64_t numberParam(const httplib::Request& req, const char* name, std::int64_t fallback)
{
    if (!req.has_param(name)) return fallback;
    const std::string text = req.get_param_value(name);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

} // namespace

void PushRelay::issueToken(const httplib::Request& req, httplib::Response& res)
{
    const auto body = answer::objectBody(req, res);
    if (!body) return;
    const auto project = body->find("projectId");
    if (project == body->end() || !project->is_string() || project->get<std::string>().empty()) {
        answer::error(res, 400, "Field \"projectId\" is required and must be a text");
        return;
    }
    const std::string token = crypto::toHex(crypto::randomBytes(kTokenBytes));
    {
        std::lock_guard lock(_mutex);
        // Creates the empty queue, so the token is known before the client can use it.
        _devices[token];
    }
    answer::success(res, {{"token", token}}, "Push token issued");
}

void PushRelay::receive(const httplib::Request& req, httplib::Response& res)
{
    const std::string token = req.get_header_value("X-Push-Token");
    const std::int64_t after = numberParam(req, "after", 0);
    const std::int64_t wait = numberParam(req, "wait", kDefaultWaitSeconds);
    if (after < 0 || wait < 0 || wait > kMaxWaitSeconds) {
        answer::error(res, 400, "\"after\" and \"wait\" must be whole numbers (wait at most 60)");
        return;
    }

    std::unique_lock lock(_mutex);
    const auto generation = _generation;
    // Must be called with the lock held. The generation check makes a poll from before
    // forgetTokens fail.
    const auto known = [&] { return _generation == generation && _devices.contains(token); };
    if (token.empty() || !known()) {
        lock.unlock();
        answer::error(res, 401, "Unknown push token");
        return;
    }
    // What the device has seen (up to `after`) is dropped; the rest stays until it is acknowledged
    // by a later poll, so an answer lost on the way is delivered again.
    auto& queue = _devices[token].queue;
    while (!queue.empty() && queue.front()["seq"].get<std::int64_t>() <= after)
        queue.pop_front();
    if (queue.empty() && wait > 0 && !_stopping) {
        // A successful beginWait must be matched by endWait, on a timeout as well.
        if (!_workers.beginWait()) {
            lock.unlock();
            answer::error(res, 503, "Too many devices waiting for messages, try again later");
            return;
        }
        // known() is tested before the lookup, because operator[] would insert a forgotten token
        // anew.
        _changed.wait_for(lock, std::chrono::seconds(wait),
                          [&] { return _stopping || !known() || !_devices[token].queue.empty(); });
        _workers.endWait();
    }
    if (!known()) {
        lock.unlock();
        answer::error(res, 401, "Unknown push token");
        return;
    }
    Json messages = Json::array();
    // Without messages the cursor stays at `after`. With 4, 7 and 9 queued and after=7, the device
    // gets 9 and cursor 9.
    std::int64_t cursor = after;
    for (const auto& message : _devices[token].queue) {
        messages.push_back(message);
        cursor = message["seq"].get<std::int64_t>();
    }
    lock.unlock();
    answer::success(res, {{"messages", std::move(messages)}, {"cursor", cursor}});
}

// The caller holds _mutex. Numbers are shared by all devices, so one queue may have gaps but
// always ascends, which the acknowledging in receive relies on. Beyond kMaxQueued the oldest
// message goes first.
bool PushRelay::queueLocked(const std::string& token, const Json& message)
{
    const auto device = _devices.find(token);
    if (device == _devices.end()) return false;
    Json queued = {{"seq", _nextSeq++}};
    for (const auto& item : message.items())
        queued[item.key()] = item.value();
    device->second.queue.push_back(std::move(queued));
    while (device->second.queue.size() > kMaxQueued)
        device->second.queue.pop_front();
    return true;
}

bool PushRelay::deliver(const std::string& token, const Json& message)
{
    bool queued = false;
    {
        std::lock_guard lock(_mutex);
        queued = queueLocked(token, message);
    }
    if (queued) _changed.notify_all();
    return queued;
}

int PushRelay::deliverToAll(const Json& message)
{
    int count = 0;
    {
        std::lock_guard lock(_mutex);
        // queueLocked does not add or remove devices, so iterating here stays valid.
        for (const auto& [token, device] : _devices)
            count += queueLocked(token, message) ? 1 : 0;
    }
    _changed.notify_all();
    return count;
}

void PushRelay::forgetTokens()
{
    {
        std::lock_guard lock(_mutex);
        _devices.clear();
        ++_generation;
    }
    _changed.notify_all();
}

void PushRelay::shutdown()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
}

} // namespace sandbox
