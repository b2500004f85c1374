#pragma once
// The answers' undo and redo. Its bottom is the map the form started from (nothing for a new
// quote, the stored answers for an edit or a duplicate), which is also the clean state until a
// save or submit moves it: undoing everything never goes below what the quote holds.

#include "features/forms/data/answers.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace tarnwell::features {

class AnswerHistory {
public:
    explicit AnswerHistory(std::size_t depth = 200);

    // Starts over from base: nothing to undo or redo, and base counts as saved.
    void reset(const forms::Answers& base);
    // Notes the answers as they were just before a change. Successive changes with the same
    // non-empty mergeKey (a text field's keystrokes) stay one step.
    void record(const forms::Answers& before, const QString& mergeKey = {});
    // The answers one step back (or forward); nothing when there is no step.
    std::optional<forms::Answers> undo(const forms::Answers& current);
    std::optional<forms::Answers> redo(const forms::Answers& current);
    bool canUndo() const { return !_undo.empty(); }
    bool canRedo() const { return !_redo.empty(); }

    // What the service (or the start of the edit) holds.
    const forms::Answers& clean() const { return _clean; }
    void markClean(forms::Answers answers) { _clean = std::move(answers); }
    bool isDirty(const forms::Answers& current) const { return current != _clean; }

private:
    struct Step {
        forms::Answers before;
        QString mergeKey;
    };
    void push(forms::Answers before, const QString& mergeKey);

    std::size_t _depth;
    std::vector<Step> _undo;
    std::vector<forms::Answers> _redo;
    forms::Answers _clean = forms::Answers::object();
};

} // namespace tarnwell::features
