/*
 * Decides from the current answers which questions appear and which must be answered, then turns a
 * section into its display lines. A rule is a list of conditions of which one holding is enough; a
 * condition looks up the answer to the question it names and compares it by text or as a number,
 * the latter optionally converted to US dollars. Visibility comes first, since a hidden question
 * is not mandatory whatever its rule says. The dollar rate is fixed at construction and the
 * methods only read it afterwards, so one evaluator can be reused for changing answers.
 */
#include "features/forms/logic/visibility_evaluator.h"

#include "core/json/json_text.h"
#include "features/forms/data/models/form_definition.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tarnwell::forms {

namespace {

// An optional '-', digits with any ',' and at most one '.', and at least one digit; what any
// other text means is left to the general reading.
std::optional<double> plainDecimal(const std::string& text)
{
    char buffer[64];
    std::size_t length = 0;
    bool digit = false;
    bool point = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Commas are dropped wherever they stand, so "1,250.5" reaches the buffer as "1250.5";
        // grouping is not checked.
        if (c == ',') continue;
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else if (!(c == '-' && i == 0))
            return std::nullopt;
        // Text that does not fit the buffer is not cut short; it goes to the general reading in
        // _parseNumber.
        if (length == sizeof buffer) return std::nullopt;
        buffer[length++] = c;
    }
    if (!digit) return std::nullopt;
    double d = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + length, d);
    // The whole buffer must be consumed, and an amount outside the range of a double reports an
    // error here instead of yielding a number.
    if (error != std::errc() || end != buffer + length) return std::nullopt;
    return d;
}

bool isText(const Json& value, std::string_view text)
{
    return value.is_string() && value.get_ref<const std::string&>() == text;
}

} // namespace

VisibilityEvaluator::VisibilityEvaluator(std::vector<Currency> currencies, QString currencyCode)
    : _currencies(std::move(currencies))
    , _currencyCode(std::move(currencyCode))
{
    // US dollars keep the rate of 1 even when the currency list has its own entry for them.
    if (_currencyCode == u"USD") return;
    auto it = std::find_if(_currencies.begin(), _currencies.end(),
                           [&](const Currency& c) { return c.code == _currencyCode; });
    // An unknown currency counts as US dollars.
    if (it != _currencies.end()) _usdRate = it->rate;
}

bool VisibilityEvaluator::isQuestionVisible(const FormQuestion& question, const Answers& answers) const
{
    return isQuestionVisible(question, AnswerLookup(answers, AnswerLookup::Mode::Scan));
}

bool VisibilityEvaluator::isQuestionMandatory(const FormQuestion& question, const Answers& answers) const
{
    return isQuestionMandatory(question, AnswerLookup(answers, AnswerLookup::Mode::Scan));
}

bool VisibilityEvaluator::isQuestionVisible(const FormQuestion& question, const AnswerLookup& answers) const
{
    // A rule without conditions has to be caught here, because _anyHolds gives false for an empty
    // list and would hide the question.
    if (!question.visible || question.visible->conditions.empty()) return true;
    return _anyHolds(question.visible->conditions, answers);
}

bool VisibilityEvaluator::isQuestionMandatory(const FormQuestion& question, const AnswerLookup& answers) const
{
    // An explicit no settles the matter before any condition is looked at.
    if (question.mandatory && question.mandatory->no) return false;
    return isQuestionVisible(question, answers) && isVisibleQuestionMandatory(question, answers);
}

bool VisibilityEvaluator::isVisibleQuestionMandatory(const FormQuestion& question, const AnswerLookup& answers) const
{
    const auto& rule = question.mandatory;
    // Mandatory is the default: a missing rule and a rule without conditions both require an
    // answer.
    if (!rule) return true;
    if (rule->no) return false;
    if (!rule->conditions || rule->conditions->empty()) return true;
    return _anyHolds(*rule->conditions, answers);
}

bool VisibilityEvaluator::_anyHolds(const std::vector<VisibilityCondition>& conditions,
                                    const AnswerLookup& answers) const
{
    return std::any_of(conditions.begin(), conditions.end(),
                       [&](const VisibilityCondition& c) { return _evaluateCondition(c, answers); });
}

