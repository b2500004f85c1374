#pragma once
// The quote form filled by voice: recognised speech cut into chunks at pauses, spoken commands,
// one extraction call per chunk with the fields on screen, the listening state, the last few
// outcomes and the brief highlight of fields a chunk changed. The form it fills answers through
// Host and applies the actions itself.

#include "core/llm/llm_action.h"
#include "core/llm/llm_field.h"
#include "features/forms/data/models/form_definition.h"
#include "features/forms/data/models/reference_records.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace tarnwell::platform {
class SpeechRecognizer;
struct SpeechRecognitionResult;
} // namespace tarnwell::platform

namespace tarnwell::features {

class QuoteFormVoice : public QObject {
    Q_OBJECT
public:
    // What one chunk is matched against, taken when the chunk is sent.
    struct Offer {
        std::shared_ptr<const forms::FormDefinition> definition; // held for the call
        std::vector<llm::LlmFieldSpec> all;                      // every displayed question
        std::vector<llm::LlmFieldSpec> sent;                     // what the extractor is offered
        std::optional<QStringList> industryOptions;
        std::vector<forms::Country> countries;
    };

    class Host {
    public:
        virtual platform::SpeechRecognizer* recognizer() const = 0;
        // What is said now would be overwritten: the stored answers the form starts from are not in.
        virtual bool answersPending() const = 0;
        // None while the definition is not loaded; throws without a session.
        virtual std::optional<Offer> offer() const = 0;
        virtual QCoro::Task<std::vector<llm::LlmAction>> extract(QString chunk, std::vector<llm::LlmFieldSpec> sent,
                                                                 std::optional<QStringList> industryOptions) = 0;
        // One chunk's actions, one undo step; the host reports the fields changed through
        // flashUpdated and addOutcome.
        virtual void applyActions(const std::vector<llm::LlmAction>& actions,
                                  const std::vector<llm::LlmFieldSpec>& fields,
                                  const std::vector<forms::Country>& countries) = 0;

    protected:
        ~Host() = default;
    };

    // A chunk of speech sets a handful of fields; an answer with far more is not the broker's words,
    // and applying it all would hold the screen.
    static constexpr std::size_t kMaxActionsPerAnswer = 200;
    static constexpr int kSpeechPauseMs = 900;
    static constexpr int kFlashMs = 900;
    static constexpr double kScrollStep = 0.5;
    static constexpr qsizetype kOutcomesShown = 3;

    explicit QuoteFormVoice(Host& host, QObject* parent = nullptr);

    bool llmWaiting() const { return _llmWaiting; }
    bool isListening() const { return _isListening; }
    bool speechAvailable() const { return _speechAvailable; }
    QString transcript() const { return _transcript; }
    QStringList voiceOutcomes() const { return _voiceOutcomes; }
    // The fields a recent chunk changed, shown highlighted.
    const QSet<QString>& highlightedFields() const { return _llmUpdatedFields; }
    bool vocabularySet() const { return _vocabularySet; }

    QCoro::Task<> initSpeech();
    void toggleListening();
    // The microphone is not left open behind a closed screen.
    void release();
    // Biases recognition to the form's words, once.
    void setVocabulary(const forms::FormDefinition& definition, const std::vector<forms::Country>& countries,
                       const std::vector<forms::Currency>& currencies);

    // Starts (or restarts) the highlight of each id; the caller rebuilds once.
    void flashUpdated(const QStringList& ids);
    void addOutcome(const QString& text);

Q_SIGNALS:
    void llmWaitingChanged();
    void listeningChanged();
    void voiceChanged();
    void scrollRequested(double fraction);
    // Highlights ended: the form is shown again without them.
    void highlightsEnded();
    void message(const QString& text, int milliseconds, bool error);

private:
    QCoro::Task<> startListening();
    QCoro::Task<> stopListening();
    void onSpeechResult(const platform::SpeechRecognitionResult& result);
    void dispatchSpeechChunk(const QString& text);
    void onSpeechChunkReady(const QString& chunk);
    QCoro::Task<> sendSpeechChunkToLlm(QString chunk);
    bool handleVoiceControlCommand(const QString& chunk);
    void scrollFormByViewportFraction(double fraction);
    void setLlmWaiting(bool waiting);
    void setListening(bool listening);
    QCoro::Task<> updateVocabulary(QStringList texts);

    Host& _host;
    bool _speechAvailable = false;
    bool _isListening = false;
    bool _llmWaiting = false;
    QSet<QString> _llmUpdatedFields;
    std::map<QString, QTimer*> _llmFlashTimers;
    bool _flashEndQueued = false;
    QString _lastRecognizedText;
    QString _lastDispatchedText;
    QTimer* _speechPauseTimer;
    bool _restartListeningAfterChunk = false;
    bool _vocabularySet = false;
    QString _transcript;
    QStringList _voiceOutcomes;
};

} // namespace tarnwell::features
