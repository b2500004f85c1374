/*
 * Turns a form definition and the stored answers into a flat list of rows for a QML view, and
 * turns what a control reports back into answer changes. FormOrdinals numbers everything in the
 * definition once; buildFormRows then emits rows for what is visible now, and FormDisplayModel
 * merges them into the rows it shows by comparing those numbers. The call order is setDefinition,
 * then update, which is repeated whenever answers or display state change. Rows and cached props
 * refer to questions by address, so both live no longer than the definition held by the model.
 */
#include "features/forms/presentation/dynamic_form_widget.h"

#include "core/json/json_decode.h"
#include "core/json/json_text.h"
#include "core/log/log.h"
#include "features/forms/logic/visibility_evaluator.h"
#include "features/forms/presentation/field_widgets.h"

#include <QJSValue>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <limits>

namespace tarnwell::forms {

namespace {

using Kind = FormRow::Kind;

// The slots for chosen limits, in the order they are filled. limitChanges writes them and
// buildFormRows reads them, so both must go through this one list.
constexpr const char* kLimitKeys[] = {"limit1", "limit2", "limit3"};

// Both types share a control, but they differ in answerChangesFor: a "country" answer can also set
// the local currency, a "countrywithoutcurrency" answer does not.
bool isCountryType(const QString& type)
{
    return type == u"country" || type == u"countrywithoutcurrency";
}

// Scalars keep their type; containers inside a value are handed over as their text form, since no
// control edits nested values and service data must not be walked to any depth here.
QVariant scalarVariant(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue<qint64>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const auto v = value.get<std::uint64_t>();
        // Qt gets a signed 64-bit number, so anything up to 9223372036854775807 fits; a larger
        // value is handed over as text instead of wrapping to a negative one.
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return QVariant::fromValue<qint64>(static_cast<qint64>(v));
        return json::textForm(value);
    }
    case Json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    // Fractions land here too and become text. memberVariant therefore picks out doubles before it
    // falls back to this function.
    default:
        return json::textForm(value);
    }
}

// An address member as it is held, containers included, so that editing another member hands it
// back unchanged. Stored answers are decoded within the depth cap; this stops there too.
QVariant memberVariant(const Json& value, std::size_t depth = 1)
{
    // The address object itself is taken apart by controlValue, so its members start at depth 1. A
    // container met at json::maxDepth is no longer entered and goes to scalarVariant, which
    // returns its text form.
    if (value.is_object() && depth < json::maxDepth) {
        QVariantMap map;
        for (const auto& [key, member] : value.items())
            map.insert(QString::fromStdString(key), memberVariant(member, depth + 1));
        return map;
    }
    if (value.is_array() && depth < json::maxDepth) {
        QVariantList list;
        for (const Json& element : value)
            list.append(memberVariant(element, depth + 1));
        return list;
    }
    if (value.is_number_float()) return value.get<double>();
    return scalarVariant(value);
}

QString textOrEmpty(const Json& value)
{
    return value.is_null() ? QString() : json::textForm(value);
}

// The inverse of answerChangesFor: gives the stored answer in the shape its control expects. Most
// controls take plain text, with an empty string for null; the cases below are those that need a
// type, a map or a second answer.
QVariant controlValue(FieldControl control, const FormQuestion& question, const Json& value, const Answers& answers)
{
    switch (control) {
    case FieldControl::YesNo:
    case FieldControl::Confirm:
        return scalarVariant(value);
    case FieldControl::Slider:
        // A stored 250000.0 must reach the slider as a text that is no integer, not as a number
        // QML could no longer tell from 250000.
        return value.is_number_float() ? QVariant(json::textForm(value)) : scalarVariant(value);
    case FieldControl::Address: {
        if (!value.is_object()) return {};
        QVariantMap address;
        for (const auto& [key, member] : value.items())
            address.insert(QString::fromStdString(key), memberVariant(member));
        return address;
    }
    // The answer may be an object with a name or a bare string. Whatever else is stored, such as a
    // number or an object whose name is not text, shows as an empty field.
    case FieldControl::Company:
        if (value.is_object()) {
            const auto name = value.find("name");
            return name != value.end() && name->is_string() ? QString::fromStdString(name->get<std::string>())
                                                            : QString();
        }
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    // Two stored forms are read: an object holding code and name, or a bare code with the name in
    // a separate answer. For a question "trade", the second form is "trade" plus "trade_name",
    // which is also what answerChangesFor writes.
    case FieldControl::Industry: {
        QString code;
        QString name;
        if (value.is_object()) {
            const auto c = value.find("code");
            const auto n = value.find("name");
            if (c != value.end()) code = textOrEmpty(*c);
            if (n != value.end()) name = textOrEmpty(*n);
        } else if (!value.is_null()) {
            code = json::textForm(value);
            const Json& stored = answerValue(answers, question.id + "_name");
            // Without a stored name the code stands in for it, so the control has something to
            // show for an answered question.
            name = stored.is_null() ? code : json::textForm(stored);
        }
        return QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("name"), name}};
    }
    default:
        return textOrEmpty(value);
    }
}

