// The fields offered to the extractor and its actions written back: small questionnaires, country
// lists and industry searches given as JSON, results compared as JSON text so that order, null
// against empty and every key written all count.

#include "core/llm/llm_action.h"
#include "core/llm/llm_field.h"
#include "features/forms/data/models/form_definition.h"
#include "features/forms/data/models/reference_records.h"
#include "features/forms/logic/visibility_evaluator.h"
#include "features/forms/logic/voice_fields.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace tarnwell;
using forms::Country;
using forms::IndustrySearches;
using llm::LlmAction;
using llm::LlmFieldSpec;
using Json = nlohmann::ordered_json;

namespace {

// Json is the ordered variant, so keys stay in the order written and a comparison of dumped text
// also checks that order. Malformed text throws.
Json parsed(const QByteArray& text)
{
    return Json::parse(text.toStdString());
}

// Compact output drops the line breaks and spaces of the expected literals but keeps key order and
// number form: 10 and 10.0 come out different.
QString dumped(const Json& json)
{
    return QString::fromStdString(json.dump());
}

// Takes just the question list and wraps it in a section with a fixed title, so each test writes
// out no more than the questions it needs.
forms::FormSection sectionOf(const QByteArray& questions)
{
    return forms::FormSection::fromJson(Json{{"title", "Required"}, {"questions", parsed(questions)}});
}

forms::FormQuestion questionOf(const QByteArray& question)
{
    return forms::FormQuestion::fromJson(parsed(question));
}

// [{"code": "FR", "name": "France"}, ...]
std::vector<Country> countriesOf(const QByteArray& list)
{
    std::vector<Country> out;
    // The parsed temporary lives until the loop ends because the range is the temporary itself;
    // taking a member of it here would leave the loop reading a destroyed object.
    for (const Json& element : parsed(list))
        out.push_back(Country::fromJson(element));
    return out;
}

// {"ind": {"open": true, "results": [{"code": 1, "name": "Bakery"}]}}
IndustrySearches industryOf(const QByteArray& searches)
{
    IndustrySearches out;
    // Kept in a variable because the iterators below point into it.
    const Json all = parsed(searches);
    for (auto it = all.begin(); it != all.end(); ++it) {
        forms::IndustrySearch search;
        // A search without "open" counts as closed, and one without "results" as having none, so
        // rows may leave either out. Each result, by contrast, must have both code and name.
        search.open = it.value().value("open", false);
        for (const Json& r : it.value().value("results", Json::array()))
            search.results.push_back({r["code"].get<qint64>(), QString::fromStdString(r["name"].get<std::string>())});
        // The key is the id of the industry question the search belongs to, which is how a search
        // is matched to its field.
        out[it.key()] = std::move(search);
    }
    return out;
}

// [{"action": "set", "field": "q", "value": ...}]
std::vector<LlmAction> actionsOf(const QByteArray& list)
{
    std::vector<LlmAction> out;
    for (const Json& element : parsed(list)) {
        LlmAction action;
        // Anything other than "search" becomes a set action, so a misspelt action in a row would
        // run as a set and not fail here.
        action.action = element["action"] == "search" ? LlmAction::Kind::Search : LlmAction::Kind::Set;
        action.field = element["field"].get<std::string>();
        // The value stays JSON, so 5611 and "5611", or false and null, reach applyLlmActions as
        // different types.
        action.value = element["value"];
        out.push_back(std::move(action));
    }
    return out;
}

// Every member of an offered field, unset ones as null, so "no options" and "an empty list" differ.
Json described(const LlmFieldSpec& field)
{
    Json out = {{"id", field.id}, {"label", field.label.toStdString()}, {"type", field.type.toStdString()}};
    // The key is created before the check, so it is written even when unset and the order stays
    // fixed. Expected rows must list id, label, type, options, optionLabels, min, max, increment
    // in that order, because the texts are compared.
    out["options"] = nullptr;
    if (field.options) {
        out["options"] = Json::array();
        for (const QString& key : *field.options)
            out["options"].push_back(key.toStdString());
    }
    out["optionLabels"] = nullptr;
    if (field.optionLabels) {
        out["optionLabels"] = Json::array();
        // Each pair is written as a two-element list, for example ["FR", "France"]. That keeps the
        // order of the labels and would also show a repeated key.
        for (const auto& [key, label] : *field.optionLabels)
            out["optionLabels"].push_back({key.toStdString(), label.toStdString()});
    }
    // A bound held as 10.0 would dump differently from the 10 in the rows, so the number type is
    // checked along with the value.
    out["min"] = field.min ? Json(*field.min) : Json(nullptr);
    out["max"] = field.max ? Json(*field.max) : Json(nullptr);
    out["increment"] = field.increment ? Json(*field.increment) : Json(nullptr);
    return out;
}

QStringList idsOf(const std::vector<LlmFieldSpec>& fields)
{
    QStringList out;
    for (const auto& field : fields)
        out << QString::fromStdString(field.id);
    return out;
}

// The overload for the ids that applyLlmActions reports as changed. Repeats are kept, so a field
// changed twice appears twice.
QStringList idsOf(const std::vector<std::string>& ids)
{
    QStringList out;
    for (const auto& id : ids)
        out << QString::fromStdString(id);
    return out;
}

const QByteArray kNoCountries = "[]";

// A repeated code, an empty code and a country without a name, as the service may send them.
const QByteArray kUntidyCountries = R"([{"code": "FR", "name": "France", "currency": "EUR"},
    {"code": "", "name": "Nowhere"},
    {"code": "GB", "name": "Great Britain", "currency": "GBP"},
    {"code": "FR", "name": "French Republic", "currency": "EUR"},
    {"code": "DE", "name": "Germany", "currency": "EUR"}])";

