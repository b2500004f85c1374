#pragma once
// One PocketSphinx decoder kept for the whole run, so its live cepstral normalisation carries over
// from one utterance and one listening period to the next. Not thread-safe: one thread drives it.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

struct ps_decoder_s;
struct cmd_ln_s;
struct ngram_model_s;

namespace tarnwell::plugins {

struct SpeechModel {
    QString acousticModel; // folder
    QString dictionary;
    QString languageModel;

    // Debian's US English model (pocketsphinx-en-us).
    static SpeechModel installed();
};

struct RecognitionResult {
    QString words; // the whole listening period so far
    bool final = false;
};

struct VocabularyStats {
    int words = 0; // distinct words of the form model
    int added = 0; // of them, given a pronunciation because the dictionary lacked them
};

class SpeechDecoder {
public:
    // Null, with the reason in error, when the model is missing or does not load.
    static std::unique_ptr<SpeechDecoder> create(const SpeechModel& model, QString* error);
    ~SpeechDecoder();
    SpeechDecoder(const SpeechDecoder&) = delete;
    SpeechDecoder& operator=(const SpeechDecoder&) = delete;

    // Decodes with a model of these texts (and the phrases every form takes) interpolated with the
    // stock one; no texts go back to the stock model alone. Ends an utterance in progress.
    bool setVocabulary(const QStringList& texts, VocabularyStats* stats, QString* error);

    // Share of the form's model against the stock one in the next setVocabulary (0.5 unless set:
    // the form model alone loses the words a broker says around the values).
    void setFormWeight(float weight) { m_formWeight = weight; }

    // A new listening period: the words of earlier utterances are forgotten.
    void beginPeriod();
    // 16-bit mono samples at 16 kHz. A result when the words changed: partial while speech goes
    // on, final when an utterance ended (the listening period goes on).
    std::optional<RecognitionResult> feed(const int16_t* samples, size_t count);
    // The end of the input: the utterance in progress, if any words were heard, as a final result.
    std::optional<RecognitionResult> finish();

private:
    SpeechDecoder(cmd_ln_s* config, ps_decoder_s* decoder, SpeechModel model);
    QString periodText(const QString& utterance) const;

    cmd_ln_s* m_config;
    ps_decoder_s* m_decoder;
    ngram_model_s* m_stock = nullptr; // read once, for every form set
    SpeechModel m_model;
    float m_formWeight = 0.5f;
    bool m_inUtterance = false;
    bool m_inSpeech = false;
    QString m_partial;
    QString m_heard; // finished utterances of the period
};

} // namespace tarnwell::plugins