QVariantList optionItems(const std::vector<QuestionOption>& options)
{
    QVariantList items;
    items.reserve(static_cast<qsizetype>(options.size()));
    for (const QuestionOption& option : options) {
        items.append(QVariantMap{
            {QStringLiteral("key"), option.key},
            {QStringLiteral("title"), option.getTitle()},
            {QStringLiteral("description"),
             option.description ? option.description->en().value_or(QString()) : QString()},
        });
    }
    return items;
}

// Converts by the variant's runtime type and recurses into maps and lists, counting the depth. A
// value nested deeper than json::maxDepth becomes null, which bounds the recursion for whatever a
// control reports.
Json jsonFromVariant(const QVariant& value, std::size_t depth = 0)
{
    if (depth > json::maxDepth) return nullptr;
    // Values from QML can arrive wrapped in a QJSValue, whose type matches none of the cases
    // below. It is unwrapped first, at the same depth, because the wrapper is not a level of
    // nesting.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return jsonFromVariant(value.value<QJSValue>().toVariant(), depth);
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        // Doubles hold whole numbers exactly up to 2^53, about 9.007e15, so below 9.0e15 the cast
        // loses nothing. Thus 5.0 is stored as 5 and 2.5 stays 2.5. The finite check comes first
        // because casting infinity or NaN to an integer is undefined.
        const double d = value.toDouble();
        // QML numbers are doubles: a whole number from a control is the integer it denotes.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
        return d;
    }
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[it.key().toStdString()] = jsonFromVariant(it.value(), depth + 1);
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const QVariant& element : value.toList())
            list.push_back(jsonFromVariant(element, depth + 1));
        return list;
    }
    default:
        // Catches other map-like types, such as a QVariantHash. toMap yields a QVariantMap, so the
        // second call ends in the map case above and does not come back here.
        if (value.canConvert<QVariantMap>() && !value.canConvert<QString>())
            return jsonFromVariant(value.toMap(), depth);
        if (value.isNull()) return nullptr;
        return value.toString().toStdString();
    }
}

} // namespace

// The one place where a question's type selects its control. buildFormRows, propsFor,
// answerChangesFor and the control role all ask here, so the value, the props and the handling of
// changes agree on the control. Matching is case-sensitive.
FieldControl controlFor(const QuestionDef& def)
{
    const QString& type = def.type;
    if (type == u"company") return FieldControl::Company;
    if (type == u"textarea" || type == u"claim") return FieldControl::TextArea;
    if (type == u"number") return FieldControl::Number;
    if (type == u"money") return FieldControl::Money;
    if (type == u"options") return def.multi ? FieldControl::MultiSelect : FieldControl::Options;
    if (type == u"optionsfilter") return FieldControl::Options;
    if (type == u"yesno") return FieldControl::YesNo;
    if (type == u"yesnonotknown") return FieldControl::YesNoNotKnown;
    if (type == u"yesnona") return FieldControl::YesNoNA;
    if (type == u"confirm") return FieldControl::Confirm;
    // A country question that brings its own non-empty option list is an ordinary choice among
    // those options. Its changes then take the default path of answerChangesFor, which sets no
    // local currency.
    if (isCountryType(type))
        return def.options && !def.options->empty() ? FieldControl::Options : FieldControl::Country;
    if (type == u"currency") return FieldControl::Currency;
    if (type == u"date") return FieldControl::Date;
    if (type == u"slider") return FieldControl::Slider;
    if (type == u"industry") return FieldControl::Industry;
    if (type == u"address") return FieldControl::Address;
    if (type == u"risk") return FieldControl::Risk;
    // An unknown type still gives an answerable question, as a plain text field.
    return FieldControl::Text;
}

