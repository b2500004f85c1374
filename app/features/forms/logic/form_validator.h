#pragma once
// The check before a quote is submitted: every shown, mandatory question has an answer, and a
// first coverage limit is chosen when the product offers limits. Presence only.

#include "features/forms/data/answers.h"
#include "features/forms/logic/visibility_evaluator.h"

#include <string>
#include <vector>

namespace tarnwell::forms {

struct FormDefinition;
struct FormQuestion;
struct FormSection;

struct ValidationError {
    std::string questionId; // or "limit1"

    friend bool operator==(const ValidationError&, const ValidationError&) = default;
};

class FormValidator {
public:
    // Refers to definition, which must outlive the validator.
    FormValidator(const FormDefinition& definition, VisibilityEvaluator evaluator);
    FormValidator(FormDefinition&&, VisibilityEvaluator) = delete;

    // In display order; empty when the form may be submitted.
    std::vector<ValidationError> validate(const Answers& answers) const;

private:
    void _validateSection(const FormSection& section, const AnswerLookup& answers,
                          std::vector<ValidationError>& errors) const;
    // Returns whether the question is shown, which decides whether its children are checked.
    bool _validateQuestion(const FormQuestion& question, const AnswerLookup& answers,
                           std::vector<ValidationError>& errors) const;
    static bool _hasValue(const Json& value, QStringView type) { return hasValue(value, type); }

    const FormDefinition& _definition;
    VisibilityEvaluator _evaluator;
};

} // namespace tarnwell::forms
