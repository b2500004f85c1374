#pragma once

#include <nlohmann/json.hpp>

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace sandbox {

// A misbehaviour that tests ask for: the next `count` answers on `path` go wrong this way.
struct Fault {
    enum class Mode { Status, Malformed, Drop, Delay, Result };

    std::string path; // prefix of the request path; empty matches every path
    int count = 1;
    Mode mode = Mode::Status;
    int status = 500;
    std::string body;
    std::string contentType = "text/plain";
    int delayMs = 0;
    nlohmann::ordered_json result; // Result: members that replace those of the real answer's result

    // Reads the fault object that --fault and the control endpoint take; on a mistake
    // returns nothing and says why in `error`, so a typo in a test is not silently ignored.
    static std::optional<Fault> fromJson(const nlohmann::ordered_json& object, std::string& error);
};

// Faults are used in the order they were added; the first one matching a path answers.
class FaultQueue {
public:
    void push(Fault fault);
    // Takes one use of the first fault matching `path`, if any.
    std::optional<Fault> take(const std::string& path);
    void clear();

private:
    std::mutex _mutex;
    std::deque<Fault> _faults;
};

} // namespace sandbox
