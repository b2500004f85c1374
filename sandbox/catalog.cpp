/*
 * Loads the products with their questionnaires and demo answers, plus currencies and countries,
 * and refuses data the client could not use. Catalog::load() reads each file through inFile(),
 * which hands the parsed JSON to a check and puts the file name in front of any complaint. The
 * checks pass a JSON path down as they descend, so a message can point at the exact value. A form
 * must be checked before its demo answers, because those are compared with the question types the
 * form check collects. The first fault throws, so a catalog that is returned is complete.
 */
#include "catalog.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

// A fault in the content, described by JSON path without the file. inFile() catches this type to
// add the file name.
struct DataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& path, const std::string& problem)
{
    // An empty path stands for the document itself: "top level must be a list".
    throw DataError((path.empty() ? std::string("top level") : path) + " " + problem);
}

Json readJsonFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return Json::parse(text.str());
    } catch (const Json::parse_error& e) {
        // A plain runtime_error that already names the file. inFile() catches neither this nor the
        // one above, so the name is not put in front twice.
        throw std::runtime_error(file.string() + " is not valid JSON: " + e.what());
    }
}

std::string member(const std::string& path, const std::string& key)
{
    // member("", "required") is "required", and member("required", "section") is
    // "required.section".
    return path.empty() ? key : path + "." + key;
}

std::string element(const std::string& path, std::size_t index)
{
    // On an empty path this gives "[0]", so a member of a top-level list reads "[0].code".
    return path + "[" + std::to_string(index) + "]";
}

const Json* optional(const Json& object, const char* key)
{
    const auto it = object.find(key);
    // Null counts as absent, so checks built on this treat both alike. The pointer leads into
    // `object` and is good only as long as that is unchanged.
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

void expectObject(const Json& value, const std::string& path)
{
    if (!value.is_object()) fail(path, "must be an object");
}

void expectArray(const Json& value, const std::string& path)
{
    if (!value.is_array()) fail(path, "must be a list");
}

void optionalBool(const Json& object, const char* key, const std::string& path)
{
    if (const Json* v = optional(object, key); v && !v->is_boolean()) fail(member(path, key), "must be true or false");
}

void optionalInteger(const Json& object, const char* key, const std::string& path)
{
    // Strict about the JSON type: 5 passes, 5.0 and "5" do not.
    if (const Json* v = optional(object, key); v && !v->is_number_integer())
        fail(member(path, key), "must be a whole number");
}

void optionalText(const Json& object, const char* key, const std::string& path)
{
    if (const Json* v = optional(object, key); v && !v->is_string()) fail(member(path, key), "must be a text");
}

// A text, or an object of texts per language that includes English.
void localized(const Json& object, const char* key, const std::string& path, bool required)
{
    // Only types are checked here, so an empty text passes even where a title is required.
    const Json* v = optional(object, key);
    if (!v) {
        if (required) fail(member(path, key), "is required");
        return;
    }
    if (v->is_string()) return;
    if (!v->is_object() || !v->contains("en")) fail(member(path, key), "must be a text or an object with \"en\"");
    for (const auto& item : v->items()) {
        // Applies to each language, English included; the path names the language, as in
        // "title.en".
        if (!item.value().is_string()) fail(member(member(path, key), item.key()), "must be a text");
    }
}

void options(const Json& list, const std::string& path)
{
    expectArray(list, path);
    std::set<std::string> keys;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto at = element(path, i);
        expectObject(list[i], at);
        const Json* key = optional(list[i], "key");
        if (!key || !key->is_primitive()) fail(member(at, "key"), "must be a text, number or boolean");
        // Compares the JSON spelling, so the number 1 and the text "1" are different keys while a
        // second 1 is refused. The set is local, so separate lists may use the same keys.
        if (!keys.insert(key->dump()).second) fail(member(at, "key"), "repeats another option's key");
        localized(list[i], "title", at, true);
        localized(list[i], "description", at, false);
    }
}

