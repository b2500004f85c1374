/*
 * Keeps undo and redo as two stacks of whole answer maps: each step back or forward moves the
 * caller's current map onto the opposite stack, and the caller must then show the returned one.
 */
#include "answer_history.h"

namespace tarnwell::features {

AnswerHistory::AnswerHistory(std::size_t depth)
    : _depth(depth)
{}

void AnswerHistory::reset(const forms::Answers& base)
{
    _undo.clear();
    _redo.clear();
    _clean = base;
}

void AnswerHistory::record(const forms::Answers& before, const QString& mergeKey)
{
    _redo.clear();
    // Typing three letters under one key stores only the map before the first, so one undo removes
    // all three.
    if (!mergeKey.isEmpty() && !_undo.empty() && _undo.back().mergeKey == mergeKey) return;
    push(before, mergeKey);
}

void AnswerHistory::push(forms::Answers before, const QString& mergeKey)
{
    _undo.push_back({std::move(before), mergeKey});
    if (_undo.size() > _depth) _undo.erase(_undo.begin());
}

std::optional<forms::Answers> AnswerHistory::undo(const forms::Answers& current)
{
    if (_undo.empty()) return std::nullopt;
    _redo.push_back(current);
    forms::Answers previous = std::move(_undo.back().before);
    _undo.pop_back();
    // Typing after an undo starts a step of its own rather than joining one already taken back to.
    if (!_undo.empty()) _undo.back().mergeKey.clear();
    return previous;
}

std::optional<forms::Answers> AnswerHistory::redo(const forms::Answers& current)
{
    if (_redo.empty()) return std::nullopt;
    // Uses push, not record, which would clear the remaining redo steps.
    push(current, {});
    forms::Answers next = std::move(_redo.back());
    _redo.pop_back();
    return next;
}

} // namespace tarnwell::features
