// A service answer read the way the quote repository reads each of its three answers (the quote
// list, a quote's detail with its results, a quote's stored answers), then what the screens derive
// from the records: order, pricing, status labels and dashboard counters.

#include "fuzz_support.h"

#include "core/json/json_decode.h"
#include "core/json/json_reader.h"
#include "core/log/log.h"
#include "features/quotes/data/models/quote.h"

#include <stdexcept>
#include <vector>

using namespace tarnwell;
using json::Json;
using json::JsonObject;
using json::JsonPath;
using quotes::Quote;

namespace {

// Treats a null "result" as missing and leaves the type to the callers, each of which checks for
// the array or object it needs.
const Json* resultOf(const Json& body)
{
    auto it = body.find("result");
    return it == body.end() || it->is_null() ? nullptr : &*it;
}

void readList(const Json& body)
{
    const Json* result = resultOf(body);
    if (!result || !result->is_array()) return;
    if (!result->empty()) (void)log::redactedText(result->front());
    const JsonPath root;
    const JsonPath at = root.member("result");
    std::vector<Quote> list;
    std::size_t i = 0;
    // The index moves in step with the loop, so each record's path names its own place in the
    // array.
    for (const Json& element : *result)
        list.push_back(Quote::fromListJson(JsonObject(element, at.element(i++)), QStringLiteral("cyber")));
    // The list is moved away here and must not be used afterwards.
    for (const Quote& quote : quotes::newestFirst(std::move(list))) {
        // The code comes straight from the input, so label and counter are tried with whatever
        // status it produces.
        const auto status = quotes::QuoteStatus::fromCode(quote.status);
        (void)quotes::QuoteStatus::label(status);
        (void)quotes::dashboardCounter(status);
        (void)quote.created.toString(Qt::ISODate);
    }
}

void readDetail(const Json& body)
{
    const Json* result = resultOf(body);
    if (!result || !result->is_object()) return;
    const JsonPath root;
    const Quote quote = Quote::fromDetailJson(JsonObject(*result, root.member("result")), QStringLiteral("cyber"));
    for (const auto& option : quote.pricing())
        (void)quotes::OptionStatus::label(quotes::OptionStatus::fromCode(option.status));
    // Answers are optional in a detail and are logged only when present.
    if (quote.answers) (void)log::redactedText(*quote.answers);
}

// The answers are JSON text inside JSON, so they are decoded a second time: for
// {"result":{"answers":"{\"a\":1}"}} the redaction sees the object with a = 1, not the string.
// Text that does not decode is passed over.
void readStoredAnswers(const Json& body)
{
    const Json* result = resultOf(body);
    if (!result || !result->is_object()) return;
    auto answers = result->find("answers");
    if (answers == result->end() || !answers->is_string()) return;
    std::string error;
    if (auto decoded = json::tryDecode(answers->get_ref<const std::string&>(), &error))
        (void)log::redactedText(*decoded);
}

// Swallows a parse or runtime error as a normal refusal, so the reads that follow still run on the
// same body; other exceptions reach the fuzzer.
template<typename Read> void guarded(Read read, const Json& body)
{
    try {
        read(body);
    } catch (const json::ParseError&) {
    } catch (const std::runtime_error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto body = json::tryDecode(fuzz::textOf(data, size));
    if (!body) return 0;
    (void)log::redactedText(*body);
    // Bodies of any type have been through the redaction by now; the reads below look up members
    // and go on with objects only.
    if (!body->is_object()) return 0;
    guarded(readList, *body);
    guarded(readDetail, *body);
    guarded(readStoredAnswers, *body);
    // Takes the whole body, not its "result" member as the three reads above do.
    guarded([](const Json& b) { (void)quotes::QuoteResults::fromJson(b); }, *body);
    return 0;
}
