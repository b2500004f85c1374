#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

struct Industry {
    std::int32_t code = 0; // six digits
    std::string title;
    std::vector<std::string> words; // the title folded for matching
};

struct IndustryMatch {
    const Industry* industry = nullptr;
    double score = 0; // 0 to 1, higher is closer
};

// The industry classification (data/naics.json) and its search.
class IndustryIndex {
public:
    // Throws std::runtime_error naming the file and the JSON path of the first problem.
    static IndustryIndex load(const std::filesystem::path& file);

    // Digits only: codes starting with them, in code order. Otherwise every word of the term
    // must begin a word of the title (any case, accents ignored); closer titles first, then by
    // code. A blank term finds nothing. At most `limit` matches.
    std::vector<IndustryMatch> search(std::string_view term, std::size_t limit) const;

    const std::vector<Industry>& industries() const { return _industries; }

private:
    std::vector<Industry> _industries; // in code order
};

} // namespace sandbox
