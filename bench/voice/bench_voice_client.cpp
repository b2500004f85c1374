// The client's own work around one extraction call on a 200-question form: the field objects of
// the request body, reading an answer, coercing the proposed values (a country name against the
// whole country list being the dearest), and the whole of it per chunk: the fields on screen as
// the extractor is offered them, then a few actions written back. Run by hand:
// build/bin/bench_voice_client (the per-chunk figure is the median_ms counter).

#include "../median.h"
#include "core/llm/llm_action.h"
#include "core/llm/llm_answer.h"
#include "core/llm/llm_field.h"
#include "features/forms/data/models/form_definition.h"
#include "features/forms/data/models/reference_records.h"
#include "features/forms/logic/value_coercion.h"
#include "features/forms/logic/visibility_evaluator.h"
#include "features/forms/logic/voice_fields.h"

#include <QFile>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <set>

using namespace tarnwell;
using Json = nlohmann::ordered_json;

namespace {

// The list is read on the first call and kept for the life of the process, so a timed loop pays
// for the file at most once. An unreadable file ends the run through qFatal; malformed JSON throws
// from parse.
const std::vector<forms::Country>& countries()
{
    static const std::vector<forms::Country> list = [] {
        QFile file(QStringLiteral(SANDBOX_COUNTRIES_FILE));
        if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", SANDBOX_COUNTRIES_FILE);
        std::vector<forms::Country> out;
        for (const Json& element : Json::parse(file.readAll().toStdString()))
            out.push_back(forms::Country::fromJson(element));
        return out;
    }();
    return list;
}

llm::LlmFieldSpec countrySpec()
{
    llm::LlmFieldSpec offeredField;
    offeredField.id = "country";
    offeredField.label = QStringLiteral("Country");
    offeredField.type = QStringLiteral("country");
    // Both optional members need an empty container first, because the loop dereferences them.
    // Codes go into the options, and names are attached to them as labels.
    offeredField.options = QStringList();
    offeredField.optionLabels = llm::OptionLabels();
    for (const auto& c : countries()) {
        *offeredField.options << c.code;
        llm::setOptionLabel(*offeredField.optionLabels, c.code, c.name);
    }
    return offeredField;
}

// 200 questions: mostly text and numbers, some yes/no, options and sliders, two country fields.
std::vector<llm::LlmFieldSpec> formSpecs()
{
    std::vector<llm::LlmFieldSpec> out;
    for (int i = 0; i < 200; ++i) {
        llm::LlmFieldSpec offeredField;
        offeredField.id = "q" + std::to_string(i);
        offeredField.label = QStringLiteral("Question number %1 of the form").arg(i);
        // Each ten questions give one yes/no, one options, one slider, four number (3, 5, 7, 9)
        // and three text (4, 6, 8). After the two country replacements below, the 200 are 19
        // yes/no, 20 options, 20 sliders, 79 numbers, 60 texts and 2 countries.
        switch (i % 10) {
        case 0:
            offeredField.type = QStringLiteral("yesno");
            break;
        case 1:
            offeredField.type = QStringLiteral("options");
            offeredField.options = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
            offeredField.optionLabels = llm::OptionLabels{{QStringLiteral("A"), QStringLiteral("Under one million")},
                                                          {QStringLiteral("B"), QStringLiteral("One to five million")},
                                                          {QStringLiteral("C"), QStringLiteral("Over five million")}};
            break;
        case 2:
            offeredField.type = QStringLiteral("slider");
            offeredField.min = 0;
            offeredField.max = 5000000;
            offeredField.increment = 250000;
            break;
        default:
            offeredField.type = i % 2 ? QStringLiteral("number") : QStringLiteral("text");
        }
        out.push_back(std::move(offeredField));
    }
    out[5] = countrySpec();
    // countrySpec() names its field "country", so the id is put back to keep ids in step with
    // positions.
    out[5].id = "q5";
    out[150] = countrySpec();
    out[150].id = "q150";
    return out;
}

void BM_FieldObjects200(benchmark::State& state)
{
    // Built outside the loop, so the timing covers turning the fields into JSON and not making
    // them.
    const auto offeredFields = formSpecs();
    for (auto _ : state) {
        Json fields = Json::array();
        for (const auto& offeredField : offeredFields)
            fields.push_back(offeredField.toJson());
        benchmark::DoNotOptimize(fields);
    }
}
BENCHMARK(BM_FieldObjects200)->Unit(benchmark::kMicrosecond);

void BM_ReadAnswer(benchmark::State& state)
{
    std::set<std::string> offered;
    for (const auto& offeredField : formSpecs())
        offered.insert(offeredField.id);
    Json actions = Json::array();
    // The fields are q0, q7, q14 and so on up to q49, all of them in the offered set. The action
    // after the loop names a field outside it, so the reader also meets an id that was not
    // offered.
    for (int i = 0; i < 8; ++i)
        actions.push_back(
            {{"action", "set"}, {"field", "q" + std::to_string(i * 7)}, {"message", ""}, {"value", "forty two"}});
    actions.push_back({{"action", "set"}, {"field", "elsewhere"}, {"message", ""}, {"value", 1}});
    const Json body = {{"result", {{"elapsedMs", 12}, {"model", "rules-1"}, {"actions", actions}}}};
    for (auto _ : state)
        benchmark::DoNotOptimize(llm::LlmAnswer::fromJson(body, offered));
}
BENCHMARK(BM_ReadAnswer)->Unit(benchmark::kMicrosecond);

// The field and the value are parameters, built before the loop starts, so filling in the whole
// country list for a country case is not part of the time per iteration.
void BM_Coerce(benchmark::State& state, llm::LlmFieldSpec offeredField, Json value)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(forms::coerceValueForField(offeredField, value, countries()));
}