QString controlName(FieldControl control)
{
    // There is no default case, so compilers that check enum switches can report an enumerator
    // that was left out. The return after the switch covers values outside the enum.
    switch (control) {
    case FieldControl::Text:
        return QStringLiteral("text");
    case FieldControl::TextArea:
        return QStringLiteral("textarea");
    case FieldControl::Number:
        return QStringLiteral("number");
    case FieldControl::Money:
        return QStringLiteral("money");
    case FieldControl::MultiSelect:
        return QStringLiteral("multiselect");
    case FieldControl::Options:
        return QStringLiteral("options");
    case FieldControl::YesNo:
        return QStringLiteral("yesno");
    case FieldControl::YesNoNotKnown:
        return QStringLiteral("yesnonotknown");
    case FieldControl::YesNoNA:
        return QStringLiteral("yesnona");
    case FieldControl::Confirm:
        return QStringLiteral("confirm");
    case FieldControl::Country:
        return QStringLiteral("country");
    case FieldControl::Currency:
        return QStringLiteral("currency");
    case FieldControl::Date:
        return QStringLiteral("date");
    case FieldControl::Slider:
        return QStringLiteral("slider");
    case FieldControl::Industry:
        return QStringLiteral("industry");
    case FieldControl::Company:
        return QStringLiteral("company");
    case FieldControl::Address:
        return QStringLiteral("address");
    case FieldControl::Risk:
        return QStringLiteral("risk");
    }
    return QStringLiteral("text");
}

// Each bound is picked separately: the question's own value, then the definition's, then 0, 100 or
// 1.
SliderBounds sliderBounds(const FormQuestion& question)
{
    const auto pick = [](std::optional<std::int64_t> own, std::optional<std::int64_t> def, std::int64_t fallback) {
        // The question's own value counts only from 1 up; a 0 is treated as not set. With an own
        // max of 0 and a definition max of 500 the result is 500, and with neither it is 100. The
        // definition's value is taken as it is.
        if (own && *own >= 1) return *own;
        return def.value_or(fallback);
    };
    return {pick(question.min, question.def.min, 0), pick(question.max, question.def.max, 100),
            pick(question.increment, question.def.increment, 1)};
}

QString displayTitle(const QuestionDef& def)
{
    QString title = def.getTitle();
    title.replace(QLatin1String("%currencycode%"), QLatin1String("USD"));
    return title;
}

// Translates one report from a control into the answers to write, the question's own first. One
// report can touch several answers, so the caller must apply the whole list. The countries are
// used only to find the currency of a chosen country.
std::vector<AnswerChange> answerChangesFor(const FormQuestion& question, const QVariant& reported,
                                           const std::vector<Country>& countries)
{
    const std::string& id = question.id;
    const FieldControl control = controlFor(question.def);
    switch (control) {
    case FieldControl::Company: {
        // A bare text is a name set from outside the control (demo data, voice): no screening result.
        if (reported.typeId() == QMetaType::QString) return {{id, Json(reported.toString().toStdString())}};
        const QVariantMap map = reported.toMap();
        std::vector<AnswerChange> changes{{id, jsonFromVariant(map.value(QStringLiteral("name")))}};
        // The flag is passed on only when the control sent it. A report without it produces no
        // change for "sanctions-declined", rather than one that clears it.
        const auto declined = map.find(QStringLiteral("sanctions-declined"));
        if (declined != map.end()) changes.emplace_back("sanctions-declined", jsonFromVariant(*declined));
        return changes;
    }
    case FieldControl::Industry: {
        const QVariantMap map = reported.toMap();
        return {{id, jsonFromVariant(map.value(QStringLiteral("code")))},
                {id + "_name", jsonFromVariant(map.value(QStringLiteral("name")))}};
    }
    case FieldControl::Slider: {
        const double position = reported.toDouble();
        // The answer is stored as an integer, and halves round away from zero: a position of 2.5
        // becomes 3.
        return {{id, Json(static_cast<std::int64_t>(std::llround(position)))}};
    }
    case FieldControl::MultiSelect: {
        Json value = jsonFromVariant(reported);
        log::line(log::Tag::Form, QStringLiteral("MultiSelectField onChanged: %1 = \"%2\"")
                                      .arg(QString::fromStdString(id),
                                           value.is_null() ? QStringLiteral("null") : json::textForm(value)));
        return {{id, std::move(value)}};
    }
    case FieldControl::Country: {
        const QString code = reported.toString();
        std::vector<AnswerChange> changes{{id, jsonFromVariant(reported)}};
        // Choosing a country also sets "localcurrency" to that country's currency. If the code is
        // not in the list, or the country has no currency, just the question's own answer changes
        // and the held currency stays.
        if (question.def.type == u"country") {
            for (const Country& country : countries) {
                if (country.code != code) continue;
                if (country.currency) changes.emplace_back("localcurrency", country.currency->toStdString());
                break;
            }
        }
        return changes;
    }
    // A report without a value clears the answer to null, while an empty string is a value and is
    // stored as "". Digits such as "007" keep their leading zeros because nothing here converts
    // them to a number.
    case FieldControl::Text:
    case FieldControl::TextArea:
    case FieldControl::Number:
    case FieldControl::Money:
        // Typed text stays text, even when it holds only digits.
        return {{id, reported.isNull() ? Json(nullptr) : Json(reported.toString().toStdString())}};
    default:
        return {{id, jsonFromVariant(reported)}};
    }
}