// One industry field, a second one shown only when "two" is answered "yes", and plain fields.
const QByteArray kIndustryForm = R"([
    {"id": "name", "def": {"type": "text", "title": "Company name"}},
    {"id": "ind", "def": {"type": "industry", "title": "Industry"}},
    {"id": "two", "def": {"type": "yesno", "title": "Second trade?"}},
    {"id": "ind2", "def": {"type": "industry", "title": "Second industry"},
     "visible": {"if": [{"question": "two", "values": ["yes"]}]}}])";

// The second name has spaces round it, to show that names are trimmed before they are offered.
const QByteArray kThreeResults = R"({"ind": {"open": true, "results": [
    {"code": 1, "name": "Bakery"}, {"code": 2, "name": "  Software Publishers "}, {"code": 3, "name": "Fishing"}]}})";

// The form the actions are applied to, with a country list and an industry search open.
const QByteArray kApplyForm = R"([
    {"id": "ind", "def": {"type": "industry", "title": "Industry"}},
    {"id": "yn", "def": {"type": "yesno", "title": "Trading?"}},
    {"id": "ctry", "def": {"type": "country", "title": "Country"}},
    {"id": "txt", "def": {"type": "text", "title": "Name"}},
    {"id": "staff", "max": 0, "def": {"type": "slider", "title": "Staff", "min": 0, "max": 500, "increment": 10}},
    {"id": "open", "def": {"type": "slider", "title": "Open"}}])";

// The two countries have different currencies, so an action that changed the local currency
// together with the country would show in the compared answers.
const QByteArray kApplyCountries = R"([{"code": "FR", "name": "France", "currency": "EUR"},
    {"code": "GB", "name": "United Kingdom", "currency": "GBP"}])";

// A blank name first: every text contains the empty text, so it must never be picked.
const QByteArray kApplySearch = R"({"ind": {"open": true, "results": [
    {"code": 100, "name": "   "},
    {"code": 101, "name": "Bakery wholesale"},
    {"code": 102, "name": "Bakery"},
    {"code": 103, "name": "Software Publishers"}]}})";

// Earlier answers, companions included, so that any key written by mistake shows.
const QByteArray kApplyAnswers =
    R"({"ind": "7", "ind_name": "Old trade", "yn": "yes", "ctry": "GB", "localcurrency": "GBP", "txt": "Acme"})";

} // namespace

