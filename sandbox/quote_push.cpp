/*
 * Turns a change of a quote's status into one notification for the devices of the office that owns
 * it. The call operator fetches the office's tokens, stops when there are none, has the message
 * built once and hands it to the relay per token. Deliveries that succeed are counted only for the
 * log line.
 */
#include "quote_push.h"

#include <cstdio>

namespace sandbox {

std::string QuotePush::statusName(int status)
{
    switch (status) {
    case 2:
        return "Quoted";
    case 3:
        return "VRI";
    case 4:
        return "Refer";
    case 5:
        return "Declined";
    case 6:
        return "For Stamping";
    case 7:
        return "Bound";
    case 8:
        return "Expired";
    case 9:
        return "Not Taken Up";
    default:
        return "Unknown";
    }
}

nlohmann::ordered_json QuotePush::message(const std::string& id, const std::string& product, int status)
{
    // The product's own key stays as the title unless the catalog has a plain text title or an
    // "en" text among several.
    std::string title = product;
    if (const auto* entry = _catalog.find(product)) {
        const auto& name = entry->info["title"];
        if (name.is_string())
            title = name.get<std::string>();
        else if (name.is_object() && name.contains("en") && name["en"].is_string())
            title = name["en"].get<std::string>();
    }
    // The counter rises per message, not per device, so all devices told of one change see the
    // same messageId.
    return {
        {"messageId", "quote-status-" + std::to_string(_next++)},
        {"notification", {{"title", "Quote " + id + " is " + statusName(status)}, {"body", title + " quote " + id}}},
        {"data", {{"quote_id", id}, {"product", product}, {"status", status}}}};
}

void QuotePush::operator()(std::int64_t companyId, const std::string& id, const std::string& product, int status)
{
    const auto tokens = _devices.tokensOf(companyId);
    if (tokens.empty()) return;
    const auto note = message(id, product, status);
    int delivered = 0;
    for (const auto& token : tokens)
        delivered += _relay.deliver(token, note) ? 1 : 0;
    std::fprintf(stderr, "push: quote %s status %d to %d of %zu device(s) of office %lld\n", id.c_str(), status,
                 delivered, tokens.size(), static_cast<long long>(companyId));
}

} // namespace sandbox