// Yields at most one change. Selecting fills the first free slot: with limit1 at 1000000 and
// limit2 null, selecting 2000000 sets limit2. Deselecting clears the first slot that holds the
// amount and leaves the others where they are, so gaps can arise and a later selection fills them.
// With no free slot or no match the list is empty.
std::vector<AnswerChange> limitChanges(const Answers& answers, std::int64_t limit, bool select)
{
    for (const char* key : kLimitKeys) {
        const Json& held = answerValue(answers, key);
        if (select && held.is_null()) return {{key, Json(limit)}};
        if (!select && held.is_number_integer() && held.get<std::int64_t>() == limit) return {{key, Json(nullptr)}};
    }
    return {};
}

// A stored text is shown as it stands. A number is written with the fewest digits that read back
// as the same double, so 0.1 shows as "0.1" without a tail of rounding digits. Other types show as
// empty.
QString targetPriceText(const Json& stored)
{
    if (stored.is_string()) return QString::fromStdString(stored.get<std::string>());
    if (!stored.is_number()) return {};
    return QString::number(stored.get<double>(), 'g', QLocale::FloatingPointShortest);
}

// Commas are dropped as group separators before parsing, so "1,250.50" is stored as the number
// 1250.5. Empty or unreadable text clears the price to null.
AnswerChange targetPriceChange(const QString& text)
{
    QString cleaned = text;
    cleaned.remove(u',');
    bool ok = false;
    const double price = cleaned.trimmed().toDouble(&ok);
    // The parser accepts words such as "inf" and "nan", and JSON has no number for either, so a
    // successful parse alone is not enough.
    if (!ok || !std::isfinite(price)) return {"targetPrice", Json(nullptr)};
    return {"targetPrice", Json(price)};
}

// Walks the whole definition, hidden questions included, so a number does not depend on what is
// visible. A section with question A, its child A1 and question B gets header 0, A 1, A1 2, B 3
// and end 4; the next section starts at 5. Because the numbers rise in display order, applyRows
// can merge by them, and the view can use them as stable keys.
FormOrdinals::FormOrdinals(const FormDefinition& definition)
{
    int next = 0;
    auto visit = [&](auto&& self, const FormQuestion& question) -> void {
        questions[&question] = next++;
        for (const FormQuestion& child : question.children)
            self(self, child);
    };
    auto section = [&](const FormSection& s) {
        // The header takes its number before the questions and the end takes one after them, so
        // the pair encloses the section.
        const int header = next++;
        for (const FormQuestion& question : s.questions)
            visit(visit, question);
        sections[&s] = {header, next++};
    };
    if (definition.section) section(*definition.section);
    for (const UnderwriterForm& form : definition.underwriterForms)
        for (const FormSection& s : form.sections)
            section(s);
    documents = next++;
    limits = next;
}

// Tells whether the view must be told about a row. Section and question are left out because,
// within one definition, equal ordinals already mean the same ones. Options are compared by
// address, not by content. A new field of FormRow that the view shows must be added here, or its
// changes will not reach the screen.
bool FormRow::sameContent(const FormRow& other) const
{
    return kind == other.kind && ordinal == other.ordinal && number == other.number && mandatory == other.mandatory
           && error == other.error && highlighted == other.highlighted && options == other.options
           && limitSelected == other.limitSelected && value == other.value && targetPrice == other.targetPrice;
}