// voiceFieldList turns a section and its answers into two lists: the full one for what is on
// screen, and the one to send, which may be narrowed to a single industry field. Actions are then
// applied against the full list, so a test that applies them passes fields.all, never fields.sent.
class VoiceFieldsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives one question and the complete field expected from it, unset members included,
    // so a member filled in by mistake fails the row.
    void specOfOneQuestion_data()
    {
        QTest::addColumn<QByteArray>("question");
        QTest::addColumn<QByteArray>("expected");
        // The conversions are needed: QTest stores a streamed const char* as a QString, which
        // would not match the QByteArray columns.
        auto row = [](const char* name, const char* question, const char* expected) {
            QTest::newRow(name) << QByteArray(question) << QByteArray(expected);
        };
        row("title trimmed", R"({"id": "q1", "def": {"type": "text", "title": "  Annual turnover \n"}})",
            R"({"id": "q1", "label": "Annual turnover", "type": "text", "options": null, "optionLabels": null,
                "min": null, "max": null, "increment": null})");
        row("blank title: the id", R"({"id": "q1", "def": {"type": "text", "title": "   "}})",
            R"({"id": "q1", "label": "q1", "type": "text", "options": null, "optionLabels": null,
                "min": null, "max": null, "increment": null})");
        row("no title: the id", R"({"id": "q1", "def": {"type": "money"}})",
            R"({"id": "q1", "label": "q1", "type": "money", "options": null, "optionLabels": null,
                "min": null, "max": null, "increment": null})");
        // A title may be an object keyed by language, and the English text is used wherever it
        // stands in the object. The next row shows that another language is not taken in its
        // place; the id is.
        row("English title only", R"({"id": "q1", "def": {"type": "text", "title": {"es": "Nombre", "en": "Name"}}})",
            R"({"id": "q1", "label": "Name", "type": "text", "options": null, "optionLabels": null,
                "min": null, "max": null, "increment": null})");
        row("no English title: the id", R"({"id": "q1", "def": {"type": "text", "title": {"es": "Nombre"}}})",
            R"({"id": "q1", "label": "q1", "type": "text", "options": null, "optionLabels": null,
                "min": null, "max": null, "increment": null})");
        // The fixed label replaces the title "SIC" when both the id and the industry type match.
        // The two rows that follow change one of them at a time, and the title stays.
        row("the named industry question", R"({"id": "WaLqtGSY", "def": {"type": "industry", "title": "SIC"}})",
            R"({"id": "WaLqtGSY", "label": "Industry Name", "type": "industry", "options": null,
                "optionLabels": null, "min": null, "max": null, "increment": null})");
        row("that id on another type keeps its title", R"({"id": "WaLqtGSY", "def": {"type": "text", "title": "SIC"}})",
            R"({"id": "WaLqtGSY", "label": "SIC", "type": "text", "options": null, "optionLabels": null,
                "min": null, "max": null, "increment": null})");
        row("another industry question keeps its title",
            R"({"id": "ind", "def": {"type": "industry", "title": "SIC"}})",
            R"({"id": "ind", "label": "SIC", "type": "industry", "options": null, "optionLabels": null,
                "min": null, "max": null, "increment": null})");
        // The order B, 7, A is kept and not sorted. The numeric key 7 becomes the text "7", and
        // the option without a title is labelled with its key.
        row("options in order, labels trimmed, a missing title is the key",
            R"({"id": "q1", "def": {"type": "options", "options": [
                {"key": "B", "title": " Large "}, {"key": 7, "title": "Seven"}, {"key": "A"}]}})",
            R"({"id": "q1", "label": "q1", "type": "options", "options": ["B", "7", "A"],
                "optionLabels": [["B", "Large"], ["7", "Seven"], ["A", "A"]],
                "min": null, "max": null, "increment": null})");
        // The two members differ here: options is unset, while optionLabels is present and empty.
        row("an empty option list offers no options", R"({"id": "q1", "def": {"type": "options", "options": []}})",
            R"({"id": "q1", "label": "q1", "type": "options", "options": null, "optionLabels": [],
                "min": null, "max": null, "increment": null})");
        row("slider: the question's own bounds win",
            R"({"id": "s", "min": 10, "max": 500, "increment": 5,
                "def": {"type": "slider", "title": "S", "min": 1, "max": 100, "increment": 2}})",
            R"({"id": "s", "label": "S", "type": "slider", "options": null, "optionLabels": null,
                "min": 10, "max": 500, "increment": 5})");
        // The zeros and the -1 on the question are passed over one by one, so 1, 100 and 2 all
        // come from the definition.
        row("slider: own 0 or less counts as unset",
            R"({"id": "s", "min": 0, "max": 0, "increment": -1,
                "def": {"type": "slider", "title": "S", "min": 1, "max": 100, "increment": 2}})",
            R"({"id": "s", "label": "S", "type": "slider", "options": null, "optionLabels": null,
                "min": 1, "max": 100, "increment": 2})");
        // With nothing to go on, min falls back to 0 and increment to 1, while max stays unset and
        // the slider has no upper bound.
        row("slider: no bounds anywhere", R"({"id": "s", "def": {"type": "slider", "title": "S"}})",
            R"({"id": "s", "label": "S", "type": "slider", "options": null, "optionLabels": null,
                "min": 0, "max": null, "increment": 1})");
        // An own max of 0 must not become an upper bound of 0, which would leave the slider no
        // room to move.
        row("slider: own 0 and none in the definition",
            R"({"id": "s", "min": 0, "max": 0, "increment": 0, "def": {"type": "slider", "title": "S"}})",
            R"({"id": "s", "label": "S", "type": "slider", "options": null, "optionLabels": null,
                "min": 0, "max": null, "increment": 1})");
        // The numbers are the same as in the first slider row; the type alone decides that none of
        // them is passed on.
        row("only sliders get bounds",
            R"({"id": "n", "min": 10, "max": 500, "increment": 5,
                "def": {"type": "number", "title": "N", "min": 1, "max": 100, "increment": 2}})",
            R"({"id": "n", "label": "N", "type": "number", "options": null, "optionLabels": null,
                "min": null, "max": null, "increment": null})");
    }
    void specOfOneQuestion()
    {
        QFETCH(QByteArray, question);
        QFETCH(QByteArray, expected);
        // The expected text is parsed and dumped again, so both sides have the same compact form
        // and the layout of the literals does not matter.
        QCOMPARE(dumped(described(forms::llmFieldSpecFromQuestion(questionOf(question)))), dumped(parsed(expected)));
    }

    // What is on screen is what is offered: hidden questions, and the children of a heading, are not.
    void displayedQuestionsOnly_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QStringList>("expected");
        // q3 waits for an answer to q1, and its child q3a goes with it although the child has no
        // rule of its own. The heading itself is listed.
        QTest::newRow("nothing answered") << QByteArray("{}") << QStringList{"q1", "q2", "q2b", "head"};
        // Children follow directly after their parent, so q2a comes before q2b and both come
        // before the heading.
        QTest::newRow("answers show the rest") << QByteArray(R"({"q1": "show", "q2": "yes"})")
                                               << QStringList{"q1", "q2", "q2a", "q2b", "head", "q3", "q3a"};
    }
    void displayedQuestionsOnly()
    {
        QFETCH(QByteArray, answers);
        QFETCH(QStringList, expected);
        // The question "under" has no visibility rule, so its absence from both rows is due to the
        // noQuestion mark on its parent.
        const auto section = sectionOf(R"([
            {"id": "q1", "def": {"type": "text", "title": "One"}},
            {"id": "q2", "def": {"type": "yesno", "title": "Two"}, "children": [
                {"id": "q2a", "def": {"type": "text", "title": "Why"},
                 "visible": {"if": [{"question": "q2", "values": ["yes"]}]}},
                {"id": "q2b", "def": {"type": "text", "title": "Notes"}}]},
            {"id": "head", "def": {"type": "text", "title": "About you", "noQuestion": true}, "children": [
                {"id": "under", "def": {"type": "text", "title": "Under the heading"}}]},
            {"id": "q3", "def": {"type": "text", "title": "Three"},
             "visible": {"if": [{"question": "q1", "values": ["show"]}]}, "children": [
                {"id": "q3a", "def": {"type": "text", "title": "More"}}]}])");
        const auto list = forms::voiceFieldList(section, parsed(answers), forms::VisibilityEvaluator(), {}, {});
        // With no industry field in the section nothing is narrowed, so the full list and the sent
        // list must be equal and no names are given.
        QCOMPARE(idsOf(list.all), expected);
        QCOMPARE(idsOf(list.sent), expected);
        QVERIFY(!list.industryOptions);
    }

    // Rows give the definition of a single question, the country list, and the two option members
    // expected afterwards.
    void countryEnrichment_data()
    {
        QTest::addColumn<QByteArray>("def");
        QTest::addColumn<QByteArray>("countries");
        QTest::addColumn<QByteArray>("expected");
        auto row = [](const char* name, const char* def, const QByteArray& countries, const char* expected) {
            QTest::newRow(name) << QByteArray(def) << countries << QByteArray(expected);
        };
        // In list order; a repeated code keeps its first place and takes the last name; no empty code.
        const char* const enriched = R"({"options": ["FR", "GB", "DE"],
            "optionLabels": [["FR", "French Republic"], ["GB", "Great Britain"], ["DE", "Germany"]]})";
        // FR comes first and fourth in the list: it keeps position one but takes the later name,
        // French Republic. The entry with the empty code is dropped.
        row("country without options", R"({"type": "country", "title": "Where"})", kUntidyCountries, enriched);
        // An empty list of own options counts as having none, so the countries are filled in just
        // as when the list is missing.
        row("country with an empty option list", R"({"type": "country", "title": "Where", "options": []})",
            kUntidyCountries, enriched);
        row("country without currency", R"({"type": "countrywithoutcurrency", "title": "Where"})", kUntidyCountries,
            enriched);
        // One option of its own is enough to keep the country list out; the two are not merged.
        row("a country's own options stay",
            R"({"type": "country", "title": "Where", "options": [{"key": "US", "title": "United States"}]})",
            kUntidyCountries, R"({"options": ["US"], "optionLabels": [["US", "United States"]]})");
        row("country list not loaded", R"({"type": "country", "title": "Where"})", kNoCountries,
            R"({"options": null, "optionLabels": null})");
        // Once the empty code is dropped nothing remains, and the members stay unset and do not
        // become empty lists, the same as when no countries are loaded.
        row("only empty codes loaded", R"({"type": "country", "title": "Where"})",
            R"([{"code": "", "name": "Nowhere"}])", R"({"options": null, "optionLabels": null})");
        row("other types are left alone", R"({"type": "text", "title": "Where"})", kUntidyCountries,
            R"({"options": null, "optionLabels": null})");
    }
    void countryEnrichment()
    {
        QFETCH(QByteArray, def);
        QFETCH(QByteArray, countries);
        QFETCH(QByteArray, expected);
        // The definition is spliced in as text, so each row must hold a complete JSON object.
        const QByteArray questions = R"([{"id": "c", "def": )" + def + "}]";
        const auto list = forms::voiceFieldList(sectionOf(questions), Json::object(), forms::VisibilityEvaluator(),
                                                countriesOf(countries), {});
        QCOMPARE(list.all.size(), 1u);
        Json want = parsed(expected);
        Json got = described(list.all.front());
        // Filling in the countries must leave id and label alone, so these are checked apart from
        // the options.
        QCOMPARE(QString::fromStdString(got["id"]), QStringLiteral("c"));
        QCOMPARE(QString::fromStdString(got["label"]), QStringLiteral("Where"));
        QCOMPARE(dumped(got["options"]), dumped(want["options"]));
        QCOMPARE(dumped(got["optionLabels"]), dumped(want["optionLabels"]));
        // The sent list must carry the same filled-in options as the full one; filling in just one
        // of them would fail here.
        QCOMPARE(dumped(described(list.sent.front())), dumped(got));
    }

    // While the one industry field on screen shows its results, only it is offered, with their names.
    void industryNarrowing_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QByteArray>("industry");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("names"); // empty: no names sent
        // What is on screen while "two" is unanswered: ind2 is hidden then, which leaves ind as
        // the one industry field.
        const QStringList everything{"name", "ind", "two"};
        // Both conditions for narrowing are met, one visible industry field and an open list with
        // names, so name and two are left out of the sent list.
        QTest::newRow("open with three results") << QByteArray("{}") << kThreeResults << QStringList{"ind"}
                                                 << QStringList{"Bakery", "Software Publishers", "Fishing"};
        // There is a result, but a closed list is not on screen, so it does not narrow the offer.
        QTest::newRow("list closed") << QByteArray("{}")
                                     << QByteArray(R"({"ind": {"open": false, "results": [{"code": 1, "name": "A"}]}})")
                                     << everything << QStringList();
        QTest::newRow("open with no results")
            << QByteArray("{}") << QByteArray(R"({"ind": {"open": true, "results": []}})") << everything
            << QStringList();
        QTest::newRow("no search reported") << QByteArray("{}") << QByteArray("{}") << everything << QStringList();
        // With two industry fields showing, one list of names could not tell which field it is
        // for, and everything is offered without names.
        QTest::newRow("two industry fields visible, both lists open")
            << QByteArray(R"({"two": "yes"})")
            << QByteArray(R"({"ind": {"open": true, "results": [{"code": 1, "name": "A"}]},
                              "ind2": {"open": true, "results": [{"code": 2, "name": "B"}]}})")
            << QStringList{"name", "ind", "two", "ind2"} << QStringList();
        // ind2 is not shown, so its open search is passed over; ind is shown but has no search.
        QTest::newRow("the hidden field's search does not count")
            << QByteArray("{}") << QByteArray(R"({"ind2": {"open": true, "results": [{"code": 1, "name": "A"}]}})")
            << everything << QStringList();
        QTest::newRow("blank names dropped") << QByteArray("{}") << QByteArray(R"({"ind": {"open": true, "results": [
                   {"code": 1, "name": " "}, {"code": 2, "name": "Bakery"}, {"code": 3, "name": ""}]}})")
                                             << QStringList{"ind"} << QStringList{"Bakery"};
        // Blank names are dropped before the decision is taken. Otherwise the extractor would be
        // offered one field and no names to choose from.
        QTest::newRow("all names blank: not narrowed")
            << QByteArray("{}")
            << QByteArray(R"({"ind": {"open": true, "results": [{"code": 1, "name": " "}, {"code": 2, "name": ""}]}})")
            << everything << QStringList();
    }
    void industryNarrowing()
    {
        QFETCH(QByteArray, answers);
        QFETCH(QByteArray, industry);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, names);
        const auto list = forms::voiceFieldList(sectionOf(kIndustryForm), parsed(answers), forms::VisibilityEvaluator(),
                                                {}, industryOf(industry));
        QCOMPARE(idsOf(list.sent), sent);
        // The names are either absent or have entries. An empty list that is present would fail
        // the rows that expect no names.
        QCOMPARE(list.industryOptions.has_value(), !names.isEmpty());
        if (list.industryOptions) QCOMPARE(*list.industryOptions, names);
        // The full list stays whole: actions for any field on screen are still applied.
        const QStringList shown = QByteArray(answers).contains("two") ? QStringList{"name", "ind", "two", "ind2"}
                                                                      : QStringList{"name", "ind", "two"};
        QCOMPARE(idsOf(list.all), shown);
        // Index 1 is ind in this form. Narrowing selects the field without altering it: the result
        // names travel in industryOptions and not in the field's own options.
        if (sent.size() == 1) QCOMPARE(dumped(described(list.sent.front())), dumped(described(list.all[1])));
    }

    // Each row starts from the same earlier answers and states the whole answer map afterwards, so
    // a key that should have been left alone counts as much as the one that was set.
    void applyActions_data()
    {
        QTest::addColumn<QByteArray>("actions");
        QTest::addColumn<QByteArray>("industry");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QStringList>("changed");
        auto row = [](const char* name, const char* actions, const QByteArray& industry, const char* expected,
                      const QStringList& changed) {
            QTest::newRow(name) << QByteArray(actions) << industry << QByteArray(expected) << changed;
        };
        // An empty list means that no action took effect; the rows using it also expect the
        // earlier answers back unchanged.
        const QStringList none;
        const QStringList ind{"ind"};

        // Trimmed and compared without case, the value equals the name of code 102. Code 101,
        // Bakery wholesale, stands earlier and contains the text, so exact matches have to be
        // tried over the whole list before partial ones.
        row("industry by exact name in any case, before a longer name containing it",
            R"([{"action": "set", "field": "ind", "value": "  BAKERY "}])", kApplySearch,
            R"({"ind": "102", "ind_name": "Bakery", "yn": "yes", "ctry": "GB", "localcurrency": "GBP", "txt": "Acme"})",
            ind);
        row("industry by part of a name", R"([{"action": "set", "field": "ind", "value": "publishers"}])", kApplySearch,
            R"({"ind": "103", "ind_name": "Software Publishers", "yn": "yes", "ctry": "GB", "localcurrency": "GBP",
                "txt": "Acme"})",
            ind);
        // The value contains both Bakery wholesale (101) and Bakery (102), and the earlier entry
        // wins. The blank name of code 100 comes before both and is contained in every text, so it
        // has to be passed over.
        row("industry by a text containing a name: the first such",
            R"([{"action": "set", "field": "ind", "value": "bakery wholesale and retail"}])", kApplySearch,
            R"({"ind": "101", "ind_name": "Bakery wholesale", "yn": "yes", "ctry": "GB", "localcurrency": "GBP",
                "txt": "Acme"})",
            ind);
        // No result has this code, yet a text of digits is accepted as a code. The old name is
        // removed because it described the earlier code 7.
        row("industry code as text: stored, name dropped", R"([{"action": "set", "field": "ind", "value": "5611"}])",
            kApplySearch, R"({"ind": "5611", "yn": "yes", "ctry": "GB", "localcurrency": "GBP", "txt": "Acme"})", ind);
        row("industry code as a number: stored as text, name dropped",
            R"([{"action": "set", "field": "ind", "value": 5611}])", kApplySearch,
            R"({"ind": "5611", "yn": "yes", "ctry": "GB", "localcurrency": "GBP", "txt": "Acme"})", ind);
        // The trimmed text is kept under both keys, so the name no longer says Old trade.
        row("industry text matching no result: under both keys",
            R"([{"action": "set", "field": "ind", "value": " Fishing "}])", kApplySearch,
            R"({"ind": "Fishing", "ind_name": "Fishing", "yn": "yes", "ctry": "GB", "localcurrency": "GBP",
                "txt": "Acme"})",
            ind);
        // Bakery is code 102 in the usual search, but this row passes no search, so there is
        // nothing to take a code from and the text itself is stored.
        row("industry name with no search reported: under both keys",
            R"([{"action": "set", "field": "ind", "value": "Bakery"}])", QByteArray("{}"),
            R"({"ind": "Bakery", "ind_name": "Bakery", "yn": "yes", "ctry": "GB", "localcurrency": "GBP",
                "txt": "Acme"})",
            ind);
        row("industry set to null: nothing", R"([{"action": "set", "field": "ind", "value": null}])", kApplySearch,
            kApplyAnswers, none);
        // A search action on an industry field stores the trimmed text as answer and as name,
        // replacing the earlier code 7.
        row("industry search: the text under both keys", R"([{"action": "search", "field": "ind", "value": " fish "}])",
            kApplySearch,
            R"({"ind": "fish", "ind_name": "fish", "yn": "yes", "ctry": "GB", "localcurrency": "GBP", "txt": "Acme"})",
            ind);
        row("industry search for an empty text: nothing", R"([{"action": "search", "field": "ind", "value": "  "}])",
            kApplySearch, kApplyAnswers, none);
        row("industry search for null: nothing", R"([{"action": "search", "field": "ind", "value": null}])",
            kApplySearch, kApplyAnswers, none);
        // The search kind applies to industry fields. On a text field it must not turn into a set,
        // so Acme stays.
        row("search on another field: skipped", R"([{"action": "search", "field": "txt", "value": "Widgets"}])",
            kApplySearch, kApplyAnswers, none);
        // A value that reads as neither yes nor no is dropped; it does not clear the earlier
        // "yes", and the field is not reported as changed.
        row("yes/no that means nothing leaves the answer", R"([{"action": "set", "field": "yn", "value": "maybe"}])",
            kApplySearch, kApplyAnswers, none);
        // The JSON boolean false is stored as the text "no", the form in which the earlier yes/no
        // answer is held as well.
        row("yes/no coerced", R"([{"action": "set", "field": "yn", "value": false}])", kApplySearch,
            R"({"ind": "7", "ind_name": "Old trade", "yn": "no", "ctry": "GB", "localcurrency": "GBP", "txt": "Acme"})",
            QStringList{"yn"});
        // One id is reported per applied action, in order, so txt appears twice. Beta is
        // overwritten by Gamma, and the key keeps its place in the map.
        row("two actions for one field: in order, the last stays",
            R"([{"action": "set", "field": "txt", "value": "Beta"}, {"action": "set", "field": "yn", "value": "no"},
                {"action": "set", "field": "txt", "value": "Gamma"}])",
            kApplySearch,
            R"({"ind": "7", "ind_name": "Old trade", "yn": "no", "ctry": "GB", "localcurrency": "GBP", "txt": "Gamma"})",
            (QStringList{"txt", "yn", "txt"}));
        row("unknown field skipped, the rest applied",
            R"([{"action": "set", "field": "elsewhere", "value": "x"}, {"action": "set", "field": "txt", "value": "B"}])",
            kApplySearch,
            R"({"ind": "7", "ind_name": "Old trade", "yn": "yes", "ctry": "GB", "localcurrency": "GBP", "txt": "B"})",
            QStringList{"txt"});
        // The key ind_name exists in the answers, but no displayed question has that id, so the
        // action finds no field.
        row("a companion key is no field", R"([{"action": "set", "field": "ind_name", "value": "x"}])", kApplySearch,
            kApplyAnswers, none);
        // The name is matched without case and stored as the code FR. France has EUR in the list,
        // yet the local currency stays GBP.
        row("country by name: its code, local currency untouched",
            R"([{"action": "set", "field": "ctry", "value": "france"}])", kApplySearch,
            R"({"ind": "7", "ind_name": "Old trade", "yn": "yes", "ctry": "FR", "localcurrency": "GBP", "txt": "Acme"})",
            QStringList{"ctry"});
        // For staff, 1m is 1,000,000 and is held to the definition's 500, since the question's own
        // 0 counts as unset. The field open has no max at all, and 5m ends at 1,000,000. The new
        // keys come last, in the order of the actions.
        row("slider: the definition's max when the question's own is 0",
            R"([{"action": "set", "field": "staff", "value": "1m"}, {"action": "set", "field": "open", "value": "5m"}])",
            kApplySearch,
            R"({"ind": "7", "ind_name": "Old trade", "yn": "yes", "ctry": "GB", "localcurrency": "GBP", "txt": "Acme",
                "staff": 500, "open": 1000000})",
            (QStringList{"staff", "open"}));
        // The number is picked out of the words, and 47 goes to the nearest step of 10, which is
        // 50.
        row("slider: snapped to the definition's step", R"([{"action": "set", "field": "staff", "value": "about 47"}])",
            kApplySearch,
            R"({"ind": "7", "ind_name": "Old trade", "yn": "yes", "ctry": "GB", "localcurrency": "GBP", "txt": "Acme",
                "staff": 50})",
            QStringList{"staff"});
    }
    void applyActions()
    {
        QFETCH(QByteArray, actions);
        QFETCH(QByteArray, industry);
        QFETCH(QByteArray, expected);
        QFETCH(QStringList, changed);
        const auto section = sectionOf(kApplyForm);
        const auto countries = countriesOf(kApplyCountries);
        const auto searches = industryOf(industry);
        // The map is changed in place by applyLlmActions, so each row needs its own fresh copy.
        forms::Answers answers = parsed(kApplyAnswers);
        // The fields as the call has them: every displayed field, the country list as the choices.
        const auto fields = forms::voiceFieldList(section, answers, forms::VisibilityEvaluator(), countries, searches);
        // The country list and searches go in again beside the fields: the searches hold the codes
        // belonging to the industry names, which the fields do not carry.
        const auto ids = forms::applyLlmActions(answers, actionsOf(actions), fields.all, countries, searches);
        // Comparing the whole text also checks positions: a replaced answer keeps its place and a
        // new key goes to the end.
        QCOMPARE(dumped(answers), dumped(parsed(expected)));
        QCOMPARE(idsOf(ids), changed);
    }

    // Actions go to the fields of the whole list even while only the industry field was offered.
    void applyAfterNarrowing()
    {
        const auto section = sectionOf(kIndustryForm);
        const auto searches = industryOf(kThreeResults);
        // Starting from an empty map, the keys appear in the order they are written: the industry
        // code, its name, then the answer to the second action.
        forms::Answers answers = Json::object();
        const auto fields = forms::voiceFieldList(section, answers, forms::VisibilityEvaluator(), {}, searches);
        // Makes sure that narrowing really took place; without it the rest of the test would show
        // nothing about fields that were not offered.
        QCOMPARE(fields.sent.size(), 1u);
        const auto ids =
            forms::applyLlmActions(answers, actionsOf(R"([{"action": "set", "field": "ind", "value": "FISHING"},
                          {"action": "set", "field": "name", "value": "Acme"}])"),
                                   fields.all, {}, searches);
        // FISHING finds code 3, which is stored as text, and the name is written as the result
        // spells it, not as the action did. The company name is stored too, although that field
        // was missing from the sent list.
        QCOMPARE(dumped(answers), dumped(parsed(R"({"ind": "3", "ind_name": "Fishing", "name": "Acme"})")));
        QCOMPARE(idsOf(ids), (QStringList{"ind", "name"}));
    }
};

// Defines main(), so this test class needs a program of its own and cannot be linked together with
// another test that does the same.
QTEST_GUILESS_MAIN(VoiceFieldsTest)
#include "tst_voice_fields.moc"
