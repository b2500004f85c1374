/*
 * Loads the brokers from a JSON list and checks their passwords against salted PBKDF2 hashes.
 * load() is strict: the first faulty entry throws, so a directory that exists has passed all
 * checks. E-mails are normalised both when stored and when looked up, which lets find() compare
 * them exactly. After loading, the list is only read.
 */
#include "brokers.h"

#include "crypto.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace sandbox {

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Far below the limit of int, so the value read as 64 bits below can be narrowed without loss.
constexpr int kMaxIterations = 10'000'000;

std::string requireText(const nlohmann::ordered_json& entry, const char* key, const std::string& where)
{
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        throw std::runtime_error(where + ": \"" + key + "\" must be a non-empty text");
    return it->get<std::string>();
}

std::string requireHex(const nlohmann::ordered_json& entry, const char* key, const std::string& where)
{
    // requireText() has already refused an empty text, so the salt and the hash hold at least one
    // byte.
    const auto bytes = crypto::fromHex(requireText(entry, key, where));
    if (!bytes) throw std::runtime_error(where + ": \"" + key + "\" must be hexadecimal");
    return *bytes;
}

Broker parseBroker(const nlohmann::ordered_json& entry, const std::string& where)
{
    if (!entry.is_object()) throw std::runtime_error(where + ": expected an object");
    Broker broker;
    broker.email = normalizeEmail(requireText(entry, "email", where));
    broker.name = requireText(entry, "name", where);
    const auto company = entry.find("company_id");
    if (company == entry.end() || !company->is_number_integer())
        throw std::runtime_error(where + ": \"company_id\" must be an integer");
    broker.companyId = company->get<std::int64_t>();
    broker.salt = requireHex(entry, "salt", where);
    broker.passwordHash = requireHex(entry, "password_hash", where);
    const auto iterations = entry.find("iterations");
    // The type is tested before get(), and the range on 64 bits before the value becomes an int.
    if (iterations == entry.end() || !iterations->is_number_integer() || iterations->get<std::int64_t>() < 1
        || iterations->get<std::int64_t>() > kMaxIterations)
        throw std::runtime_error(where + ": \"iterations\" must be an integer from 1 to "
                                 + std::to_string(kMaxIterations));
    broker.iterations = iterations->get<int>();
    return broker;
}

} // namespace

std::string normalizeEmail(std::string_view email)
{
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = email.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // For " AbC" followed by a tab, first is 1 and the last non-blank is 3, so 3 characters stay
    // and the result is "abc".
    email = email.substr(first, email.find_last_not_of(blanks) - first + 1);
    std::string out(email);
    // Compares plain ranges instead of using tolower(), so the locale plays no part and the bytes
    // of non-ASCII letters stay as they are.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

nlohmann::ordered_json makePasswordEntry(std::string_view password, int iterations)
{
    const auto salt = crypto::randomBytes(kSaltBytes);
    const auto hash = crypto::pbkdf2Sha256(password, salt, iterations, kHashBytes);
    // The same keys and hexadecimal form that parseBroker() reads: 32 digits of salt and 64 of
    // hash.
    return {{"salt", crypto::toHex(salt)}, {"password_hash", crypto::toHex(hash)}, {"iterations", iterations}};
}

BrokerDirectory BrokerDirectory::load(const std::filesystem::path& file)
{
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    const auto list = nlohmann::ordered_json::parse(in, nullptr, false);
    if (list.is_discarded() || !list.is_array())
        throw std::runtime_error(file.string() + ": expected a JSON list of brokers");
    BrokerDirectory directory;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto where = file.string() + " entry " + std::to_string(i);
        auto broker = parseBroker(list[i], where);
        // Compares normalised addresses, so two entries that differ only in case or outer blanks
        // count as duplicates.
        if (directory.find(broker.email))
            throw std::runtime_error(where + ": e-mail " + broker.email + " appears twice");
        directory._brokers.push_back(std::move(broker));
    }
    auto& stranger = directory._stranger;
    stranger.salt = crypto::randomBytes(kSaltBytes);
    stranger.passwordHash = crypto::randomBytes(kHashBytes);
    stranger.iterations = kDefaultPasswordIterations;
    // The larger of the default and the highest count in the list: brokers at 50000 and 200000
    // give 200000, while 50000 alone leaves 100000.
    for (const auto& broker : directory._brokers)
        stranger.iterations = std::max(stranger.iterations, broker.iterations);
    return directory;
}

const Broker* BrokerDirectory::find(std::string_view email) const
{
    const auto key = normalizeEmail(email);
    const auto it = std::find_if(_brokers.begin(), _brokers.end(), [&](const Broker& b) { return b.email == key; });
    // Points into _brokers, so it must not outlive the directory.
    return it == _brokers.end() ? nullptr : &*it;
}

const Broker* BrokerDirectory::authenticate(std::string_view email, std::string_view password) const
{
    const Broker* found = find(email);
    // Hashing goes ahead with the stand-by entry when nobody was found; returning early here would
    // make unknown e-mails answer at once.
    const Broker* broker = found ? found : &_stranger;
    const auto hash = crypto::pbkdf2Sha256(password, broker->salt, broker->iterations, broker->passwordHash.size());
    // A match alone is not enough: `found` must be set too, so the stand-by entry can never sign
    // in.
    return crypto::constantTimeEquals(hash, broker->passwordHash) && found ? found : nullptr;
}

} // namespace sandbox
