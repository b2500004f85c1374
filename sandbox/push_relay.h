#pragma once

#include "worker_pool.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace sandbox {

// The push relay a desktop client listens to: it hands out device push tokens and holds each
// token's messages until the device collects them by long polling. Tokens live in memory only,
// so after a restart devices get a 401, fetch a new token and register it again.
class PushRelay {
public:
    // Waiting polls hand their request worker back to `workers` while they wait.
    explicit PushRelay(WorkerPool& workers)
        : _workers(workers)
    {}

    // POST /push/v1/token {projectId} -> {token}
    void issueToken(const httplib::Request& req, httplib::Response& res);
    // GET /push/v1/messages?after=N&wait=S with X-Push-Token -> {messages, cursor}; 401 for an unknown token,
    // 503 when too many devices wait already.
    void receive(const httplib::Request& req, httplib::Response& res);

    // Queues a message {messageId, notification, data} for one token; false when the relay does not know it.
    bool deliver(const std::string& token, const nlohmann::ordered_json& message);
    // Queues it for every live token; gives how many.
    int deliverToAll(const nlohmann::ordered_json& message);
    // Every token becomes unknown, as after a restart; waiting devices get their 401 at once.
    void forgetTokens();
    // Wakes every waiting device so the server can stop without waiting out the long polls.
    void shutdown();

private:
    struct Device {
        std::deque<nlohmann::ordered_json> queue;
    };
    bool queueLocked(const std::string& token, const nlohmann::ordered_json& message);

    WorkerPool& _workers;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::map<std::string, Device> _devices; // by token
    std::int64_t _nextSeq = 1;
    std::int64_t _generation = 0; // bumped by forgetTokens
    bool _stopping = false;
};

} // namespace sandbox
