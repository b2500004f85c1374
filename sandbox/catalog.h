#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sandbox {

struct CatalogProduct {
    std::string code;
    nlohmann::ordered_json info;       // the entry of the product list
    nlohmann::ordered_json definition; // the questionnaire, served as it is stored
    std::vector<nlohmann::ordered_json> demoSets;
};

struct CatalogCountry {
    std::string code;
    std::string name;
    std::string currency; // empty when the territory has no currency of its own
};

// The products, questionnaires, demo answers and reference lists of the seed data, read and
// checked once at start so that a slip in a data file stops the sandbox with its location
// instead of reaching the client.
class Catalog {
public:
    // Throws std::runtime_error naming the file and the JSON path of the first problem.
    static Catalog load(const std::filesystem::path& dataDir);

    const std::vector<CatalogProduct>& products() const { return _products; }
    const CatalogProduct* find(std::string_view code) const;
    const nlohmann::ordered_json& currencies() const { return _currencies; }
    const std::vector<CatalogCountry>& countries() const { return _countries; }

private:
    std::vector<CatalogProduct> _products;
    nlohmann::ordered_json _currencies;
    std::vector<CatalogCountry> _countries;
};

} // namespace sandbox