// Checks one questionnaire: types as the client parses them, plus the references between
// questions that a typo would silently break (rules and option filters naming no question).
class DefinitionCheck {
public:
    // Walks the form once, collecting ids, types and references, and resolves the references last.
    // The collections are never cleared, so each form needs a fresh object.
    void run(const Json& definition, const std::string& code)
    {
        expectObject(definition, "");
        // The code inside the form must equal the product's, which catches a form saved under
        // another product's file name.
        const Json* product = optional(definition, "product");
        if (!product || !product->is_object() || product->value("code", "") != code)
            fail("product.code", "must be \"" + code + "\"");
        localized(*product, "title", "product", true);

        const Json* required = optional(definition, "required");
        if (!required) fail("required", "is required");
        expectObject(*required, "required");
        const Json* section = optional(*required, "section");
        if (!section) fail("required.section", "is required");
        checkSection(*section, "required.section");

        // Filled before the underwriter forms are read, since each form's id is looked up here.
        // Without an "underwriterIDs" list, a form that names an underwriter is refused.
        std::set<std::int64_t> underwriters;
        if (const Json* ids = optional(definition, "underwriterIDs")) {
            expectArray(*ids, "underwriterIDs");
            for (std::size_t i = 0; i < ids->size(); ++i) {
                if (!(*ids)[i].is_number_integer()) fail(element("underwriterIDs", i), "must be a whole number");
                underwriters.insert((*ids)[i].get<std::int64_t>());
            }
        }
        if (const Json* forms = optional(definition, "underwriter_forms")) {
            expectArray(*forms, "underwriter_forms");
            for (std::size_t i = 0; i < forms->size(); ++i) {
                const auto at = element("underwriter_forms", i);
                const Json& form = (*forms)[i];
                expectObject(form, at);
                // Has to come before the get() below, which expects a number. A form without an id
                // passes.
                optionalInteger(form, "underwriter_id", at);
                optionalText(form, "underwriter_name", at);
                if (const Json* id = optional(form, "underwriter_id");
                    id && !underwriters.contains(id->get<std::int64_t>()))
                    fail(member(at, "underwriter_id"), "is not listed in underwriterIDs");
                const Json* sections = optional(form, "sections");
                if (!sections) fail(member(at, "sections"), "is required");
                expectArray(*sections, member(at, "sections"));
                for (std::size_t s = 0; s < sections->size(); ++s)
                    checkSection((*sections)[s], element(member(at, "sections"), s));
            }
        }
        if (const Json* limits = optional(definition, "limits")) {
            expectArray(*limits, "limits");
            for (std::size_t i = 0; i < limits->size(); ++i) {
                // Zero and negative amounts are refused along with fractions.
                if (!(*limits)[i].is_number_integer() || (*limits)[i].get<std::int64_t>() < 1)
                    fail(element("limits", i), "must be a whole amount of 1 or more");
            }
        }
        // Waits until all sections are read, so a rule may name a question that comes later or
        // sits in another section. The map is sorted by path as text, so with several bad
        // references "questions[10]" is reported before "questions[2]".
        for (const auto& [path, id] : _references) {
            if (!_ids.contains(id)) fail(path, "names no question of this form: \"" + id + "\"");
        }
    }

    // Question id to type, complete once run() has returned. It is a reference into this object,
    // so the check must stay alive while it is used.
    const std::map<std::string, std::string>& questionTypes() const { return _types; }

private:
    void checkSection(const Json& section, const std::string& path)
    {
        expectObject(section, path);
        localized(section, "title", path, true);
        localized(section, "subtitle", path, false);
        const Json* questions = optional(section, "questions");
        if (!questions) fail(member(path, "questions"), "is required");
        expectArray(*questions, member(path, "questions"));
        // Questions directly in a section may have children. An empty list is accepted.
        for (std::size_t i = 0; i < questions->size(); ++i)
            checkQuestion((*questions)[i], element(member(path, "questions"), i), true);
    }

    void checkQuestion(const Json& q, const std::string& path, bool mayHaveChildren)
    {
        expectObject(q, path);
        const Json* id = optional(q, "id");
        if (!id || !id->is_string() || id->get_ref<const std::string&>().empty())
            fail(member(path, "id"), "must be a non-empty text");
        const auto& name = id->get_ref<const std::string&>();
        // Answers are one flat map, so an id shared by two questions would mix their answers.
        if (!_ids.insert(name).second) fail(member(path, "id"), "repeats the id \"" + name + "\"");

        const Json* def = optional(q, "def");
        if (!def) fail(member(path, "def"), "is required");
        const auto defPath = member(path, "def");
        expectObject(*def, defPath);
        optionalText(*def, "type", defPath);
        // A question without a type is recorded as "text". checkDemoSets() later looks for
        // "industry" among these.
        _types[name] = def->value("type", "text");
        localized(*def, "title", defPath, true);
        localized(*def, "tooltip", defPath, false);
        for (const char* key : {"forceOptionButtons", "noQuestion", "currency", "multi", "fullWidth", "forceDropDown"})
            optionalBool(*def, key, defPath);
        // These bounds may stand in the definition or on the question itself, so both places are
        // checked.
        for (const char* key : {"min", "max", "increment"}) {
            optionalInteger(*def, key, defPath);
            optionalInteger(q, key, path);
        }
        optionalText(q, "special", path);
        if (const Json* list = optional(*def, "options")) options(*list, member(defPath, "options"));
        if (const Json* other = optional(*def, "other")) checkFilter(*other, member(defPath, "other"));

        for (const char* key : {"visible", "mandatory"}) {
            if (const Json* rule = optional(q, key)) checkRule(*rule, member(path, key));
        }
        if (const Json* children = optional(q, "children")) {
            // The client shows one level of children; deeper ones would never be seen.
            if (!mayHaveChildren) fail(member(path, "children"), "is not allowed below a child");
            expectArray(*children, member(path, "children"));
            // Passing false ends the nesting: a child that has "children" of its own fails above,
            // so the recursion goes one level deep.
            for (std::size_t i = 0; i < children->size(); ++i)
                checkQuestion((*children)[i], element(member(path, "children"), i), false);
        }
    }

