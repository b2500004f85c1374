#pragma once

#include "catalog.h"

#include <nlohmann/json.hpp>

#include <string>

namespace sandbox {

// What the quote list shows of a quote, read from its answers whatever encoding the client used.
struct QuoteFacts {
    std::string insured;
    std::string country;
    std::string industry;
    std::string currency;
};
QuoteFacts quoteFacts(const nlohmann::ordered_json& answers);

// Quote status codes the client knows.
namespace status {
inline constexpr int Unknown = 1, Quoted = 2, Vri = 3, Refer = 4, Declined = 5, ForStamping = 6, Bound = 7, Expired = 8,
                     NotTakenUp = 9;
}

// Every underwriter of a product prices a quote from its answers; the same answers always give
// the same offer, so tests and demos can rely on it.
class Pricer {
public:
    explicit Pricer(const Catalog& catalog)
        : _catalog(catalog)
    {}

    struct Priced {
        nlohmann::ordered_json results; // `quoteresults` without `id`
        int status = status::Unknown;
    };
    // `settleAs` (a quote status) bends the options so that they agree with a status given by
    // the seed data; 0 keeps the outcome of the rules.
    Priced price(const std::string& product, const nlohmann::ordered_json& answers, int settleAs = 0) const;

private:
    const Catalog& _catalog;
};

} // namespace sandbox
