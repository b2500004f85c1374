#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

struct Broker {
    std::string email; // normalised: trimmed and lower case
    std::string name;
    std::int64_t companyId = 0;
    std::string salt;
    std::string passwordHash;
    int iterations = 0;
};

// Trims blanks and lower-cases ASCII letters, so sign-in ignores how the address was typed.
std::string normalizeEmail(std::string_view email);

// A salted PBKDF2 entry (`salt`, `password_hash`, `iterations`) for the seed data.
nlohmann::ordered_json makePasswordEntry(std::string_view password, int iterations);

inline constexpr int kDefaultPasswordIterations = 100000;

// The brokers who may sign in, read once from the seed data.
class BrokerDirectory {
public:
    // Throws std::runtime_error naming the file and the faulty entry.
    static BrokerDirectory load(const std::filesystem::path& file);

    // The broker whose e-mail and password match, or nullptr.
    const Broker* authenticate(std::string_view email, std::string_view password) const;
    const Broker* find(std::string_view email) const;

private:
    std::vector<Broker> _brokers;
    // Hashed for an unknown e-mail, so that its refusal takes as long as a wrong password's.
    Broker _stranger;
};

} // namespace sandbox
