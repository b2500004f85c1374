/*
 * Accepts push registrations from signed-in brokers and keeps the list both in memory and in a
 * state file. The constructor checks and loads the file, registerDevice swaps in a device's newest
 * record, and tokensOf and all read the list. One mutex guards the list, and the file is written
 * while it is held, so two registrations at once cannot lose each other's record. The state
 * folder, auth endpoints and broker directory are held by reference and must outlive the object.
 */
#include "device_registrations.h"

#include "json_answer.h"

#include <ctime>
#include <stdexcept>

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kFile = "push_registrations.json";

bool isText(const Json& body, const char* key, bool nonEmpty)
{
    const auto it = body.find(key);
    return it != body.end() && it->is_string() && (!nonEmpty || !it->get<std::string>().empty());
}

} // namespace

DeviceRegistrations::DeviceRegistrations(const StateFolder& state, const AuthEndpoints& auth,
                                         const BrokerDirectory& brokers)
    : _state(state)
    , _auth(auth)
    , _brokers(brokers)
{
    const auto stored = state.readJson(kFile);
    if (!stored) return;
    const std::string name = (state.path() / kFile).string();
    if (!stored->is_array()) throw std::runtime_error(name + " must hold a list of registrations");
    // Later code reads device_id, token and company_id from stored records without checking, so a
    // record lacking one must be refused here. The remaining fields are just passed along and are
    // not checked.
    for (const auto& record : *stored) {
        if (!record.is_object() || !isText(record, "device_id", true) || !isText(record, "token", true)
            || !record.contains("company_id") || !record["company_id"].is_number_integer())
            throw std::runtime_error(name + " holds a registration without device_id, token or company_id");
    }
    _records = *stored;
}

void DeviceRegistrations::registerDevice(const httplib::Request& req, httplib::Response& res)
{
    const auto subject = _auth.requireBearer(req, res);
    if (!subject) return;
    const auto body = answer::objectBody(req, res);
    if (!body) return;
    for (const char* key : {"device_id", "token", "platform", "device_name"}) {
        // An empty platform or device_name passes as long as it is a text, while an empty token
        // gets 400. The first failing key in the list decides the message.
        const bool nonEmpty = std::string_view(key) == "device_id" || std::string_view(key) == "token";
        if (!isText(*body, key, nonEmpty)) {
            answer::error(res, 400,
                          std::string("Field \"") + key + "\" is required and must be a"
                              + (nonEmpty ? " non-empty" : "") + " text");
            return;
        }
    }
    // A valid token may still name a subject that the directory does not hold. The body is checked
    // earlier, so a bad body gets its 400 before this 401.
    const Broker* broker = _brokers.find(*subject);
    if (!broker) {
        answer::error(res, 401, "Unauthorized");
        return;
    }

    const std::string deviceId = (*body)["device_id"].get<std::string>();
    Json record = {{"device_id", deviceId},
                   {"token", (*body)["token"]},
                   {"platform", (*body)["platform"]},
                   {"device_name", (*body)["device_name"]},
                   {"broker", broker->email},
                   {"company_id", broker->companyId},
                   {"registered_at", answer::isoUtc(static_cast<std::int64_t>(std::time(nullptr)))}};
    {
        std::lock_guard lock(_mutex);
        // A device keeps one record: its latest token, for whoever signed in on it last.
        Json records = Json::array();
        // Every other device's record is kept in order and the new one goes last: registering A, B
        // and then A again leaves B, A.
        for (const auto& existing : _records) {
            if (existing["device_id"] != deviceId) records.push_back(existing);
        }
        records.push_back(record);
        // The file comes before the memory: if writing throws, _records still holds the earlier
        // list.
        _state.writeJson(kFile, records);
        _records = std::move(records);
    }
    answer::success(res, {{"device_id", deviceId}}, "Device registered");
}

std::vector<std::string> DeviceRegistrations::tokensOf(std::int64_t companyId) const
{
    // The tokens are copied out, so the caller can use them without the lock. Records are unique
    // by device, not by token, so a token may appear twice.
    std::vector<std::string> tokens;
    std::lock_guard lock(_mutex);
    for (const auto& record : _records) {
        if (record["company_id"] == companyId) tokens.push_back(record["token"].get<std::string>());
    }
    return tokens;
}

Json DeviceRegistrations::all() const
{
    std::lock_guard lock(_mutex);
    return _records;
}

} // namespace sandbox