// Builds the rows from scratch and changes no state of the model; applyRows works out the
// difference. The ordinals must come from this same definition: the lookups use at(), which throws
// std::out_of_range for a section or question it does not know.
std::vector<FormRow> buildFormRows(const FormDefinition& definition, const Answers& answers,
                                   const std::vector<Currency>& currencies, const FormDisplayState& state,
                                   const FormOrdinals& ordinals)
{
    const VisibilityEvaluator evaluator(currencies, state.currencyCode);
    std::vector<FormRow> rows;

    auto addSection = [&](const FormSection& section) {
        const std::vector<DisplayQuestion> lines = buildSectionQuestions(section, answers, evaluator);
        // A section with no visible question is left out entirely, so no header or end stands
        // alone.
        if (lines.empty()) return;
        FormRow header;
        header.kind = Kind::SectionHeader;
        header.section = &section;
        header.ordinal = ordinals.sections.at(&section).first;
        rows.push_back(header);
        for (const DisplayQuestion& line : lines) {
            const FormQuestion& question = *line.question;
            const QString id = QString::fromStdString(question.id);
            FormRow row;
            row.kind = Kind::Question;
            row.section = &section;
            row.question = &question;
            row.ordinal = ordinals.questions.at(&question);
            row.number = line.number.value_or(QString());
            row.mandatory = line.isMandatory;
            // The form can know of errors before it shows them: a field is marked only once
            // showErrors is set, while highlights do not wait for it.
            row.error = state.showErrors && state.errorFields.contains(id);
            row.highlighted = state.highlightedFields.contains(id);
            const FieldControl control = controlFor(question.def);
            const Json& value = answerValue(answers, question.id);
            row.value = controlValue(control, question, value, answers);
            if (question.def.type == u"optionsfilter") {
                // The filter names the question whose answer narrows this one's options. The
                // parent stays unset when there is no filter or that question is unanswered, which
                // getFilteredOptions can tell apart from an empty text.
                std::optional<QString> parent;
                if (question.def.filter) {
                    const Json& parentValue = answerValue(answers, *question.def.filter);
                    if (!parentValue.is_null()) parent = json::textForm(parentValue);
                }
                row.options = &question.def.getFilteredOptions(parent);
            }
            rows.push_back(std::move(row));
        }
        FormRow end;
        end.kind = Kind::SectionEnd;
        end.section = &section;
        end.ordinal = ordinals.sections.at(&section).second;
        rows.push_back(end);
    };

    if (definition.section) addSection(*definition.section);
    for (const UnderwriterForm& form : definition.underwriterForms)
        for (const FormSection& section : form.sections)
            addSection(section);

    // The documents row is present for every definition, even when no section has a visible
    // question.
    FormRow documents;
    documents.kind = Kind::Documents;
    documents.ordinal = ordinals.documents;
    rows.push_back(documents);

    if (!definition.limits.empty()) {
        FormRow limits;
        limits.kind = Kind::Limits;
        limits.ordinal = ordinals.limits;
        // An error on the limits is looked up under the first slot's key and marks the row as a
        // whole.
        limits.error = state.showErrors && state.errorFields.contains(QStringLiteral("limit1"));
        for (const std::int64_t limit : definition.limits) {
            bool selected = false;
            for (const char* key : kLimitKeys) {
                const Json& held = answerValue(answers, key);
                // An amount is selected when one of the slots holds it as an integer. The flags
                // are in the order of definition.limits, and the limits role pairs the two lists
                // by index.
                if (held.is_number_integer() && held.get<std::int64_t>() == limit) selected = true;
            }
            limits.limitSelected.push_back(selected);
        }
        limits.targetPrice = targetPriceText(answerValue(answers, "targetPrice"));
        rows.push_back(std::move(limits));
    }
    return rows;
}

FormDisplayModel::FormDisplayModel(QObject* parent)
    : QAbstractListModel(parent)
{}

FormDisplayModel::~FormDisplayModel() = default;

// Passing the definition already held does nothing. Otherwise the model is left without rows until
// the next update, which builds them from the new definition.
void FormDisplayModel::setDefinition(std::shared_ptr<const FormDefinition> definition)
{
    if (definition == _definition) return;
    // Rows point into the definition: the old one goes only after its rows are gone.
    if (!_rows.empty()) {
        beginRemoveRows({}, 0, static_cast<int>(_rows.size()) - 1);
        _rows.clear();
        endRemoveRows();
    }
    // The cache is keyed by question address. Once the old definition is freed, a new question may
    // get the same address and would otherwise be given the old question's props.
    _staticProps.clear();
    _definition = std::move(definition);
    _ordinals = _definition ? FormOrdinals(*_definition) : FormOrdinals();
}

