#pragma once

#include "auth_endpoints.h"
#include "catalog.h"
#include "voice_extractor.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <mutex>
#include <string>

namespace sandbox {

// "/voice/extract": the fields a chunk of the broker's speech fills, from the deterministic
// extractor.
class VoiceEndpoints {
public:
    VoiceEndpoints(const AuthEndpoints& auth, const Catalog& catalog);

    void extract(const httplib::Request& req, httplib::Response& res);

    // The latest request bodies exactly as they arrived, oldest first, so that tests can check
    // what a client sent and in which key order.
    nlohmann::ordered_json recentRequests() const;

    static constexpr const char* kModel = "tarnwell-rules-1";
    static constexpr std::size_t kKeptRequests = 20;

private:
    const AuthEndpoints& _auth;
    voice::Reference _reference;
    mutable std::mutex _mutex;
    std::deque<std::string> _recent;
};

} // namespace sandbox
