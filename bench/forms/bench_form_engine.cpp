// Form engine costs: reading a large questionnaire into the model against reading the same bytes
// into plain JSON (with and without the nesting cap the client decodes with), the text form of
// numbers that rules compare, and re-evaluating a whole form (display lists plus validation)
// after one answer changes, at three sizes to show how the cost grows.

#include "core/json/json_decode.h"
#include "core/json/json_text.h"
#include "features/forms/data/answers.h"
#include "features/forms/data/models/form_definition.h"
#include "features/forms/logic/form_validator.h"
#include "features/forms/logic/visibility_evaluator.h"
#include "features/forms/presentation/dynamic_form_widget.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tarnwell::forms;

namespace {

const char* const kTypes[] = {"text", "money",   "number",   "yesno",   "options", "slider",
                              "date", "country", "textarea", "address", "confirm", "yesnona"};

Json localized(const std::string& text)
{
    return {{"en", text}, {"es", text + " (es)"}};
}

// A questionnaire shaped like the service's: mixed field types, choice lists, tooltips, rules of
// every kind on earlier answers, and every tenth question with two children.
Json generateDefinition(int questionCount)
{
    Json questions = Json::array();
    int made = 0;
    for (int i = 0; made < questionCount; ++i) {
        const std::string id = "q" + std::to_string(i);
        const std::string type = kTypes[i % std::size(kTypes)];
        Json def{{"type", type}, {"title", localized("Question " + std::to_string(i) + " in %currencycode%")}};
        if (i % 3 == 0) def["tooltip"] = localized("Why we ask question " + std::to_string(i));
        if (type == "options") {
            Json options = Json::array();
            for (int k = 0; k < 4; ++k)
                options.push_back(
                    {{"key", "opt" + std::to_string(k)}, {"title", localized("Option " + std::to_string(k))}});
            def["options"] = options;
            def["multi"] = i % 2 == 0;
        }
        if (type == "slider") def.update({{"min", 0}, {"max", 100}, {"increment", 5}});
        Json q{{"id", id}, {"def", def}};
        if (i >= 4) {
            const std::string earlier = "q" + std::to_string(i - 4);
            switch (i % 5) {
            case 0:
                q["visible"] = {{"if", {{{"question", earlier}, {"values", {"yes", "opt1"}}}}}};
                break;
            case 1:
                q["visible"] = {{"if", {{{"question", earlier}, {"calc", "gt"}, {"value", 1000}}}}};
                break;
            case 2:
                q["mandatory"] = {{"if", {{{"question", earlier}, {"calc", "gtusd"}, {"value", 500000}}}}};
                break;
            case 3:
                q["mandatory"] = {{"no", true}};
                break;
            default:
                break;
            }
        }
        ++made;
        if (i % 10 == 0 && made + 2 <= questionCount) {
            q["children"] = {{{"id", id + "_a"}, {"def", {{"type", "text"}, {"title", localized("Details")}}}},
                             {{"id", id + "_b"},
                              {"def", {{"type", "money"}, {"title", localized("Amount")}}},
                              {"visible", {{"if", {{{"question", id}, {"values", {"yes", true}}}}}}}}};
            made += 2;
        }
        questions.push_back(q);
    }
    return {{"product", {{"code", "bench"}, {"title", localized("Bench product")}}},
            {"required", {{"section", {{"title", localized("Required")}, {"questions", questions}}}}},
            {"limits", {1000000, 2000000, 5000000}},
            {"underwriterIDs", {1, 2}}};
}

// About half the questions answered, in the encodings the controls write.
Answers generateAnswers(const FormDefinition& definition)
{
    Answers answers = Json::object();
    int i = 0;
    for (const auto& q : definition.section->questions) {
        if (i++ % 2) continue;
        const auto& type = q.def.type;
        if (type == u"yesno")
            answers[q.id] = "yes";
        else if (type == u"slider")
            answers[q.id] = 40;
        else if (type == u"money" || type == u"number")
            answers[q.id] = "1,250,000";
        else if (type == u"address")
            answers[q.id] = {{"street", "1 Main St"}, {"city", "Leeds"}};
        else
            answers[q.id] = "some text";
    }
    answers["limit1"] = 1000000;
    return answers;
}

std::vector<Currency> currencies()
{
    std::vector<Currency> out;
    for (const char* code : {"USD", "EUR", "GBP", "CHF", "JPY", "CAD", "AUD", "SEK"})
        out.push_back(Currency::fromJson(Json{{"code", code}, {"rate", 1.1}}));
    return out;
}

void BM_ParsePlainJson(benchmark::State& state)
{
    const std::string bytes = generateDefinition(int(state.range(0))).dump();
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(bytes));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

// The client's decoder: the same parse with a depth count per object and array.
void BM_DecodeJson(benchmark::State& state)
{
    const std::string bytes = generateDefinition(int(state.range(0))).dump();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnwell::json::decode(bytes));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void BM_ParseFormDefinition(benchmark::State& state)
{
    const std::string bytes = generateDefinition(int(state.range(0))).dump();
    for (auto _ : state)
        benchmark::DoNotOptimize(FormDefinition::fromJson(tarnwell::json::decode(bytes)));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

// The model's own share: building the records from JSON already parsed.
void BM_BuildModelFromParsedJson(benchmark::State& state)
{
    const Json json = generateDefinition(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FormDefinition::fromJson(json));
}

// Stored amounts and rates as rules and titles turn them into text.
void BM_TextFormOfNumbers(benchmark::State& state)
{
    std::vector<Json> numbers;
    for (int i = 0; i < 1000; ++i)
        numbers.emplace_back(i % 3 == 0 ? 1000000.0 * i : i % 3 == 1 ? 0.37 * i : 1.25e-7 * i);
    for (auto _ : state)
        for (const Json& n : numbers)
            benchmark::DoNotOptimize(tarnwell::json::textForm(n));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(numbers.size()));
}

void BM_ReevaluateAfterOneChange(benchmark::State& state)
{
    const auto definition = FormDefinition::fromJson(generateDefinition(int(state.range(0))));
    Answers answers = generateAnswers(definition);
    const auto rates = currencies();
    bool flip = false;
    for (auto _ : state) {
        // q0 drives rules further down, so each change moves visibility and numbering.
        applyAnswerChange(answers, "q0", flip ? Json("yes") : Json("no"));
        flip = !flip;
        const VisibilityEvaluator evaluator(rates, QStringLiteral("EUR"));
        auto lines = buildSectionQuestions(*definition.section, answers, evaluator);
        auto errors = FormValidator(definition, evaluator).validate(answers);
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(errors);
    }
    state.SetComplexityN(state.range(0));
}

// The display rows after one keystroke in a text answer (nothing shown or hidden), as the form
// screen rebuilds them and applies the differences to its list.
void BM_DisplayModelKeystroke(benchmark::State& state)
{
    auto definition =
        std::make_shared<const FormDefinition>(FormDefinition::fromJson(generateDefinition(int(state.range(0)))));
    Answers answers = generateAnswers(*definition);
    FormDisplayModel model;
    model.setDefinition(definition);
    model.setReferences(currencies(), {});
    FormDisplayState display;
    display.currencyCode = QStringLiteral("EUR");
    model.update(answers, display);
    std::string text = "Harbour";
    for (auto _ : state) {
        text.push_back(text.size() > 40 ? (text.clear(), 'H') : 'x');
        applyAnswerChange(answers, "q1", Json(text));
        model.update(answers, display);
    }
    state.SetComplexityN(state.range(0));
}

// The same after an answer that shows and hides questions further down and renumbers them.
void BM_DisplayModelVisibilityChange(benchmark::State& state)
{
    auto definition =
        std::make_shared<const FormDefinition>(FormDefinition::fromJson(generateDefinition(int(state.range(0)))));
    Answers answers = generateAnswers(*definition);
    FormDisplayModel model;
    model.setDefinition(definition);
    model.setReferences(currencies(), {});
    const FormDisplayState display;
    model.update(answers, display);
    bool flip = false;
    for (auto _ : state) {
        applyAnswerChange(answers, "q0", flip ? Json("yes") : Json("no"));
        flip = !flip;
        model.update(answers, display);
    }
}

} // namespace

BENCHMARK(BM_DisplayModelKeystroke)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_DisplayModelVisibilityChange)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParsePlainJson)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJson)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFormDefinition)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildModelFromParsedJson)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFormOfNumbers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReevaluateAfterOneChange)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