    // Checks options that depend on another question's answer: "filter" names that question, and
    // each group in "optionset" pairs one of its values with the options to offer.
    void checkFilter(const Json& other, const std::string& path)
    {
        expectObject(other, path);
        const Json* parent = optional(other, "filter");
        if (!parent || !parent->is_string()) fail(member(path, "filter"), "must be a question id");
        // Only noted here; whether the question exists is settled at the end of run().
        _references.emplace(member(path, "filter"), parent->get<std::string>());
        const Json* groups = optional(other, "optionset");
        if (!groups) fail(member(path, "optionset"), "is required");
        expectArray(*groups, member(path, "optionset"));
        for (std::size_t i = 0; i < groups->size(); ++i) {
            const auto at = element(member(path, "optionset"), i);
            expectObject((*groups)[i], at);
            const Json* key = optional((*groups)[i], "key");
            if (!key || !key->is_primitive()) fail(member(at, "key"), "must be a text, number or boolean");
            const Json* list = optional((*groups)[i], "options");
            if (!list) fail(member(at, "options"), "is required");
            options(*list, member(at, "options"));
        }
    }

    void checkRule(const Json& rule, const std::string& path)
    {
        expectObject(rule, path);
        optionalBool(rule, "no", path);
        const Json* conditions = optional(rule, "if");
        // A rule may do without conditions and hold just the "no" flag.
        if (!conditions) return;
        expectArray(*conditions, member(path, "if"));
        for (std::size_t i = 0; i < conditions->size(); ++i) {
            const auto at = element(member(path, "if"), i);
            const Json& c = (*conditions)[i];
            expectObject(c, at);
            const Json* question = optional(c, "question");
            if (!question || !question->is_string()) fail(member(at, "question"), "must be a question id");
            _references.emplace(member(at, "question"), question->get<std::string>());
            optionalText(c, "calc", at);
            // A condition without "calc" compares for equality and therefore needs "values".
            const std::string calc = c.value("calc", "equals");
            // "equals" takes a list in "values", the other four a single number in "value". A
            // condition with calc "gt" and values [5] fails, because "value" is missing.
            if (calc == "equals") {
                const Json* values = optional(c, "values");
                if (!values || !values->is_array() || values->empty())
                    fail(member(at, "values"), "must be a non-empty list for \"equals\"");
            } else if (calc == "gt" || calc == "lt" || calc == "gtusd" || calc == "ltusd") {
                const Json* value = optional(c, "value");
                if (!value || !value->is_number()) fail(member(at, "value"), "must be a number for \"" + calc + "\"");
            } else {
                fail(member(at, "calc"), "is not one of equals, gt, lt, gtusd, ltusd");
            }
        }
    }

    std::set<std::string> _ids;
    std::map<std::string, std::string> _types;
    std::multimap<std::string, std::string> _references; // JSON path → question id it names
};

// Checks only the keys of each answer set, never the answers. `types` must come from the form of
// the same product.
void checkDemoSets(const Json& sets, const std::map<std::string, std::string>& types)
{
    expectArray(sets, "");
    if (sets.size() < 2) fail("", "must hold at least two answer sets");
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const auto at = element("", i);
        expectObject(sets[i], at);
        for (const auto& item : sets[i].items()) {
            const auto& key = item.key();
            static const std::set<std::string> companions = {"special", "localcurrency", "sanctions-declined", "limit1",
                                                             "limit2",  "limit3",        "targetPrice"};
            // Companions are keys that may appear in a set without being questions.
            if (types.contains(key) || companions.contains(key)) continue;
            // An industry question may have its name stored beside it: with a question "trade" of
            // type "industry", "trade_name" is cut by 5 characters to "trade" and accepted. Other
            // keys leave an empty base, which matches nothing because ids are never empty.
            const auto base = key.ends_with("_name") ? key.substr(0, key.size() - 5) : std::string();
            if (const auto it = types.find(base); it != types.end() && it->second == "industry") continue;
            fail(member(at, key), "is neither a question of the form nor a companion key");
        }
    }
}

