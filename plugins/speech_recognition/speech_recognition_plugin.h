#pragma once
// On-device speech recognition (PocketSphinx, US English) behind the speech recognition channel.
// Audio is decoded on a thread of its own as it arrives and never leaves memory.

#include "audio_input.h"
#include "speech_decoder.h"

namespace tarnwell::platform {
class ChannelRegistry;
}

namespace tarnwell::plugins {

// Methods on "tarnwell/speech_recognition":
//   initialize -> bool: the model loaded and an audio input is there (the reason of a false goes
//       out as an error event)
//   listen {deviceId?, partialResults? = true} -> null: starts a listening period, or a new one
//       when already listening; raises "not-initialized", "no-device" or "audio-failed"
//   stop -> null: ends listening; nothing more is reported for it
//   setVocabulary {texts: [text]} -> {words, added}: biases recognition to these texts (question
//       and option titles, country and currency names); an empty list goes back to the stock model
// Stream "tarnwell/speech_recognition/events", maps:
//   {event: "status", status: "listening" | "notListening" | "done"}
//   {event: "result", recognizedWords, finalResult}: the whole listening period's words; final at
//       the end of each utterance, while listening goes on
//   {event: "error", errorMsg, permanent}
// Stream "tarnwell/speech_recognition/devices": the audio inputs as [{id, description, isDefault}],
//   at once and again whenever one is plugged in or out.
// Stream "tarnwell/speech_recognition/level" {deviceId? (empty: the default input)}: {level} from 0
//   to 1 for each stretch of audio the input delivers, as a level meter shows it; one input at a
//   time (a new listener replaces the last). Errors "no-device" or "audio-failed". Only the
//   level leaves the plugin, never the audio.
struct SpeechRecognitionOptions {
    SpeechModel model = SpeechModel::installed();
    AudioInputs inputs = AudioInputs::system();
};

void registerSpeechRecognition(platform::ChannelRegistry& registry,
                               SpeechRecognitionOptions options = SpeechRecognitionOptions());

} // namespace tarnwell::plugins