// The item lists are built once here rather than on each read. The currencies also feed the
// visibility rules, but the rows are not rebuilt here, so those rules see the new list at the next
// update.
void FormDisplayModel::setReferences(std::vector<Currency> currencies, std::vector<Country> countries)
{
    _currencies = std::move(currencies);
    _countries = std::move(countries);
    _currencyItems.clear();
    for (const Currency& currency : _currencies)
        _currencyItems.append(
            QVariantMap{{QStringLiteral("code"), currency.code}, {QStringLiteral("name"), currency.name}});
    _countryItems.clear();
    for (const Country& country : _countries)
        _countryItems.append(QVariantMap{{QStringLiteral("code"), country.code},
                                         {QStringLiteral("name"), country.name},
                                         {QStringLiteral("currency"), country.currency.value_or(QString())}});
    Q_EMIT referencesChanged();
}

// Recomputes all rows from the answers and applies just the differences, so rows that did not
// change stay untouched in the view. Does nothing without a definition.
void FormDisplayModel::update(const Answers& answers, const FormDisplayState& state)
{
    if (!_definition) return;
    if (state.currencyCode != _currencyCode) {
        // The new code must be stored and the cache emptied before the signal, since a view may
        // read the props back while the signal is being delivered.
        _currencyCode = state.currencyCode;
        // Money fields show the quote's currency: their inputs change with it.
        _staticProps.clear();
        if (!_rows.empty()) Q_EMIT dataChanged(index(0), index(static_cast<int>(_rows.size()) - 1), {PropsRole});
    }
    std::vector<FormRow> next = buildFormRows(*_definition, answers, _currencies, state, _ordinals);
    // A changed row is built anew: its lines go out before the view takes it over.
    std::size_t i = 0;
    // Both lists rise by ordinal, so the position in the old rows just moves forward and the loop
    // passes over each list once. A question counts as built when it is new or its content
    // differs.
    for (const FormRow& row : next) {
        if (row.kind != Kind::Question) continue;
        while (i < _rows.size() && _rows[i].ordinal < row.ordinal)
            ++i;
        if (i < _rows.size() && _rows[i].ordinal == row.ordinal && _rows[i].sameContent(row)) continue;
        logBuild(row, answers);
    }
    applyRows(std::move(next));
}

// Needs a row with a question; update calls it for question rows only.
void FormDisplayModel::logBuild(const FormRow& row, const Answers& answers) const
{
    // Checked first so that no text is put together when debug output is off.
    if (!log::category(log::Tag::Form).isDebugEnabled()) return;
    const FormQuestion& question = *row.question;
    const Json& value = answerValue(answers, question.id);
    const QString id = QString::fromStdString(question.id);
    // The three texts go into one arg call, which fills all places in a single pass. With chained
    // calls, a value that itself contains "%1" could be taken for a place to fill.
    log::line(log::Tag::Form,
              QStringLiteral("Building field: type=%1, id=%2, value=%3")
                  .arg(question.def.type, id, value.is_null() ? QStringLiteral("null") : log::redactedText(value)));
    if (question.def.options && !question.def.options->empty()) {
        QStringList keys;
        for (const QuestionOption& option : *question.def.options)
            keys.append(option.key);
        log::line(log::Tag::Form, QStringLiteral("  options: [%1]").arg(keys.join(QStringLiteral(", "))));
    }
    if (question.def.type == u"optionsfilter") {
        const QString filter =
            question.def.filter ? QString::fromStdString(*question.def.filter) : QStringLiteral("null");
        const Json& parent = question.def.filter ? answerValue(answers, *question.def.filter) : value;
        log::line(log::Tag::Form, QStringLiteral("optionsfilter: parent=%1, parentValue=%2, options=%3")
                                      .arg(filter, parent.is_null() ? QStringLiteral("null") : json::textForm(parent))
                                      .arg(row.options ? row.options->size() : 0));
    }
    if (controlFor(question.def) == FieldControl::Slider) {
        const SliderBounds bounds = sliderBounds(question);
        log::line(log::Tag::Form, QStringLiteral("  slider config: min=%1, max=%2, inc=%3")
                                      .arg(bounds.min)
                                      .arg(bounds.max)
                                      .arg(bounds.increment));
    }
}

