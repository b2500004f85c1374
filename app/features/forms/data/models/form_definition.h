#pragma once
// A product's questionnaire as the service defines it. Records are built once by fromJson and
// only read afterwards. fromJson is lenient about missing keys (null counts as missing) and
// strict about types: a value of the wrong JSON type throws json::ParseError with its path, and
// so does nesting deeper than json::maxDepth.
//
// Question ids and the ids that rules and filters name stay std::string, the key type of the
// answers map, so evaluating rules never converts them.

#include "core/json/json_reader.h"
#include "features/forms/data/models/localized_text.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell::forms {

using Json = nlohmann::ordered_json;

struct Product {
    QString code;
    LocalizedText title;

    QString getTitle() const;

    static Product fromJson(const Json& json);
    static Product fromJson(const json::JsonObject& object);
};

struct QuestionOption {
    QString key; // any scalar, as its text form
    LocalizedText title;
    std::optional<LocalizedText> description;

    QString getTitle() const;

    static QuestionOption fromJson(const Json& json);
    static QuestionOption fromJson(const json::JsonObject& object);
};

struct OptionsFilterGroup {
    QString key;
    std::vector<QuestionOption> options;

    static OptionsFilterGroup fromJson(const Json& json);
    static OptionsFilterGroup fromJson(const json::JsonObject& object);
};

struct VisibilityCondition {
    std::string question;
    std::optional<QString> calc; // absent means "equals"
    std::optional<std::vector<Json>> values;
    Json value; // null when absent

    static VisibilityCondition fromJson(const Json& json);
    static VisibilityCondition fromJson(const json::JsonObject& object);
};

struct VisibilityRule {
    std::vector<VisibilityCondition> conditions;

    static VisibilityRule fromJson(const Json& json);
    static VisibilityRule fromJson(const json::JsonObject& object);
};

struct MandatoryRule {
    bool no = false;
    std::optional<std::vector<VisibilityCondition>> conditions;

    static MandatoryRule fromJson(const Json& json);
    static MandatoryRule fromJson(const json::JsonObject& object);
};

struct QuestionDef {
    QString type = QStringLiteral("text");
    LocalizedText title;
    std::optional<LocalizedText> tooltip;
    std::optional<std::vector<QuestionOption>> options; // absent reads as empty
    bool forceOptionButtons = false;
    bool noQuestion = false;
    bool currency = false;
    bool multi = false;
    std::optional<std::int64_t> max;
    std::optional<std::int64_t> increment;
    std::optional<std::int64_t> min;
    std::optional<std::string> filter; // id of the question whose answer picks the option group
    std::optional<std::vector<OptionsFilterGroup>> optionset;

    QString getTitle() const;
    std::optional<QString> getTooltip() const;
    // The options of the first group whose key is exactly parentValue; empty when none matches.
    const std::vector<QuestionOption>& getFilteredOptions(const std::optional<QString>& parentValue) const;

    static QuestionDef fromJson(const Json& json);
    static QuestionDef fromJson(const json::JsonObject& object);
};

struct FormQuestion {
    std::string id;
    QuestionDef def;
    std::optional<VisibilityRule> visible;
    std::optional<MandatoryRule> mandatory;
    std::vector<FormQuestion> children;
    // Slider bounds that override the def's when 1 or more.
    std::optional<std::int64_t> max;
    std::optional<std::int64_t> min;
    std::optional<std::int64_t> increment;

    static FormQuestion fromJson(const Json& json);
    static FormQuestion fromJson(const json::JsonObject& object);
};

struct FormSection {
    LocalizedText title;
    std::optional<LocalizedText> subtitle;
    std::vector<FormQuestion> questions;

    QString getTitle() const;
    std::optional<QString> getSubtitle() const;

    static FormSection fromJson(const Json& json);
    static FormSection fromJson(const json::JsonObject& object);
};

struct UnderwriterForm {
    std::vector<FormSection> sections;

    static UnderwriterForm fromJson(const Json& json);
    static UnderwriterForm fromJson(const json::JsonObject& object);
};

struct FormDefinition {
    Product product;
    std::optional<FormSection> section; // the required section every quote answers
    std::vector<UnderwriterForm> underwriterForms;
    std::vector<std::int64_t> limits;
    std::vector<std::int64_t> underwriterIDs;

    // json is the object under the definition endpoint's "result".
    static FormDefinition fromJson(const Json& json);
    static FormDefinition fromJson(const json::JsonObject& object);
};

} // namespace tarnwell::forms
