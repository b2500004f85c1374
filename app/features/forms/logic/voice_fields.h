#pragma once
// The bridge between the questionnaire and the extractor: the fields the broker can see, as the
// extractor is offered them, and the extractor's actions written back into the answers. Pure
// functions over the form's data, so the screen only glues them to its timers and calls.

#include "core/llm/llm_action.h"
#include "core/llm/llm_field.h"
#include "features/forms/data/answers.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell::forms {

struct Country;
struct FormQuestion;
struct FormSection;
class VisibilityEvaluator;

// What an industry field last reported: the matches of its search and whether their list is open.
struct IndustrySearch {
    struct Match {
        qint64 code = 0;
        QString name;
    };
    std::vector<Match> results;
    bool open = false;
};
using IndustrySearches = std::map<std::string, IndustrySearch>;

llm::LlmFieldSpec llmFieldSpecFromQuestion(const FormQuestion& question);

struct VoiceFieldList {
    std::vector<llm::LlmFieldSpec> all;  // every displayed question, for applying the answer
    std::vector<llm::LlmFieldSpec> sent; // what the extractor is offered
    std::optional<QStringList> industryOptions;
};

// The displayed questions of the required section with the country list as the choices of
// country questions that have none; narrowed to the one industry field while its result list is
// open, so the extractor picks among what the broker sees.
VoiceFieldList voiceFieldList(const FormSection& section, const Answers& answers, const VisibilityEvaluator& evaluator,
                              const std::vector<Country>& countries, const IndustrySearches& industry);

// Writes the actions into answers in order; yields the ids changed, in the order they changed
// (an id may repeat). Only the question's own key and an industry's name key are written.
std::vector<std::string> applyLlmActions(Answers& answers, const std::vector<llm::LlmAction>& actions,
                                         const std::vector<llm::LlmFieldSpec>& fields,
                                         const std::vector<Country>& countries, const IndustrySearches& industry);

} // namespace tarnwell::forms
