/*
 * Runs one transcript through request building, extraction, answer reading and the writing of
 * values, then scores the resulting map against the expected texts. The constructor loads the
 * shared reference data once, while field lists are built per product on first use and cached, so
 * offered fields and checks come from the same lists. Each check begins with an empty answers map,
 * so one phrase cannot affect the next. Unreadable data, a form without a section or a refused
 * request ends the process with status 1; a malformed expected column goes back to the caller as
 * an empty optional.
 */
#include "field_check.h"

#include "catalog.h"
#include "core/llm/llm_answer.h"
#include "features/forms/data/answers.h"
#include "features/forms/logic/visibility_evaluator.h"
#include "features/forms/logic/voice_fields.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace bench {

namespace {

using Json = nlohmann::ordered_json;
using namespace tarnwell;

Json readJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // test turns into a message and an exit.
    const Json json = Json::parse(f.readAll().toStdString(), nullptr, false);
    if (json.is_discarded()) {
        std::fprintf(stderr, "%s is not JSON\n", qPrintable(path));
        std::exit(1);
    }
    return json;
}

// A stored value as the expected column writes it.
QString shown(const Json& value)
{
    // dump() would put quotes around a text, so strings are taken out directly; a number such as
    // 250000 still goes through dump().
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// The stored form of an expected text: sliders hold integers, addresses objects, everything else
// a text.
Json storedForm(const llm::LlmFieldSpec* field, const std::string& text)
{
    // "250000" becomes the integer 250000, while "2.5" or "lots" stays a text and so cannot equal
    // a stored integer. An id without a field skips this branch.
    if (field && field->type == QLatin1String("slider")) {
        const Json number = Json::parse(text, nullptr, false);
        return number.is_number_integer() ? number : Json(text);
    }
    if (text.starts_with('{')) {
        const Json object = Json::parse(text, nullptr, false);
        if (object.is_object()) return object;
    }
    return Json(text);
}

} // namespace

std::optional<std::map<std::string, std::string>> parseExpectedAnswers(const QString& column)
{
    // "a=1; b=x=y" gives a → "1" and b → "x=y", since only the first "=" splits an entry. An empty
    // column gives an empty map, and "a=" an empty value. A value cannot contain ";".
    std::map<std::string, std::string> out;
    for (const QString& entry : column.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq <= 0) return std::nullopt;
        const std::string id = entry.left(eq).trimmed().toStdString();
        if (id.empty() || !out.emplace(id, entry.mid(eq + 1).trimmed().toStdString()).second) return std::nullopt;
    }
    return out;
}

FieldCheck::FieldCheck(const QString& dataDir)
    : _dataDir(dataDir)
{
    for (const Json& c : readJson(dataDir + QStringLiteral("/countries.json")))
        _countries.push_back(forms::Country::fromJson(c));
    for (const Json& c : readJson(dataDir + QStringLiteral("/currencies.json")))
        _currencies.push_back(forms::Currency::fromJson(c));
    // The extractor's names, read as the sandbox reads them.
    try {
        _reference = sandbox::voice::referenceOf(sandbox::Catalog::load(dataDir.toStdString()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::exit(1);
    }
    // A fixed day: a date said without its year reads the same on every run.
    _reference.today = {2026, 12, 16};
}

// The returned reference outlives later calls: std::map does not move its entries on insertion,
// and none are erased here.
const FieldCheck::Product& FieldCheck::product(const QString& code)
{
    auto it = _products.find(code);
    if (it != _products.end()) return it->second;
    Product p;
    p.definition = std::make_shared<const forms::FormDefinition>(forms::FormDefinition::fromJson(
        readJson(_dataDir + QStringLiteral("/forms/") + code + QStringLiteral(".json"))));
    if (!p.definition->section) {
        std::fprintf(stderr, "%s has no required section\n", qPrintable(code));
        std::exit(1);
    }
    // A new quote: nothing answered yet, the office's currency.
    const forms::VisibilityEvaluator evaluator(_currencies, QStringLiteral("USD"));
    forms::VoiceFieldList list =
        forms::voiceFieldList(*p.definition->section, Json::object(), evaluator, _countries, {});
    p.all = std::move(list.all);
    p.sent = std::move(list.sent);
    return _products.emplace(code, std::move(p)).first->second;
}

const std::vector<llm::LlmFieldSpec>& FieldCheck::offeredFields(const QString& code)
{
    return product(code).sent;
}

FieldOutcome FieldCheck::check(const QString& code, const QString& transcript,
                               const std::map<std::string, std::string>& expected)
{
    const Product& p = product(code);

    // The request body as the client builds it, read as the service reads it.
    Json body = Json::object();
    body["transcript"] = transcript.toStdString();
    body["fields"] = Json::array();
    std::set<std::string> offered;
    for (const auto& field : p.sent) {
        body["fields"].push_back(field.toJson());
        offered.insert(field.id);
    }
    std::string error;
    const auto request = sandbox::voice::Request::fromJson(body, error);
    if (!request) {
        std::fprintf(stderr, "request refused: %s\n", error.c_str());
        std::exit(1);
    }
    Json actions = Json::array();
    // Actions pass through JSON instead of being handed over directly, so the client's answer
    // reader is exercised too, with the offered ids as its second input.
    for (const auto& action : sandbox::voice::extract(*request, _reference))
        actions.push_back(action.toJson());
    const Json answer = {{"result", {{"elapsedMs", 0}, {"model", "bench"}, {"actions", std::move(actions)}}}};
    const llm::LlmAnswer read = llm::LlmAnswer::fromJson(answer, offered);

    forms::Answers answers = Json::object();
    const std::vector<std::string> changed =
        forms::applyLlmActions(answers, read.actions, p.all, _countries, forms::IndustrySearches());

    FieldOutcome out;
    // Searches all the fields, not just those sent, so an expected slider is still compared as an
    // integer when it was not offered.
    const auto fieldOf = [&](const std::string& id) -> const llm::LlmFieldSpec* {
        const auto it = std::find_if(p.all.begin(), p.all.end(), [&](const auto& f) { return f.id == id; });
        return it == p.all.end() ? nullptr : &*it;
    };
    for (const auto& [id, text] : expected) {
        ++out.expected;
        const Json& got = forms::answerValue(answers, id);
        if (got == storedForm(fieldOf(id), text)) {
            ++out.correct;
        } else {
            out.problems << QStringLiteral("%1: want %2, got %3")
                                .arg(QString::fromStdString(id), QString::fromStdString(text),
                                     got.is_null() ? QStringLiteral("nothing") : shown(got));
        }
    }
    std::set<std::string> seen;
    QStringList written;
    // An id changed twice is listed and counted once. With a expected and a, a, b changed, the
    // answers list a and b, and extra is 1. A wrong value for an expected id was reported above
    // and does not count as extra.
    for (const std::string& id : changed) {
        if (!seen.insert(id).second) continue;
        const QString entry = QString::fromStdString(id) + QLatin1Char('=') + shown(forms::answerValue(answers, id));
        written << entry;
        if (!expected.contains(id)) {
            ++out.extra;
            out.problems << QStringLiteral("extra ") + entry;
        }
    }
    out.answers = written.join(QLatin1Char(';'));
    return out;
}

} // namespace bench