// Takes over the new rows by merging two lists sorted by ordinal. With 0, 1, 4 shown and 0, 2, 3,
// 4 wanted, row 1 is removed, then 2 and 3 are inserted as one run before 4, while 0 and 4 are
// compared in place. Neighbouring rows are grouped so the view gets one notice per run.
void FormDisplayModel::applyRows(std::vector<FormRow> next)
{
    // Both lists follow the definition's order, so one merge finds every insert, removal and change.
    std::size_t at = 0; // position in _rows, which is edited as we go
    std::size_t n = 0;
    while (n < next.size() || at < _rows.size()) {
        // An old row whose number lies below the next wanted one, or that remains after the new
        // list has ended, is gone. The position does not advance, because the following row moves
        // into its place.
        if (at < _rows.size() && (n == next.size() || _rows[at].ordinal < next[n].ordinal)) {
            std::size_t last = at;
            while (last + 1 < _rows.size() && (n == next.size() || _rows[last + 1].ordinal < next[n].ordinal))
                ++last;
            beginRemoveRows({}, static_cast<int>(at), static_cast<int>(last));
            _rows.erase(_rows.begin() + static_cast<std::ptrdiff_t>(at),
                        _rows.begin() + static_cast<std::ptrdiff_t>(last) + 1);
            endRemoveRows();
            continue;
        }
        // Here a new row is certain to remain, since the branch above takes the case where the new
        // list has ended.
        if (at == _rows.size() || next[n].ordinal < _rows[at].ordinal) {
            std::size_t end = n + 1;
            while (end < next.size() && (at == _rows.size() || next[end].ordinal < _rows[at].ordinal))
                ++end;
            // Qt takes inclusive first and last rows, hence the minus 1, and the list must change
            // between the begin and end calls so that views see a matching row count.
            beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + (end - n) - 1));
            _rows.insert(_rows.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(next.begin() + n),
                         std::make_move_iterator(next.begin() + end));
            endInsertRows();
            at += end - n;
            n = end;
            continue;
        }
        // An equal row is kept and sends no signal, so its control is not refreshed for nothing.
        if (!_rows[at].sameContent(next[n])) {
            _rows[at] = std::move(next[n]);
            Q_EMIT dataChanged(index(static_cast<int>(at)), index(static_cast<int>(at)));
        }
        ++at;
        ++n;
    }
}

// Searches the whole definition depth first, so it also finds questions that are hidden now;
// rowOfQuestion knows only the rows shown. If an id occurs twice, the first in definition order
// wins. The pointer belongs to the definition and must not be kept past the next setDefinition.
const FormQuestion* FormDisplayModel::question(const QString& id) const
{
    if (!_definition) return nullptr;
    const std::string key = id.toStdString();
    const FormQuestion* found = nullptr;
    auto visit = [&](auto&& self, const FormQuestion& question) -> void {
        if (found) return;
        if (question.id == key) {
            found = &question;
            return;
        }
        for (const FormQuestion& child : question.children)
            self(self, child);
    };
    auto section = [&](const FormSection& s) {
        for (const FormQuestion& question : s.questions)
            visit(visit, question);
    };
    if (_definition->section) section(*_definition->section);
    for (const UnderwriterForm& form : _definition->underwriterForms)
        for (const FormSection& s : form.sections)
            section(s);
    return found;
}

// Returns -1 for a question that has no row at the moment, for instance because it is hidden.
int FormDisplayModel::rowOfQuestion(const QString& id) const
{
    const std::string key = id.toStdString();
    for (std::size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].question && _rows[i].question->id == key) return static_cast<int>(i);
    return -1;
}

// Row numbers in rising order, so the first is the topmost error. The limits row can be among
// them, so a listed row need not have a question.
QList<int> FormDisplayModel::errorRows() const
{
    QList<int> rows;
    for (std::size_t i = 0; i < _rows.size(); ++i)
        if (_rows[i].error) rows.append(static_cast<int>(i));
    return rows;
}

int FormDisplayModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children; Qt asks with a valid parent to find out.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