std::vector<CatalogCountry> loadCountries(const Json& list)
{
    static const std::regex code("[A-Z]{2}");
    static const std::regex currency("[A-Z]{3}");
    expectArray(list, "");
    std::vector<CatalogCountry> countries;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto at = element("", i);
        expectObject(list[i], at);
        // Missing members become empty texts and are judged below. A member of another type makes
        // value() throw, and inFile() reports that with the file name.
        CatalogCountry country{list[i].value("code", ""), list[i].value("name", ""), list[i].value("currency", "")};
        // The set is touched only if the pattern fits, so both a malformed and a repeated code end
        // in this message. "GB" passes once; "gb" and "GBR" do not.
        if (!std::regex_match(country.code, code) || !seen.insert(country.code).second)
            fail(member(at, "code"), "must be a new two-letter code");
        if (country.name.empty()) fail(member(at, "name"), "must be a non-empty text");
        // A country may do without a currency, but one that is given must be three capitals.
        if (!country.currency.empty() && !std::regex_match(country.currency, currency))
            fail(member(at, "currency"), "must be a three-letter code");
        countries.push_back(std::move(country));
    }
    return countries;
}

void checkCurrencies(const Json& list)
{
    expectArray(list, "");
    std::set<std::string> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto at = element("", i);
        expectObject(list[i], at);
        // "currency" wins when both are there; "code" is read only if it is missing or null.
        const Json* code = optional(list[i], "currency") ? optional(list[i], "currency") : optional(list[i], "code");
        if (!code || !code->is_string() || !seen.insert(code->get<std::string>()).second)
            fail(at, "needs a new currency code under \"currency\" or \"code\"");
        // A rate may be left out, but zero is refused along with negative numbers.
        if (const Json* rate = optional(list[i], "rate"); rate && (!rate->is_number() || rate->get<double>() <= 0))
            fail(member(at, "rate"), "must be a positive number");
    }
}

// Runs a check on a parsed file and returns its result. Both the checks' own complaints and the
// library's type errors come out as runtime_error with the file in front, so callers deal with one
// type.
template<typename Step> auto inFile(const std::filesystem::path& file, Step&& step)
{
    try {
        return step(readJsonFile(file));
    } catch (const DataError& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    } catch (const Json::exception& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

} // namespace

Catalog Catalog::load(const std::filesystem::path& dataDir)
{
    Catalog catalog;
    // Product codes name the form and demo files, so only plain lower-case codes are accepted.
    static const std::regex codePattern("[a-z0-9][a-z0-9_-]{0,31}");
    const auto productsFile = dataDir / "products.json";
    const Json list = inFile(productsFile, [](Json value) {
        expectArray(value, "");
        return value;
    });
    for (std::size_t i = 0; i < list.size(); ++i) {
        CatalogProduct product;
        // Used here for the file name in its messages: the freshly read copy is ignored and the
        // entry comes from `list`.
        inFile(productsFile, [&](const Json&) {
            const auto at = element("", i);
            expectObject(list[i], at);
            product.code = list[i].value("code", "");
            if (!std::regex_match(product.code, codePattern))
                fail(member(at, "code"), "must be a short lower-case code");
            // Sees the products added by earlier rounds, so the second of two equal codes is
            // refused.
            if (catalog.find(product.code)) fail(member(at, "code"), "repeats \"" + product.code + "\"");
            if (const Json* title = optional(list[i], "title"); !title || !(title->is_string() || title->is_object()))
                fail(member(at, "title"), "must be a text or an object of texts");
            optionalText(list[i], "icon", at);
            return 0;
        });
        // Keeps the whole entry, including members that were not checked.
        product.info = list[i];
        // One per product, so that two products may use the same question ids.
        DefinitionCheck check;
        product.definition = inFile(dataDir / "forms" / (product.code + ".json"), [&](Json value) {
            check.run(value, product.code);
            return value;
        });
        // Must follow the form check, which fills the types used here. The sets are moved out of
        // the parsed copy, so nothing may read that copy afterwards.
        inFile(dataDir / "demo" / (product.code + ".json"), [&](Json value) {
            checkDemoSets(value, check.questionTypes());
            for (auto& set : value)
                product.demoSets.push_back(std::move(set));
            return 0;
        });
        catalog._products.push_back(std::move(product));
    }
    catalog._currencies = inFile(dataDir / "currencies.json", [](Json value) {
        checkCurrencies(value);
        return value;
    });
    catalog._countries = inFile(dataDir / "countries.json", [](const Json& value) { return loadCountries(value); });
    return catalog;
}

const CatalogProduct* Catalog::find(std::string_view code) const
{
    for (const auto& product : _products) {
        // Case matters, as codes are stored in lower case. The pointer leads into _products and
        // must not outlive the catalog.
        if (product.code == code) return &product;
    }
    return nullptr;
}

} // namespace sandbox
