// The client's own work around one extraction call on a 200-question form: the field objects of
// the request body, reading an answer, and coercing the proposed values (a country name against
// the whole country list being the dearest). Run by hand: build/bin/bench_voice_client.

#include "core/llm/llm_answer.h"
#include "core/llm/llm_field_spec.h"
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
    llm::LlmFieldSpec spec;
    spec.id = "country";
    spec.label = QStringLiteral("Country");
    spec.type = QStringLiteral("country");
    spec.options = QStringList();
    spec.optionLabels = llm::OptionLabels();
    for (const auto& c : countries()) {
        *spec.options << c.code;
        llm::setOptionLabel(*spec.optionLabels, c.code, c.name);
    }
    return spec;
}

// 200 questions: mostly text and numbers, some yes/no, options and sliders, two country fields.
std::vector<llm::LlmFieldSpec> formSpecs()
{
    std::vector<llm::LlmFieldSpec> out;
    for (int i = 0; i < 200; ++i) {
        llm::LlmFieldSpec spec;
        spec.id = "q" + std::to_string(i);
        spec.label = QStringLiteral("Question number %1 of the form").arg(i);
        switch (i % 10) {
        case 0:
            spec.type = QStringLiteral("yesno");
            break;
        case 1:
            spec.type = QStringLiteral("options");
            spec.options = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
            spec.optionLabels = llm::OptionLabels{{QStringLiteral("A"), QStringLiteral("Under one million")},
                                                  {QStringLiteral("B"), QStringLiteral("One to five million")},
                                                  {QStringLiteral("C"), QStringLiteral("Over five million")}};
            break;
        case 2:
            spec.type = QStringLiteral("slider");
            spec.min = 0;
            spec.max = 5000000;
            spec.increment = 250000;
            break;
        default:
            spec.type = i % 2 ? QStringLiteral("number") : QStringLiteral("text");
        }
        out.push_back(std::move(spec));
    }
    out[5] = countrySpec();
    out[5].id = "q5";
    out[150] = countrySpec();
    out[150].id = "q150";
    return out;
}

void BM_FieldObjects200(benchmark::State& state)
{
    const auto specs = formSpecs();
    for (auto _ : state) {
        Json fields = Json::array();
        for (const auto& spec : specs)
            fields.push_back(spec.toJson());
        benchmark::DoNotOptimize(fields);
    }
}
BENCHMARK(BM_FieldObjects200)->Unit(benchmark::kMicrosecond);

void BM_ReadAnswer(benchmark::State& state)
{
    std::set<std::string> offered;
    for (const auto& spec : formSpecs())
        offered.insert(spec.id);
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

void BM_Coerce(benchmark::State& state, llm::LlmFieldSpec spec, Json value)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(forms::coerceValueForField(spec, value, countries()));
}

llm::LlmFieldSpec ofType(const char* type)
{
    llm::LlmFieldSpec spec;
    spec.id = "q";
    spec.type = QString::fromLatin1(type);
    spec.min = 0;
    spec.max = 5000000;
    spec.increment = 250000;
    return spec;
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
