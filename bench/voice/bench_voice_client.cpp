// The client's own work around one extraction call on a 200-question form: the field objects of
// the request body, reading an answer, and coercing the proposed values (a country name against
// the whole country list being the dearest). Run by hand: build/bin/bench_voice_client.

#include "core/llm/llm_answer.h"
#include "core/llm/llm_field.h"
#include "features/forms/data/models/reference_records.h"
#include "features/forms/logic/value_coercion.h"

#include <QFile>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <set>

using namespace tarnwell;
using Json = nlohmann::ordered_json;

namespace {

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
    out[5].id = "q5";
    out[150] = countrySpec();
    out[150].id = "q150";
    return out;
}

void BM_FieldObjects200(benchmark::State& state)
{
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
    for (int i = 0; i < 8; ++i)
        actions.push_back(
            {{"action", "set"}, {"field", "q" + std::to_string(i * 7)}, {"message", ""}, {"value", "forty two"}});
    actions.push_back({{"action", "set"}, {"field", "elsewhere"}, {"message", ""}, {"value", 1}});
    const Json body = {{"result", {{"elapsedMs", 12}, {"model", "rules-1"}, {"actions", actions}}}};
    for (auto _ : state)
        benchmark::DoNotOptimize(llm::LlmAnswer::fromJson(body, offered));
}
BENCHMARK(BM_ReadAnswer)->Unit(benchmark::kMicrosecond);

void BM_Coerce(benchmark::State& state, llm::LlmFieldSpec offeredField, Json value)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(forms::coerceValueForField(offeredField, value, countries()));
}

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

} // namespace

BENCHMARK_MAIN();
