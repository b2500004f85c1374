// Decoding any text, and every walk over a decoded value that the app does: the text form used for
// comparing and showing values, and the redaction and summaries that put service bodies in the log.

#include "fuzz_support.h"

#include "core/json/json_decode.h"
#include "core/json/json_text.h"
#include "core/log/log.h"

#include <string>

using namespace tarnwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::textOf(data, size);

    // A body that is not JSON reaches the log as a text value: redact it as such.
    const json::Json asText(std::string{text});
    (void)log::redactedText(asText);
    (void)log::bodySummary(asText);

    std::string error;
    const auto value = json::tryDecode(text, &error);
    try {
        const json::Json thrown = json::decode(text);
        if (!value || thrown != *value) __builtin_trap(); // both ways must agree
    } catch (const json::DecodeError&) {
        if (value) __builtin_trap();
    }
    if (!value) {
        if (error.empty()) __builtin_trap(); // a refusal always says why
        return 0;
    }
    if (json::deeperThan(*value, json::maxDepth)) __builtin_trap();

    const QString form = json::textForm(*value);
    // A number's text form reads back to the same number: stored answers are compared by it.
    if (value->is_number_float() && json::decode(form.toStdString()) != *value) __builtin_trap();
    (void)json::sameTextForm(*value, *value);
    (void)log::redactedText(*value);
    (void)log::bodySummary(*value);
    (void)log::redacted(*value).dump(-1, ' ', false, json::Json::error_handler_t::replace);
    if (value->is_object()) {
        for (const char* key : {"message", "token", "jwt"}) {
            try {
                (void)json::optionalText(*value, key);
            } catch (const json::Json::type_error&) {
            }
        }
    }
    return 0;
}
