// A service answer read the way the form repository reads its answers: a product's questionnaire
// definition, the product, currency and country lists, demo answer sets given as objects or as
// JSON texts; then an answers map read as the form engine reads one.

#include "fuzz_support.h"

#include "core/json/json_decode.h"
#include "core/json/json_reader.h"
#include "core/json/json_text.h"
#include "core/log/log.h"
#include "features/forms/data/answers.h"
#include "features/forms/data/models/form_definition.h"
#include "features/forms/data/models/reference_records.h"

#include <stdexcept>
#include <vector>

using namespace tarnwell;
using json::Json;
using json::JsonObject;
using json::JsonPath;

namespace {

// Gives null when "result" is missing, null or of another type than wanted. The pointer leads into
// body and lives no longer than it does.
const Json* resultOf(const Json& body, Json::value_t wanted)
{
    auto it = body.find("result");
    if (it == body.end() || it->is_null() || it->type() != wanted) return nullptr;
    return &*it;
}

// Each record gets the path of its element, result and index, for use in errors. The first record
// that throws ends the whole list.
template<typename Record> std::vector<Record> parseList(const Json& array)
{
    const JsonPath root;
    const JsonPath result = root.member("result");
    std::vector<Record> out;
    for (std::size_t i = 0; i < array.size(); ++i)
        out.push_back(Record::fromJson(JsonObject(array[i], result.element(i))));
    return out;
}

void walk(const forms::FormSection& section)
{
    (void)section.getTitle();
    (void)section.getSubtitle();
    // An explicit stack replaces recursion, so deeply nested questions use heap and not call
    // stack. The pointers stay valid because the section is not changed meanwhile.
    std::vector<const forms::FormQuestion*> pending;
    for (const auto& q : section.questions)
        pending.push_back(&q);
    while (!pending.empty()) {
        const forms::FormQuestion* q = pending.back();
        pending.pop_back();
        for (const auto& child : q->children)
            pending.push_back(&child);
    }
}

void readDefinition(const Json& body)
{
    const Json* result = resultOf(body, Json::value_t::object);
    if (!result) return;
    const auto definition = forms::FormDefinition::fromJson(*result);
    (void)definition.product.getTitle();
    if (definition.section) walk(*definition.section);
    for (const auto& form : definition.underwriterForms)
        for (const auto& section : form.sections)
            walk(section);
}

template<typename Record> void readList(const Json& body)
{
    if (const Json* result = resultOf(body, Json::value_t::array)) (void)parseList<Record>(*result);
}

void readAnswers(const forms::Answers& answers)
{
    if (!answers.is_object()) return;
    const forms::AnswerLookup indexed(answers);
    // The same map read in the other lookup mode, to be held against the indexed one.
    const forms::AnswerLookup scanned(answers, forms::AnswerLookup::Mode::Scan);
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        // Compares addresses, not values: both lookups must find this very element, and an equal
        // value elsewhere would still trap.
        if (&indexed(it.key()) != &*it || &scanned(it.key()) != &*it) __builtin_trap();
        // Each value is tried under each type, whatever it really holds, so mismatched pairs are
        // covered too.
        for (QStringView type : {u"text", u"number", u"yesno", u"options", u"address", u"unknown"})
            (void)forms::hasValue(*it, type);
    }
    // Changes go to a copy, because both lookups and the loop above were given the original.
    forms::Answers copy = answers;
    if (!copy.empty()) forms::applyAnswerChange(copy, copy.begin().key(), Json());
    forms::applyAnswerChange(copy, "limit1", Json(1));
    (void)json::textForm(copy);
}

void readDemoData(const Json& body)
{
    const Json* result = resultOf(body, Json::value_t::array);
    if (!result) return;
    for (const Json& item : *result) {
        if (item.is_object()) {
            readAnswers(item);
        } else if (item.is_string()) {
            // A text that decodes to something other than an object is dropped by the first check
            // in readAnswers.
            if (auto decoded = json::tryDecode(item.get_ref<const std::string&>())) readAnswers(*decoded);
        }
    }
}

// These two exception types count as an ordinary refusal. Others, such as the JSON library's
// type_error, pass through and end the run as a crash.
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
    if (!body || !body->is_object()) return 0;
    // Every read looks at the same "result", and its type decides which go on: an object reaches
    // readDefinition and the last readAnswers, an array the three lists and the demo data. Each is
    // guarded on its own, so one refusal does not stop the next.
    guarded(readDefinition, *body);
    guarded(readList<forms::Currency>, *body);
    guarded(readList<forms::Country>, *body);
    guarded(readList<forms::ProductInfo>, *body);
    guarded(readDemoData, *body);
    // Not guarded: an exception while reading answers is a failure here.
    if (const Json* result = resultOf(*body, Json::value_t::object)) readAnswers(*result);
    return 0;
}
