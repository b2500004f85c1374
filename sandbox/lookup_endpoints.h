#pragma once

#include "auth_endpoints.h"
#include "industry_index.h"
#include "sanctions_list.h"

#include <httplib.h>

#include <cstddef>

namespace sandbox {

// The client reads two shapes of industry match; which one the list uses.
enum class IndustryShape {
    Mixed, // alternating, so a client must read both in one list
    Id,    // {"id": 541511, "name", "score": 0.95}
    Code,  // {"code": "541511", "industry", "score": "0.950"}
};

// Where sanctions hits go in the answer; the client reads `Matches`, then `Entities`.
enum class SanctionsShape {
    Split,    // strong matches under "Matches", the weaker ones under "Entities"
    Matches,  // every hit under "Matches", no "Entities"
    Entities, // every hit under "Entities", no "Matches"
};

// Industry classification and sanctions screening searches behind the questionnaire's lookup fields.
class LookupEndpoints {
public:
    LookupEndpoints(const AuthEndpoints& auth, const IndustryIndex& industries, const SanctionsList& sanctions,
                    IndustryShape industryShape, SanctionsShape sanctionsShape);

    void industries(const httplib::Request& req, httplib::Response& res);
    void sanctions(const httplib::Request& req, httplib::Response& res);

    static constexpr std::size_t kMaxQueryCharacters = 200;
    static constexpr std::size_t kMaxIndustries = 20;
    static constexpr std::size_t kMaxSanctionsHits = 10;

private:
    const AuthEndpoints& _auth;
    const IndustryIndex& _industries;
    const SanctionsList& _sanctions;
    IndustryShape _industryShape;
    SanctionsShape _sanctionsShape;
};

} // namespace sandbox