// The bounds are set whatever the type, and match the sliders of formSpecs(), so one helper serves
// the address, slider and yes/no cases.
llm::LlmFieldSpec ofType(const char* type)
{
    llm::LlmFieldSpec offeredField;
    offeredField.id = "q";
    offeredField.type = QString::fromLatin1(type);
    offeredField.min = 0;
    offeredField.max = 5000000;
    offeredField.increment = 250000;
    return offeredField;
}

BENCHMARK_CAPTURE(BM_Coerce, country_by_exact_name, countrySpec(), Json("united kingdom"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Coerce, country_matching_none, countrySpec(), Json("Atlantis"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Coerce, address_line, ofType("address"), Json("1 Main St, Springfield, IL 62701, USA"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Coerce, slider_amount, ofType("slider"), Json("$1,250,000.75"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Coerce, yes_no, ofType("yesno"), Json(true))->Unit(benchmark::kMicrosecond);

// The required section of a 200-question form as the service sends it: mixed types with choice
// lists and slider bounds, two country questions without options (the country list is offered
// instead), one industry question, rules on earlier answers and every tenth question with two
// children.
forms::FormSection generateSection()
{
    static const char* const types[] = {"text", "money", "number", "yesno", "options", "slider", "date", "textarea"};
    Json questions = Json::array();
    int made = 0;
    // The limit is on made, which counts children as well, not on i. Ten top-level questions bring
    // two children, so i = 0 to 159 makes 192; q160 with its pair brings that to 195, and q161 to
    // q165 complete the 200. The result is 166 top-level questions and 34 children.
    for (int i = 0; made < 200; ++i) {
        const std::string id = "q" + std::to_string(i);
        std::string type = types[i % std::size(types)];
        // These indexes are tied to other code: chunkActions() proposes a country for q120 and an
        // industry for q9, and the benchmark supplies search results under "q9".
        if (i == 5 || i == 120) type = "country";
        if (i == 9) type = "industry";
        Json def{{"type", type}, {"title", {{"en", "Question " + std::to_string(i)}, {"es", "Pregunta"}}}};
        if (type == "options") {
            Json options = Json::array();
            for (int k = 0; k < 4; ++k)
                options.push_back({{"key", "opt" + std::to_string(k)}, {"title", "Option " + std::to_string(k)}});
            def["options"] = options;
        }
        if (type == "slider") def.update({{"min", 0}, {"max", 5000000}, {"increment", 250000}});
        Json q{{"id", id}, {"def", def}};
        // Rules look back four questions: q15 depends on q11, a yes/no, and q6 on q2 being above
        // 1000. Starting at i = 4 keeps the id from going negative.
        if (i >= 4 && i % 5 == 0)
            q["visible"] = {{"if", {{{"question", "q" + std::to_string(i - 4)}, {"values", {"yes", "opt1"}}}}}};
        if (i >= 4 && i % 5 == 1)
            q["visible"] = {{"if", {{{"question", "q" + std::to_string(i - 4)}, {"calc", "gt"}, {"value", 1000}}}}};
        ++made;
        // Children are added in pairs, so a pair is left out when it would take the total past
        // 200.
        if (i % 10 == 0 && made + 2 <= 200) {
            q["children"] = {{{"id", id + "_a"}, {"def", {{"type", "text"}, {"title", "Details"}}}},
                             {{"id", id + "_b"},
                              {"def", {{"type", "money"}, {"title", "Amount"}}},
                              {"visible", {{"if", {{{"question", id}, {"values", {"yes"}}}}}}}}};
            made += 2;
        }
        questions.push_back(q);
    }
    return forms::FormSection::fromJson(Json{{"title", "Required"}, {"questions", questions}});
}

// About half the questions answered, every yes/no with "yes" so that the rules show their questions.
forms::Answers generateAnswers(const forms::FormSection& section)
{
    forms::Answers answers = Json::object();
    int i = 0;
    for (const auto& q : section.questions) {
        // The increment comes first in the condition, so it happens for every question. Types
        // repeat every eight, which puts yes/no at odd positions (3, 11, 19); without the
        // exception all of them would be skipped. Children are not visited. With generateSection()
        // this answers 103 questions: 82 at even positions, the country q120 being left out, and
        // 21 yes/no.
        if (i++ % 2 && q.def.type != u"yesno") continue;
        if (q.def.type == u"yesno")
            answers[q.id] = "yes";
        else if (q.def.type == u"slider")
            answers[q.id] = 1000000;
        else if (q.def.type == u"money" || q.def.type == u"number")
            answers[q.id] = "1,250,000";
        else if (q.def.type != u"country" && q.def.type != u"industry")
            answers[q.id] = "some text";
    }
    return answers;
}

// Even and odd rounds target the same five questions with different values, so alternating them
// avoids proposing again what the round before proposed. The ids follow the types of
// generateSection(): q0 text, q3 yes/no, q13 slider, q120 country, q9 industry.
std::vector<llm::LlmAction> chunkActions(int round)
{
    const bool odd = round % 2;
    const std::vector<std::pair<const char*, Json>> wanted{
        {"q0", odd ? Json("Harbour Street Bakery") : Json("Harbour Street Bakeries")},
        {"q3", odd ? Json(true) : Json("no")},
        {"q13", Json(odd ? "2.5m" : "$1,250,000")},
        {"q120", Json(odd ? "united kingdom" : "France")},
        {"q9", Json(odd ? "bakery" : "software")}};
    std::vector<llm::LlmAction> out;
    for (const auto& [field, value] : wanted) {
        llm::LlmAction action;
        action.field = field;
        action.value = value;
        out.push_back(std::move(action));
    }
    return out;
}

// One chunk's work on the client between recognised words and the changed answers, less the
// call itself: the visible questions as offered fields (with the country list), then five actions applied.
// Each chunk is timed on its own; the median leaves out the runs a busy machine slowed.
void BM_ChunkFieldsAndActions(benchmark::State& state)
{
    const forms::FormSection section = generateSection();
    // Declared outside the loop and changed by each iteration, so every chunk after the first
    // starts from the answers the previous one left.
    forms::Answers answers = generateAnswers(section);
    std::vector<forms::Currency> currencies;
    for (const char* code : {"USD", "EUR", "GBP", "CHF", "JPY", "CAD"})
        currencies.push_back(forms::Currency::fromJson(Json{{"code", code}, {"rate", 1.1}}));
    forms::IndustrySearches industry;
    // Ready results for the industry question, handed to both the field list and the applying of
    // actions.
    industry["q9"].results = {{1, QStringLiteral("Bakeries")}, {2, QStringLiteral("Software Publishers")}};
    const std::vector<std::vector<llm::LlmAction>> rounds{chunkActions(0), chunkActions(1)};
    std::vector<double> ms;
    // Room for 100000 samples up front, so that up to that many iterations run without the vector
    // reallocating inside the benchmark loop.
    ms.reserve(100000);
    std::size_t offered = 0;
    int round = 0;
    for (auto _ : state) {
        // The sample covers building the evaluator, listing the fields and applying the actions.
        // The end time is read before push_back stores the sample, so storing it is not counted.
        const auto start = std::chrono::steady_clock::now();
        const forms::VisibilityEvaluator evaluator(currencies, QStringLiteral("GBP"));
        const auto fields = forms::voiceFieldList(section, answers, evaluator, countries(), industry);
        // Actions are matched against the list built just before from the same answers, so the
        // order of these two calls matters. The round index runs 0, 1, 0, 1.
        const auto changed = forms::applyLlmActions(answers, rounds[round++ % 2], fields.all, countries(), industry);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        offered = fields.sent.size();
        benchmark::DoNotOptimize(changed);
    }
    // The samples are moved away here, so ms must not be read afterwards. The fields counter holds
    // the number sent in the last iteration.
    state.counters["median_ms"] = median(std::move(ms));
    state.counters["fields"] = double(offered);
}
// The library's own time column is in microseconds, while the median_ms counter is in
// milliseconds: a column value of 1500 compares with a counter of 1.5.
BENCHMARK(BM_ChunkFieldsAndActions)->Unit(benchmark::kMicrosecond);

} // namespace

// Supplies main(), which runs the benchmarks registered above during static initialisation. It
// creates no Qt application object, so code measured here has to work without one.
BENCHMARK_MAIN();
