#pragma once
// Which questions are shown and which must be answered, for the answers as they are now. Nothing
// is cached between calls: the renderer rebuilds on every change, the validator checks on submit.

#include "features/forms/data/answers.h"
#include "features/forms/data/models/reference_records.h"

#include <QString>

#include <optional>
#include <vector>

namespace tarnwell::forms {

struct FormQuestion;
struct FormSection;
struct VisibilityCondition;

class VisibilityEvaluator {
public:
    // currencyCode is the quote's currency; callers pass "USD" when the quote has none.
    explicit VisibilityEvaluator(std::vector<Currency> currencies = {}, QString currencyCode = QStringLiteral("USD"));

    const std::vector<Currency>& currencies() const { return _currencies; }
    const QString& currencyCode() const { return _currencyCode; }

    bool isQuestionVisible(const FormQuestion& question, const Answers& answers) const;
    bool isQuestionMandatory(const FormQuestion& question, const Answers& answers) const;

    // The same over a lookup built once, for callers that judge a whole form.
    bool isQuestionVisible(const FormQuestion& question, const AnswerLookup& answers) const;
    bool isQuestionMandatory(const FormQuestion& question, const AnswerLookup& answers) const;
    // Mandatory for a question already known to be visible.
    bool isVisibleQuestionMandatory(const FormQuestion& question, const AnswerLookup& answers) const;

private:
    bool _anyHolds(const std::vector<VisibilityCondition>& conditions, const AnswerLookup& answers) const;
    bool _evaluateCondition(const VisibilityCondition& condition, const AnswerLookup& answers) const;
    static bool _valuesMatch(const Json& answer, const Json& expected);
    static double _parseNumber(const Json& value);
    double _convertToUSD(double amount) const;

    std::vector<Currency> _currencies;
    QString _currencyCode;
    double _usdRate = 1.0; // resolved once from the two above
};

struct DisplayQuestion {
    // Points into the section the list was built from, which must outlive the list.
    const FormQuestion* question = nullptr;
    std::optional<QString> number; // "1", "2", "1a"; absent for an unnumbered question
    bool isMandatory = false;
};

// The lines of a section as displayed: visible questions numbered from 1, unnumbered ones
// (noQuestion) without a number and without their children, and the visible children of a
// numbered question lettered after it ("2a", "2b").
std::vector<DisplayQuestion> buildSectionQuestions(const FormSection& section, const Answers& answers,
                                                   const VisibilityEvaluator& evaluator);

} // namespace tarnwell::forms
