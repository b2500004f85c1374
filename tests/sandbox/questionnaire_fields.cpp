/*
 * Turns a product's form JSON into the field list offered to the voice extractor. A lookup parses
 * the form, flattens its nested questions into a list of pointers, and builds one OfferedField
 * from each question it wants. Those pointers refer into the parsed document, so the caller's
 * `holder` has to outlive them. Country and currency data is loaded once on first use and also
 * fills in country questions that bring no options of their own.
 */
#include "questionnaire_fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace questionnaire {

namespace {

using Json = nlohmann::ordered_json;
using sandbox::voice::OfferedField;

Json readJson(const std::string& relative)
{
    std::ifstream in(std::string(TARNWELL_SANDBOX_DATA_DIR) + "/" + relative);
    if (!in) throw std::runtime_error("cannot read " + relative);
    return Json::parse(in);
}

// Accepts a plain string or an object of translations. Anything else gives an empty string, which
// specOf replaces with the question id or the option key.
std::string english(const Json& text)
{
    if (text.is_string()) return text.get<std::string>();
    if (text.is_object() && text.contains("en") && text["en"].is_string()) return text["en"].get<std::string>();
    return {};
}

std::string trimmed(std::string s)
{
    const auto first = s.find_first_not_of(" \t\n\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\n\r") - first + 1);
}

std::optional<long long> intOf(const Json& object, const char* key)
{
    // The number check comes first because `get` would throw on a string. A fractional value is
    // truncated, so 2.5 gives 2.
    if (!object.is_object() || !object.contains(key) || !object[key].is_number()) return std::nullopt;
    return object[key].get<long long>();
}

// `question` must hold `id` and `def`, because `operator[]` on a const Json does not check for a
// missing key.
OfferedField specOf(const Json& question, const std::vector<std::pair<std::string, std::string>>& countries)
{
    const Json& def = question["def"];
    OfferedField offered;
    offered.id = question["id"].get<std::string>();
    offered.type = def.value("type", "");
    offered.label = offered.id == "WaLqtGSY" ? "Industry Name" : trimmed(english(def.value("title", Json())));
    if (offered.label.empty()) offered.label = offered.id;
    if (def.contains("options") && def["options"].is_array()) {
        for (const auto& option : def["options"]) {
            const std::string key = option.value("key", "");
            std::string title = trimmed(english(option.value("title", Json())));
            offered.options.push_back(key);
            offered.optionLabels.emplace_back(key, title.empty() ? key : title);
        }
    }
    if (offered.type == "slider") {
        // A question's own bound counts only when it is above zero. With an own max of 0 and a
        // definition max of 500, `own` gives nothing and the slider gets 500.
        const auto own = [&](const char* key) {
            const auto v = intOf(question, key);
            return v && *v > 0 ? v : std::nullopt;
        };
        offered.min = own("min") ? own("min") : intOf(def, "min");
        if (!offered.min) offered.min = 0;
        // Unlike min and increment, max has no default and stays unset when neither place gives
        // one.
        offered.max = own("max") ? own("max") : intOf(def, "max");
        offered.increment = own("increment") ? own("increment") : intOf(def, "increment");
        if (!offered.increment) offered.increment = 1;
    }
    if ((offered.type == "country" || offered.type == "countrywithoutcurrency") && offered.optionLabels.empty()) {
        offered.options.clear();
        for (const auto& [code, name] : countries) {
            offered.options.push_back(code);
            offered.optionLabels.emplace_back(code, name);
        }
    }
    return offered;
}

// Parents come before their children, which gives form order. The stored pointers are valid only
// while the Json tree is neither changed nor destroyed.
void collect(const Json& questions, std::vector<const Json*>& out)
{
    for (const auto& q : questions) {
        out.push_back(&q);
        if (q.contains("children") && q["children"].is_array()) collect(q["children"], out);
    }
}

std::vector<const Json*> questionsOf(const std::string& product, Json& holder)
{
    holder = readJson("forms/" + product + ".json");
    std::vector<const Json*> all;
    // On a non-const Json a missing key is inserted as null, and null iterates as empty, so a form
    // without this section yields an empty list.
    collect(holder["required"]["section"]["questions"], all);
    return all;
}

} // namespace

std::vector<OfferedField> fields(const std::string& product, const std::vector<std::string>& ids)
{
    Json holder;
    const auto all = questionsOf(product, holder);
    const auto countries = reference().countries;
    std::vector<OfferedField> offeredFields;
    for (const auto& id : ids) {
        // Takes the first question with this id; a repeated id in `ids` simply yields the field
        // twice.
        const auto it = std::find_if(all.begin(), all.end(), [&](const Json* q) { return (*q)["id"] == id; });
        if (it == all.end()) throw std::runtime_error(product + " has no question " + id);
        offeredFields.push_back(specOf(**it, countries));
    }
    return offeredFields;
}

std::vector<OfferedField> allFields(const std::string& product)
{
    Json holder;
    const auto countries = reference().countries;
    std::vector<OfferedField> offeredFields;
    for (const Json* q : questionsOf(product, holder))
        offeredFields.push_back(specOf(*q, countries));
    return offeredFields;
}

sandbox::voice::Reference reference()
{
    // The static is initialised on the first call and its lists are copied out to each caller. If
    // a file cannot be read the exception leaves it uninitialised, so the next call tries again.
    static const sandbox::voice::Reference loaded = [] {
        sandbox::voice::Reference ref;
        for (const auto& country : readJson("countries.json")) {
            const std::string code =
                country.contains("code") ? country["code"].get<std::string>() : country["Code"].get<std::string>();
            const Json name = country.contains("name") ? country["name"] : country["Country"];
            ref.countries.emplace_back(code, english(name));
        }
        for (const auto& currency : readJson("currencies.json")) {
            const std::string code = currency.contains("currency") ? currency["currency"].get<std::string>()
                                                                   : currency["code"].get<std::string>();
            const Json name = currency.contains("longname") ? currency["longname"] : currency["name"];
            ref.currencies.emplace_back(code, english(name));
        }
        ref.today = {2026, 12, 16};
        return ref;
    }();
    return loaded;
}

} // namespace questionnaire
