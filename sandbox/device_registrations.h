#pragma once

#include "auth_endpoints.h"
#include "brokers.h"
#include "state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sandbox {

// Devices registered for push messages, one record per device id with its latest token and the
// broker and office that registered it last, kept in the state folder (a private file: the
// tokens must stay readable to be pushed to).
class DeviceRegistrations {
public:
    // Loads what earlier runs stored; throws std::runtime_error if the file is damaged.
    DeviceRegistrations(const StateFolder& state, const AuthEndpoints& auth, const BrokerDirectory& brokers);

    // POST /api/v1/notifications/register {device_id, token, platform, device_name}
    void registerDevice(const httplib::Request& req, httplib::Response& res);

    // The push tokens of the office's registered devices.
    std::vector<std::string> tokensOf(std::int64_t companyId) const;
    // Every record, for the control endpoint.
    nlohmann::ordered_json all() const;

private:
    const StateFolder& _state;
    const AuthEndpoints& _auth;
    const BrokerDirectory& _brokers;
    mutable std::mutex _mutex;
    nlohmann::ordered_json _records = nlohmann::ordered_json::array();
};

} // namespace sandbox
