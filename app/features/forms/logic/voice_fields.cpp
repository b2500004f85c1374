/*
 * Describes the displayed questions as fields for the extractor and writes its proposed actions
 * back into the answers. voiceFieldList builds two lists: the full one, meant for applying
 * actions, and the one to send, which shrinks to a single industry field while that field's result
 * list is open. applyLlmActions finds each action's field by id, resolves industry names against
 * the last search results, and passes other values through coerceValueForField. An industry answer
 * spans two keys, the question's id and its name key, and the two are updated together.
 */
#include "features/forms/logic/voice_fields.h"

#include "core/json/json_text.h"
#include "features/forms/data/models/form_definition.h"
#include "features/forms/data/models/reference_records.h"
#include "features/forms/logic/value_coercion.h"
#include "features/forms/logic/visibility_evaluator.h"

#include <QHash>

namespace tarnwell::forms {

namespace {

const QString kIndustry = QStringLiteral("industry");

// The one industry question whose title reads badly to the extractor.
constexpr char kIndustryNameQuestion[] = "WaLqtGSY";

// Only the question's own bound is tested; the fallback is returned as it is. An own value of 0
// with a default of 5 gives 5, and with no default gives nothing.
std::optional<std::int64_t> ownOrDefault(const std::optional<std::int64_t>& own,
                                         const std::optional<std::int64_t>& fallback)
{
    // A question's own bound of 0 or less means it was not set.
    if (own && *own > 0) return own;
    return fallback;
}

bool isCountryType(const QString& type)
{
    return type == QLatin1String("country") || type == QLatin1String("countrywithoutcurrency");
}

std::string nameKey(const std::string& id)
{
    return id + "_name";
}

// An action's value read as text; none for null.
std::optional<QString> valueText(const Json& value)
{
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return json::textForm(value);
}

// Looks for an equal name through the whole list before accepting a partial one, so a close match
// early in the list cannot beat an exact one further down. The partial pass works both ways:
// "software" finds "Software Development", and a longer phrase finds a name it contains. The text
// must be trimmed and not empty, as an empty text would match the first named result. The pointer
// refers into results.
const IndustrySearch::Match* findIndustryMatch(const std::vector<IndustrySearch::Match>& results, const QString& text)
{
    for (const auto& r : results)
        if (r.name.trimmed().compare(text, Qt::CaseInsensitive) == 0) return &r;
    const QString lower = text.toLower();
    for (const auto& r : results) {
        const QString name = r.name.trimmed().toLower();
        if (!name.isEmpty() && (name.contains(lower) || lower.contains(name))) return &r;
    }
    return nullptr;
}

} // namespace

llm::LlmFieldSpec llmFieldSpecFromQuestion(const FormQuestion& question)
{
    const QuestionDef& def = question.def;
    llm::LlmFieldSpec field;
    field.id = question.id;
    field.type = def.type;
    if (question.id == kIndustryNameQuestion && def.type == kIndustry) {
        field.label = QStringLiteral("Industry Name");
    } else {
        field.label = def.getTitle().trimmed();
        // An untitled question is offered under its id, so the label is blank only if the id is
        // too.
        if (field.label.isEmpty()) field.label = QString::fromStdString(question.id);
    }
    if (def.options) {
        llm::OptionLabels labels;
        QStringList keys;
        for (const auto& option : *def.options) {
            keys.append(option.key);
            llm::setOptionLabel(labels, option.key, option.getTitle().trimmed());
        }
        // Options stay unset when the question lists none, while the labels are set even if empty;
        // that is why voiceFieldList tests the labels for emptiness as well as presence.
        if (!keys.isEmpty()) field.options = std::move(keys);
        field.optionLabels = std::move(labels);
    }
    if (def.type == QLatin1String("slider")) {
        // A slider without any usable bounds starts at 0 and moves in steps of 1, but its maximum
        // stays absent instead of being invented.
        field.min = ownOrDefault(question.min, def.min).value_or(0);
        field.max = ownOrDefault(question.max, def.max);
        field.increment = ownOrDefault(question.increment, def.increment).value_or(1);
    }
    return field;
}

VoiceFieldList voiceFieldList(const FormSection& section, const Answers& answers, const VisibilityEvaluator& evaluator,
                              const std::vector<Country>& countries, const IndustrySearches& industry)
{
    VoiceFieldList out;
    for (const DisplayQuestion& shown : buildSectionQuestions(section, answers, evaluator))
        out.all.push_back(llmFieldSpecFromQuestion(*shown.question));

    llm::OptionLabels countryNames;
    for (const Country& country : countries)
        if (!country.code.isEmpty()) llm::setOptionLabel(countryNames, country.code, country.name);
    if (!countryNames.empty()) {
        QStringList codes;
        // Codes come from the label map, not from countries, so options and labels cover the same
        // entries and countries without a code are in neither.
        for (const auto& [code, name] : countryNames)
            codes.append(code);
        for (auto& field : out.all) {
            // A country question that brought its own labelled options keeps them.
            if (!isCountryType(field.type) || (field.optionLabels && !field.optionLabels->empty())) continue;
            llm::LlmFieldSpec enriched;
            enriched.id = field.id;
            enriched.label = field.label;
            enriched.type = field.type;
            enriched.options = codes;
            enriched.optionLabels = countryNames;
            field = std::move(enriched);
        }
    }

    const llm::LlmFieldSpec* industryField = nullptr;
    int industryFields = 0;
    for (const auto& field : out.all) {
        if (field.type != kIndustry) continue;
        ++industryFields;
        industryField = &field;
    }
    // With two or more industry fields it would be unclear which one the extractor is meant to
    // fill, so the list is not narrowed.
    if (industryFields == 1) {
        const auto search = industry.find(industryField->id);
        if (search != industry.end() && search->second.open) {
            QStringList names;
            for (const auto& match : search->second.results) {
                const QString name = match.name.trimmed();
                if (!name.isEmpty()) names.append(name);
            }
            // An open list without a single usable name does not narrow anything; the full list is
            // sent as usual.
            if (!names.isEmpty()) {
                out.sent = {*industryField};
                out.industryOptions = std::move(names);
                return out;
            }
        }
    }
    out.sent = out.all;
    return out;
}

std::vector<std::string> applyLlmActions(Answers& answers, const std::vector<llm::LlmAction>& actions,
                                         const std::vector<llm::LlmFieldSpec>& fields,
                                         const std::vector<Country>& countries, const IndustrySearches& industry)
{
    std::map<std::string, const llm::LlmFieldSpec*> byId;
    // If two fields share an id, the later one is used.
    for (const auto& field : fields)
        byId[field.id] = &field;

    std::vector<std::string> changed;
    for (const auto& action : actions) {
        const auto found = byId.find(action.field);
        // Actions for fields that are not in the list are dropped without a trace in the result.
        if (found == byId.end()) continue;
        const llm::LlmFieldSpec& field = *found->second;
        const std::string& id = field.id;
        const bool isIndustry = field.type == kIndustry;

        if (isIndustry && action.action == llm::LlmAction::Kind::Set) {
            const QString text = valueText(action.value).value_or(QString()).trimmed();
            if (!text.isEmpty()) {
                const auto search = industry.find(id);
                // Results count here even when their list is closed; open matters only for what is
                // sent.
                const IndustrySearch::Match* match =
                    search == industry.end() ? nullptr : findIndustryMatch(search->second.results, text);
                if (match && !match->name.trimmed().isEmpty()) {
                    // The code is stored as text beside the matched name, so a match with code 42
                    // writes "42" under the id and its name under the name key.
                    applyAnswerChange(answers, id, QString::number(match->code).toStdString());
                    applyAnswerChange(answers, nameKey(id), match->name.toStdString());
                    changed.push_back(id);
                    continue;
                }
            }
        }
        if (action.action == llm::LlmAction::Kind::Search) {
            // Searching means something only for industry fields; for other types the action is
            // ignored.
            if (!isIndustry) continue;
            const QString text = valueText(action.value).value_or(QString()).trimmed();
            if (text.isEmpty()) continue;
            // The industry field takes a text that is not a code into its search box and searches it.
            applyAnswerChange(answers, id, text.toStdString());
            applyAnswerChange(answers, nameKey(id), text.toStdString());
            changed.push_back(id);
            continue;
        }

        // Also reached by an industry value that matched no search result. Null means the proposal
        // is refused, and the old answer stays.
        Json value = coerceValueForField(field, action.value, countries);
        if (value.is_null()) continue;
        // The text has to be taken before the next line moves value away.
        const QString text = isIndustry ? valueText(value).value_or(QString()).trimmed() : QString();
        applyAnswerChange(answers, id, std::move(value));
        if (isIndustry) {
            bool isCode = false;
            // Only text that reads entirely as an integer counts as a code: "5411" does, "5411
            // retail" is kept as a name.
            text.toLongLong(&isCode);
            if (isCode)
                applyAnswerChange(answers, nameKey(id), nullptr); // the field looks the name up by code
            else
                applyAnswerChange(answers, nameKey(id), text.toStdString());
        }
        changed.push_back(id);
    }
    return changed;
}

} // namespace tarnwell::forms