bool VisibilityEvaluator::_evaluateCondition(const VisibilityCondition& condition, const AnswerLookup& answers) const
{
    const Json& answer = answers(condition.question);
    // An unanswered question satisfies no condition. Without this, lt 100 would hold for it, as
    // _parseNumber reads null as 0.
    if (answer.is_null()) return false;

    const QStringView calc = condition.calc ? QStringView(*condition.calc) : QStringView();
    if (!condition.calc || calc == u"equals") {
        if (!condition.values) return false;
        return std::any_of(condition.values->begin(), condition.values->end(),
                           [&](const Json& expected) { return _valuesMatch(answer, expected); });
    }
    // Comparisons with NaN are false, so an unparseable threshold never holds.
    if (calc == u"gt") return _parseNumber(answer) >= _parseNumber(condition.value);
    // The threshold itself belongs to gt and not to lt: with a value of 100, an answer of 100
    // satisfies gt and fails lt. The dollar variants split the same way.
    if (calc == u"lt") return _parseNumber(answer) < _parseNumber(condition.value);
    if (calc == u"gtusd") return _convertToUSD(_parseNumber(answer)) >= _parseNumber(condition.value);
    if (calc == u"ltusd") return _convertToUSD(_parseNumber(answer)) < _parseNumber(condition.value);
    return false;
}

// Compares text forms first, then gives boolean answers a second chance: true matches "yes",
// "true" and true, false matches "no", "false" and false. The leniency goes one way only; an
// answer that is not a boolean has to match by text form.
bool VisibilityEvaluator::_valuesMatch(const Json& answer, const Json& expected)
{
    if (json::sameTextForm(answer, expected)) return true;
    if (!answer.is_boolean()) return false;
    // A yes/no answer stored as a boolean still satisfies a rule written with texts.
    const bool yes = answer.get<bool>();
    if (isText(expected, "yes") || isText(expected, "true") || (expected.is_boolean() && expected.get<bool>()))
        return yes;
    if (isText(expected, "no") || isText(expected, "false") || (expected.is_boolean() && !expected.get<bool>()))
        return !yes;
    return false;
}

// Null and text that is no number both read as 0, so callers cannot tell them from a real zero.
double VisibilityEvaluator::_parseNumber(const Json& value)
{
    if (value.is_null()) return 0;
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        // Amounts are mostly plain digits with thousands commas; read those without a QString.
        if (auto d = plainDecimal(value.get_ref<const std::string&>())) return *d;
    }
    // Takes what plainDecimal declined, such as "1e3", which reads as 1000.
    QString text = json::textForm(value);
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double d = text.toDouble(&ok); // allows white space around the number
    return ok ? d : 0;
}

double VisibilityEvaluator::_convertToUSD(double amount) const
{
    // The rate is dollars per unit of the quote's currency: at 1.25 an amount of 100 becomes 125,
    // which meets a gtusd threshold of 120.
    return amount * _usdRate;
}

std::vector<DisplayQuestion> buildSectionQuestions(const FormSection& section, const Answers& answers,
                                                   const VisibilityEvaluator& evaluator)
{
    const AnswerLookup lookup(answers);
    std::vector<DisplayQuestion> out;
    out.reserve(section.questions.size());
    int counter = 1;
    for (const FormQuestion& question : section.questions) {
        if (!evaluator.isQuestionVisible(question, lookup)) continue;
        const bool mandatory = evaluator.isVisibleQuestionMandatory(question, lookup);
        // An unnumbered question leaves the counter alone, so the numbered questions around it
        // stay consecutive.
        if (question.def.noQuestion) {
            out.push_back({&question, std::nullopt, mandatory});
            continue;
        }
        const QString number = QString::number(counter);
        out.push_back({&question, number, mandatory});
        char16_t letter = u'a';
        for (const FormQuestion& child : question.children) {
            // A hidden child uses up no letter: if the first child is hidden, the second becomes
            // "1a". Children of a hidden parent are not reached at all.
            if (!evaluator.isQuestionVisible(child, lookup)) continue;
            out.push_back({&child, number + QChar(letter), evaluator.isVisibleQuestionMandatory(child, lookup)});
            ++letter;
        }
        ++counter;
    }
    return out;
}

} // namespace tarnwell::forms
