#pragma once
// Cutting recognised speech into the chunks sent to the extractor, and telling the few spoken
// commands apart from answers.

#include <QString>

namespace tarnwell::forms {

// The recogniser reports the whole text of a listening period every time: the chunk is what
// follows the words already dispatched. A revised earlier word starts the chunk there.
QString newSpeechWords(const QString& lastDispatched, const QString& text);

enum class VoiceCommand { None, Stop, ScrollDown, ScrollUp };

// Only a chunk that is the command and nothing else counts: "please stop" is an answer.
VoiceCommand voiceCommandOf(const QString& chunk);

} // namespace tarnwell::forms
