// An extractor's answer read the way the extraction client reads it, then every proposed value,
// and the decoded answer itself, coerced for each kind of field, sliders with extreme bounds
// among them.

#include "fuzz_support.h"

#include "core/json/json_decode.h"
#include "core/llm/llm_answer.h"
#include "core/llm/llm_field.h"
#include "features/forms/data/models/reference_records.h"
#include "features/forms/logic/value_coercion.h"

#include <limits>
#include <stdexcept>
#include <vector>

using namespace tarnwell;
using Json = nlohmann::ordered_json;

namespace {

// Decodes the fuzzer's bytes as JSON and ends the run there if that fails. A decoded document goes
// whole through coercion for a fixed list of fields, then through LlmAnswer::fromJson, and the
// value of each action it yields is coerced the same way. Results are thrown away, so a run
// reports a problem through a crash, a sanitizer or an uncaught exception. The country and field
// lists are static, built on first use and shared by later inputs.
const std::vector<forms::Country>& countries()
{
    // Besides complete entries, the list holds a missing currency, a lower-case code, an empty
    // name and an empty code, so lookups meet each of these gaps.
    static const std::vector<forms::Country> list{
        {QStringLiteral("United States"), QStringLiteral("USD"), QStringLiteral("US")},
        {QStringLiteral("United Kingdom"), QStringLiteral("GBP"), QStringLiteral("GB")},
        {QStringLiteral("India"), QStringLiteral("INR"), QStringLiteral("IN")},
        {QStringLiteral("Bosnia & Herzegovina"), std::nullopt, QStringLiteral("ba")},
        {QString(), std::nullopt, QStringLiteral("ZZ")},
        {QStringLiteral("Nowhere"), std::nullopt, QString()}};
    return list;
}

llm::LlmFieldSpec offeredField(const char* id, const char* type)
{
    llm::LlmFieldSpec out;
    out.id = id;
    out.label = QString::fromLatin1(id);
    out.type = QString::fromLatin1(type);
    return out;
}

const std::vector<llm::LlmFieldSpec>& offeredFields()
{
    static const std::vector<llm::LlmFieldSpec> list = [] {
        constexpr auto max = std::numeric_limits<std::int64_t>::max();
        constexpr auto min = std::numeric_limits<std::int64_t>::min();
        std::vector<llm::LlmFieldSpec> out{offeredField("q1", "yesno"),   offeredField("q2", "confirm"),
                                           offeredField("q3", "text"),    offeredField("q4", "address"),
                                           offeredField("q5", "country"), offeredField("q6", "yesnona")};
        auto options = offeredField("q7", "options");
        options.options = QStringList{QStringLiteral("A"), QStringLiteral("B")};
        options.optionLabels = llm::OptionLabels{{QStringLiteral("A"), QStringLiteral("Small Business")},
                                                 {QStringLiteral("B"), QString()}};
        out.push_back(options);
        auto country = offeredField("q8", "countrywithoutcurrency");
        // Both members need a value before the loop below writes through them with *.
        country.options = QStringList();
        country.optionLabels = llm::OptionLabels();
        for (const auto& c : countries()) {
            *country.options << c.code;
            llm::setOptionLabel(*country.optionLabels, c.code, c.name);
        }
        out.push_back(country);
        auto slider = offeredField("q9", "slider");
        slider.min = 0;
        slider.max = 5000000;
        slider.increment = 250000;
        out.push_back(slider);
        auto top = offeredField("q10", "slider");
        // One step up from this minimum, (max - 5) + max, is beyond std::int64_t.
        top.min = max - 5;
        top.increment = max;
        out.push_back(top);
        auto bottom = offeredField("q11", "slider");
        // The span from min to max is 2^64 - 1, which a signed 64-bit subtraction cannot hold.
        bottom.min = min;
        bottom.max = max;
        bottom.increment = 3;
        out.push_back(bottom);
        return out;
    }();
    return list;
}

// The last call repeats the first field, q1, with no countries at all, so the empty list is
// covered too.
void coerceForEveryField(const Json& value)
{
    for (const auto& field : offeredFields())
        (void)forms::coerceValueForField(field, value, countries());
    (void)forms::coerceValueForField(offeredFields().front(), value, {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto decoded = json::tryDecode(fuzz::textOf(data, size));
    if (!decoded) return 0;
    // Runs before fromJson so that documents it rejects are still coerced.
    coerceForEveryField(*decoded);
    std::set<std::string> offered;
    for (const auto& field : offeredFields())
        offered.insert(field.id);
    // Only std::runtime_error counts as a normal refusal. Others, such as nlohmann's own
    // exceptions, which derive straight from std::exception, escape and end the run as a finding.
    try {
        const auto answer = llm::LlmAnswer::fromJson(*decoded, offered);
        for (const auto& action : answer.actions) {
            (void)action.toJson();
            coerceForEveryField(action.value);
        }
    } catch (const std::runtime_error&) {
        // An unreadable answer: the client reports it as such.
    }
    return 0;
}
