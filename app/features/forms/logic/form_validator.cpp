/*
 * Collects the unanswered mandatory questions of a form definition. The definition's own section
 * comes first, then the underwriter forms' sections, and the limit last; all append to one vector,
 * so this walk sets the order of the errors.
 */
#include "features/forms/logic/form_validator.h"

#include "features/forms/data/models/form_definition.h"

namespace tarnwell::forms {

FormValidator::FormValidator(const FormDefinition& definition, VisibilityEvaluator evaluator)
    : _definition(definition)
    , _evaluator(std::move(evaluator))
{}

std::vector<ValidationError> FormValidator::validate(const Answers& answers) const
{
    const AnswerLookup lookup(answers);
    std::vector<ValidationError> errors;
    if (_definition.section) _validateSection(*_definition.section, lookup, errors);
    for (const auto& form : _definition.underwriterForms)
        for (const auto& section : form.sections)
            _validateSection(section, lookup, errors);
    // The limit is no question in a section, so it is tested here, for null alone and without
    // _hasValue.
    if (!_definition.limits.empty() && lookup("limit1").is_null()) errors.push_back({"limit1"});
    return errors;
}

void FormValidator::_validateSection(const FormSection& section, const AnswerLookup& answers,
                                     std::vector<ValidationError>& errors) const
{
    for (const auto& question : section.questions) {
        // The parent is checked before its children, so its error precedes theirs. Children are
        // passed to _validateQuestion directly, which goes no deeper than this one level.
        const bool shown = _validateQuestion(question, answers, errors);
        // Children are listed only under a shown, numbered parent; one that is not on screen
        // cannot be filled or marked, so it must not block the submit.
        if (!shown || question.def.noQuestion) continue;
        for (const auto& child : question.children)
            _validateQuestion(child, answers, errors);
    }
}

bool FormValidator::_validateQuestion(const FormQuestion& question, const AnswerLookup& answers,
                                      std::vector<ValidationError>& errors) const
{
    if (!_evaluator.isQuestionVisible(question, answers)) return false;
    if (_evaluator.isVisibleQuestionMandatory(question, answers) && !_hasValue(answers(question.id), question.def.type))
        errors.push_back({question.id});
    // True means shown, not answered: a parent that has just added an error still gets its
    // children checked.
    return true;
}

} // namespace tarnwell::forms