// Props that depend on the definition and the currency are built at first use and kept per
// question, since the view asks for them often. Options narrowed by another answer change with the
// answers and are added on top for each call. The row must have a question.
QVariantMap FormDisplayModel::propsFor(const FormRow& row) const
{
    const FormQuestion& question = *row.question;
    auto cached = _staticProps.find(&question);
    if (cached == _staticProps.end()) {
        QVariantMap props;
        const QuestionDef& def = question.def;
        switch (controlFor(def)) {
        case FieldControl::Money:
            props.insert(QStringLiteral("currencyCode"), _currencyCode);
            break;
        case FieldControl::Slider: {
            const SliderBounds bounds = sliderBounds(question);
            props.insert(QStringLiteral("min"), QVariant::fromValue<qint64>(bounds.min));
            props.insert(QStringLiteral("max"), QVariant::fromValue<qint64>(bounds.max));
            props.insert(QStringLiteral("increment"), QVariant::fromValue<qint64>(bounds.increment));
            props.insert(QStringLiteral("isCurrency"), def.currency);
            break;
        }
        case FieldControl::Options:
            props.insert(QStringLiteral("forceOptionButtons"),
                         isCountryType(def.type) ? false : def.forceOptionButtons);
            props.insert(QStringLiteral("searchable"), def.type != u"options");
            // The options of an "optionsfilter" question come from the row, not from the cache.
            if (def.type != u"optionsfilter")
                props.insert(QStringLiteral("options"),
                             optionItems(def.options.value_or(std::vector<QuestionOption>{})));
            break;
        case FieldControl::MultiSelect:
            props.insert(QStringLiteral("options"), optionItems(def.options.value_or(std::vector<QuestionOption>{})));
            props.insert(QStringLiteral("placeholder"), tr("Select options"));
            break;
        case FieldControl::Risk:
            props.insert(QStringLiteral("options"), optionItems(def.options.value_or(std::vector<QuestionOption>{})));
            break;
        default:
            break;
        }
        cached = _staticProps.emplace(&question, std::move(props)).first;
    }
    if (!row.options) return cached->second;
    // Works on a copy, so the filtered options of this moment do not get into the cache.
    QVariantMap props = cached->second;
    props.insert(QStringLiteral("options"), optionItems(*row.options));
    return props;
}

QVariant FormDisplayModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const FormRow& row = _rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case KindRole:
        switch (row.kind) {
        case Kind::SectionHeader:
            return QStringLiteral("sectionHeader");
        case Kind::Question:
            return QStringLiteral("question");
        case Kind::SectionEnd:
            return QStringLiteral("sectionEnd");
        case Kind::Documents:
            return QStringLiteral("documents");
        case Kind::Limits:
            return QStringLiteral("limits");
        }
        return {};
    case KeyRole:
        return row.ordinal;
    case TitleRole:
        // Question rows also carry their section, so the question must be asked first or each
        // would show the section's title.
        if (row.question) return displayTitle(row.question->def);
        if (row.section) return row.section->getTitle();
        return {};
    case SubtitleRole:
        // The row kind is checked because question and end rows hold the section as well and would
        // repeat its subtitle.
        return row.section && row.kind == Kind::SectionHeader ? row.section->getSubtitle().value_or(QString())
                                                              : QString();
    case QuestionIdRole:
        return row.question ? QString::fromStdString(row.question->id) : QString();
    case NumberRole:
        return row.number;
    case MandatoryRole:
        return row.mandatory;
    case TooltipRole:
        return row.question ? row.question->def.getTooltip().value_or(QString()) : QString();
    case ControlRole:
        return row.question ? controlName(controlFor(row.question->def)) : QString();
    case ValueRole:
        return row.value;
    case PropsRole:
        return row.question ? propsFor(row) : QVariantMap();
    case IndentedRole:
        // Indentation follows the number: a row without one is not indented.
        return !row.number.isEmpty();
    case ErrorRole:
        return row.error;
    case HighlightedRole:
        return row.highlighted;
    case LimitsRole: {
        if (row.kind != Kind::Limits || !_definition) return {};
        QVariantList chips;
        for (std::size_t i = 0; i < _definition->limits.size(); ++i) {
            const std::int64_t amount = _definition->limits[i];
            // Joins the amounts of the definition with the row's flags by index; an amount without
            // a flag counts as not selected.
            chips.append(
                QVariantMap{{QStringLiteral("amount"), QVariant::fromValue<qint64>(amount)},
                            {QStringLiteral("label"), _formatCurrency(amount)},
                            {QStringLiteral("selected"), i < row.limitSelected.size() && row.limitSelected[i]}});
        }
        return chips;
    }
    case TargetPriceRole:
        return row.targetPrice;
    default:
        return {};
    }
}

// These names are what QML delegates bind to, so renaming one means changing the delegates too.
QHash<int, QByteArray> FormDisplayModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {KeyRole, "rowKey"},
        {TitleRole, "title"},
        {SubtitleRole, "subtitle"},
        {QuestionIdRole, "questionId"},
        {NumberRole, "number"},
        {MandatoryRole, "mandatory"},
        {TooltipRole, "tooltip"},
        {ControlRole, "control"},
        {ValueRole, "value"},
        {PropsRole, "props"},
        {IndentedRole, "indented"},
        {ErrorRole, "error"},
        {HighlightedRole, "highlighted"},
        {LimitsRole, "limits"},
        {TargetPriceRole, "targetPrice"},
    };
}

} // namespace tarnwell::forms
