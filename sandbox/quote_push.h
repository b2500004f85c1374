#pragma once

#include "catalog.h"
#include "device_registrations.h"
#include "push_relay.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <string>

namespace sandbox {

// Tells the registered devices of a quote's office about every change of the quote's status.
class QuotePush {
public:
    QuotePush(const Catalog& catalog, const DeviceRegistrations& devices, PushRelay& relay)
        : _catalog(catalog)
        , _devices(devices)
        , _relay(relay)
    {}

    // A QuoteStore status listener.
    void operator()(std::int64_t companyId, const std::string& id, const std::string& product, int status);

    // {messageId, notification: {title, body}, data: {quote_id, product, status}}
    nlohmann::ordered_json message(const std::string& id, const std::string& product, int status);

    // The status names the client shows, so the notification reads the same as the quote list.
    static std::string statusName(int status);

private:
    const Catalog& _catalog;
    const DeviceRegistrations& _devices;
    PushRelay& _relay;
    std::atomic<std::int64_t> _next = 1;
};

} // namespace sandbox
