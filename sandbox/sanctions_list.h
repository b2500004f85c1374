#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

struct SanctionedParty {
    nlohmann::ordered_json record; // as answered: Id, Name, Type, Aliases, Countries, Programs, ListedOn, Addresses
    struct Name {
        std::string text;
        std::vector<std::string> words; // folded, legal forms left out
    };
    std::vector<Name> names; // the name first, then its aliases
};

struct SanctionsHit {
    const SanctionedParty* party = nullptr;
    double score = 0;        // 0.8 to 1
    std::string matchedName; // the name or alias that came closest
};

// The invented sanctions list (data/sanctions.json) and its fuzzy name search.
class SanctionsList {
public:
    // Names closer than this are reported at all; from `kStrong` on they are strong matches.
    static constexpr double kThreshold = 0.8;
    static constexpr double kStrong = 0.9;

    // Throws std::runtime_error naming the file and the JSON path of the first problem.
    static SanctionsList load(const std::filesystem::path& file);

    // Parties whose name or an alias is close to `query` in any case, accents, punctuation and
    // word order, allowing small typos; closest first, at most `limit`.
    std::vector<SanctionsHit> search(std::string_view query, std::size_t limit) const;

    const std::vector<SanctionedParty>& parties() const { return _parties; }

private:
    std::vector<SanctionedParty> _parties;
};

// How close two names are, from 0 to 1: words are paired one to one, each pair counting by
// its spelling distance (a word of four letters or more may also begin the other), and the
// paired share of both names' words gives the score. Word order does not count.
double nameSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The words of a name as they are compared: folded, without legal forms ("Ltd", "S.A.", "GmbH")
// unless nothing else is left.
std::vector<std::string> comparableWords(std::string_view name);

} // namespace sandbox
