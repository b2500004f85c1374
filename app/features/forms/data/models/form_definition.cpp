/*
 * Turns the service's questionnaire JSON into plain nested records and answers simple questions
 * about them, such as a title or the options that fit a parent answer. Parsing runs top down, from
 * the definition through its sections to questions, their definitions, rules and children. Each
 * record has two entry points: the one taking raw JSON starts with an empty path and forwards to
 * the one taking a JsonObject, which does the reading. The JsonObject carries its path down, so an
 * error deep inside names its place.
 */
#include "features/forms/data/models/form_definition.h"

namespace tarnwell::forms {

using json::JsonObject;
using json::JsonPath;

namespace {

// Each record's fromJson(const Json&) starts a parse at the top of a document.
template<typename Record> Record parseTop(const Json& json)
{
    return Record::fromJson(JsonObject(json, JsonPath()));
}

// Passed as the callback for lists of records. fromJson is overloaded, so this wrapper fixes the
// JsonObject version, which keeps the element's path.
template<typename Record> Record parseRecord(const JsonObject& object)
{
    return Record::fromJson(object);
}

} // namespace

Product Product::fromJson(const Json& json)
{
    return parseTop<Product>(json);
}

Product Product::fromJson(const JsonObject& o)
{
    // The values fill the members by position, so this order must follow the struct's declaration.
    // The same holds for the other records returned as a braced list.
    return {o.text("code"), localized(o, "title")};
}

QString Product::getTitle() const
{
    // Without an English title the code is shown, so a product always has some label unless its
    // code is empty too.
    return title.en().value_or(code);
}

QuestionOption QuestionOption::fromJson(const Json& json)
{
    return parseTop<QuestionOption>(json);
}

QuestionOption QuestionOption::fromJson(const JsonObject& o)
{
    // Nested options are not shown, but a malformed one still means a malformed definition.
    o.optionalObjects("options", parseRecord<QuestionOption>);
    // The key is read as text whatever scalar it is, so a numeric 5 and the string "5" name the
    // same option.
    return {o.scalarText("key"), localized(o, "title"), optionalLocalized(o, "description")};
}

QString QuestionOption::getTitle() const
{
    return title.en().value_or(key);
}

OptionsFilterGroup OptionsFilterGroup::fromJson(const Json& json)
{
    return parseTop<OptionsFilterGroup>(json);
}

OptionsFilterGroup OptionsFilterGroup::fromJson(const JsonObject& o)
{
    // The group key takes the same text form as an option's key, which lets getFilteredOptions
    // compare it with a chosen option directly.
    return {o.scalarText("key"), o.objects("options", parseRecord<QuestionOption>)};
}

VisibilityCondition VisibilityCondition::fromJson(const Json& json)
{
    return parseTop<VisibilityCondition>(json);
}

VisibilityCondition VisibilityCondition::fromJson(const JsonObject& o)
{
    VisibilityCondition c;
    // A condition that names no question is kept with an empty id rather than refused.
    c.question = o.optionalKey("question").value_or(std::string());
    c.calc = o.optionalText("calc");
    // Expected values are kept whole, so their depth is checked before they are copied.
    if (const Json* values = o.find("values")) {
        const JsonPath at = o.path().member("values");
        if (!values->is_array()) json::throwTypeError(at, "an array", *values);
        json::expectWithinDepth(*values, at);
        // An empty array gives a present but empty list, which stays distinct from an absent
        // "values".
        c.values.emplace(values->begin(), values->end());
    }
    if (const Json* value = o.find("value")) {
        json::expectWithinDepth(*value, o.path().member("value"));
        // A missing "value" leaves the member at its default, JSON null.
        c.value = *value;
    }
    return c;
}

VisibilityRule VisibilityRule::fromJson(const Json& json)
{
    return parseTop<VisibilityRule>(json);
}

VisibilityRule VisibilityRule::fromJson(const JsonObject& o)
{
    return {o.objects("if", parseRecord<VisibilityCondition>)};
}

MandatoryRule MandatoryRule::fromJson(const Json& json)
{
    return parseTop<MandatoryRule>(json);
}

MandatoryRule MandatoryRule::fromJson(const JsonObject& o)
{
    // The conditions stay optional here, unlike in VisibilityRule, so a rule without "if" can be
    // told from one with an empty list.
    return {o.flag("no"), o.optionalObjects("if", parseRecord<VisibilityCondition>)};
}

QuestionDef QuestionDef::fromJson(const Json& json)
{
    return parseTop<QuestionDef>(json);
}

QuestionDef QuestionDef::fromJson(const JsonObject& o)
{
    QuestionDef d;
    // Assigned only when present, so that the member's default, "text", stands for a question
    // without a type.
    if (auto type = o.optionalText("type")) d.type = std::move(*type);
    d.title = localized(o, "title");
    d.tooltip = optionalLocalized(o, "tooltip");
    d.options = o.optionalObjects("options", parseRecord<QuestionOption>);
    d.forceOptionButtons = o.flag("forceOptionButtons");
    d.noQuestion = o.flag("noQuestion");
    d.currency = o.flag("currency");
    d.multi = o.flag("multi");
    // Bounds stay absent when missing instead of becoming 0, so a reader can tell "no limit given"
    // from a limit of zero.
    d.max = o.optionalInteger("max");
    d.increment = o.optionalInteger("increment");
    d.min = o.optionalInteger("min");
    // No member keeps these two flags; they are read only so that a wrong type is still reported.
    o.expectFlag("fullWidth");
    o.expectFlag("forceDropDown");
    // Both members come from the nested "other" object. Without it they stay absent, and
    // getFilteredOptions finds nothing.
    if (auto other = o.optionalObject("other")) {
        d.filter = other->optionalKey("filter");
        d.optionset = other->optionalObjects("optionset", parseRecord<OptionsFilterGroup>);
    }
    return d;
}

QString QuestionDef::getTitle() const
{
    // There is no key or code here to fall back on, so a missing English title gives an empty
    // string.
    return title.en().value_or(QString());
}

std::optional<QString> QuestionDef::getTooltip() const
{
    // A missing tooltip and one without English text both come back as no value.
    return tooltip ? tooltip->en() : std::nullopt;
}

const std::vector<QuestionOption>& QuestionDef::getFilteredOptions(const std::optional<QString>& parentValue) const
{
    // A reference is returned, so the empty result needs storage that outlives the call. A
    // matching group's options live inside this definition and are valid only while it exists.
    static const std::vector<QuestionOption> none;
    if (!optionset || !parentValue) return none;
    // With groups "US" and "CA", the parent answer "CA" gives the second group's options, while
    // "ca" gives none because the comparison is case-sensitive.
    for (const auto& group : *optionset)
        if (group.key == *parentValue) return group.options;
    return none;
}

FormQuestion FormQuestion::fromJson(const Json& json)
{
    return parseTop<FormQuestion>(json);
}

FormQuestion FormQuestion::fromJson(const JsonObject& o)
{
    FormQuestion q;
    q.id = o.optionalKey("id").value_or(std::string());
    // A question without "def" keeps a default definition: type "text", no options and no flags
    // set.
    if (auto def = o.optionalObject("def")) q.def = QuestionDef::fromJson(*def);
    if (auto visible = o.optionalObject("visible")) q.visible = VisibilityRule::fromJson(*visible);
    if (auto mandatory = o.optionalObject("mandatory")) q.mandatory = MandatoryRule::fromJson(*mandatory);
    // Children are questions themselves, so this call recurses down the tree and each level adds
    // its place to the error path.
    q.children = o.objects("children", parseRecord<FormQuestion>);
    // These are stored beside the definition's own bounds and not merged with them; choosing
    // between the two is left to the reader of the record.
    q.max = o.optionalInteger("max");
    q.min = o.optionalInteger("min");
    q.increment = o.optionalInteger("increment");
    o.expectText("special");
    return q;
}

FormSection FormSection::fromJson(const Json& json)
{
    return parseTop<FormSection>(json);
}

FormSection FormSection::fromJson(const JsonObject& o)
{
    return {localized(o, "title"), optionalLocalized(o, "subtitle"), o.objects("questions", parseRecord<FormQuestion>)};
}

QString FormSection::getTitle() const
{
    return title.en().value_or(QString());
}

std::optional<QString> FormSection::getSubtitle() const
{
    return subtitle ? subtitle->en() : std::nullopt;
}

UnderwriterForm UnderwriterForm::fromJson(const Json& json)
{
    return parseTop<UnderwriterForm>(json);
}

UnderwriterForm UnderwriterForm::fromJson(const JsonObject& o)
{
    // Neither the id nor the name is stored, but both are checked before the sections are read.
    o.expectInteger("underwriter_id");
    o.expectText("underwriter_name");
    return {o.objects("sections", parseRecord<FormSection>)};
}

FormDefinition FormDefinition::fromJson(const Json& json)
{
    return parseTop<FormDefinition>(json);
}

FormDefinition FormDefinition::fromJson(const JsonObject& o)
{
    FormDefinition d;
    if (auto product = o.optionalObject("product")) d.product = Product::fromJson(*product);
    // The section sits two levels down, at "required" then "section". If either is missing the
    // member stays empty and parsing goes on, so readers must check it before use.
    if (auto required = o.optionalObject("required"))
        if (auto section = required->optionalObject("section")) d.section = FormSection::fromJson(*section);
    d.underwriterForms = o.objects("underwriter_forms", parseRecord<UnderwriterForm>);
    d.limits = o.truncatedIntegers("limits");
    d.underwriterIDs = o.truncatedIntegers("underwriterIDs");
    return d;
}

} // namespace tarnwell::forms
