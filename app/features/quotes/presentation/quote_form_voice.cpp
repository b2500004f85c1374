// The quote form filled by voice: recognised speech cut into chunks at pauses, each chunk sent
// with the fields on screen to the extractor, and the answer written into the form.

#include "quote_form_screen_state.h"

#include "core/di/container.h"
#include "core/json/json_text.h"
#include "core/llm/llm_service.h"
#include "core/log/log.h"
#include "core/platform/speech_recognizer.h"
#include "features/forms/data/form_providers.h"
#include "features/forms/data/models/form_definition.h"
#include "features/forms/logic/speech_chunks.h"
#include "features/forms/logic/visibility_evaluator.h"
#include "features/forms/presentation/dynamic_form_widget.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

namespace tarnwell::features {

namespace {

using forms::Json;
using log::Tag;

constexpr int kFlashMs = 900;
constexpr auto kRestartDelay = std::chrono::milliseconds(150);
constexpr double kVoiceScrollStep = 0.5;
constexpr qsizetype kVoiceOutcomesShown = 3;
// A chunk of speech sets a handful of fields; an answer with far more is not the broker's words,
// and applying it all would hold the screen.
constexpr std::size_t kMaxActionsPerAnswer = 200;

QString localNow()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

// What a changed field now holds, as the broker would read it in the transcript strip.
QString shownValue(const llm::LlmFieldSpec& field, const forms::Answers& answers)
{
    const Json& value = forms::answerValue(answers, field.id);
    if (field.type == QLatin1String("industry")) {
        const Json& name = forms::answerValue(answers, field.id + "_name");
        if (name.is_string()) return QString::fromStdString(name.get<std::string>());
    }
    if (value.is_object()) {
        QStringList parts;
        for (const auto& [key, part] : value.items())
            if (!part.is_null() && json::textForm(part) != QString()) parts.append(json::textForm(part));
        return parts.join(QStringLiteral(", "));
    }
    const QString text = json::textForm(value);
    if (field.optionLabels)
        for (const auto& [key, label] : *field.optionLabels)
            if (key == text && !label.isEmpty()) return label;
    return text;
}

} // namespace

platform::SpeechRecognizer* QuoteFormScreenState::speech() const
{
    auto* c = container();
    return c ? platform::speechRecognizerProvider(*c) : nullptr;
}

void QuoteFormScreenState::toggleListening()
{
    if (_isSubmitting) return;
    if (_isListening)
        _stopListening();
    else
        _startListening();
}

void QuoteFormScreenState::setListening(bool listening)
{
    if (listening == _isListening) return;
    _isListening = listening;
    if (!listening && !_transcript.isEmpty()) {
        _transcript.clear();
        Q_EMIT voiceChanged();
    }
    Q_EMIT listeningChanged();
}

QCoro::Task<> QuoteFormScreenState::_initSpeech()
{
    auto* recognizer = speech();
    if (!recognizer) co_return;
    QPointer<QuoteFormScreenState> self(this);
    // The callbacks are built before the co_await: GCC 12 destroys temporaries in an awaited
    // call's arguments twice.
    platform::SpeechRecognizer::ErrorCallback onError = [self](const platform::SpeechRecognitionError& error) {
        log::line(Tag::Speech,
                  QStringLiteral("Error: %1 (permanent: %2)")
                      .arg(error.errorMsg, error.permanent ? QStringLiteral("true") : QStringLiteral("false")));
        if (self) self->setListening(false);
    };
    platform::SpeechRecognizer::StatusCallback onStatus = [](const QString& status) {
        log::line(Tag::Speech, QStringLiteral("Status: ") + status);
    };
    try {
        const bool available = co_await recognizer->initialize(std::move(onError), std::move(onStatus));
        if (!self) co_return;
        _speechAvailable = available;
        Q_EMIT listeningChanged();
    } catch (const std::exception& e) {
        log::line(Tag::Speech, QStringLiteral("Init exception: ") + QString::fromUtf8(e.what()));
        if (!self) co_return;
        _speechAvailable = false;
        setListening(false);
        Q_EMIT listeningChanged();
    }
}

QCoro::Task<> QuoteFormScreenState::_startListening()
{
    QPointer<QuoteFormScreenState> self(this);
    if (!_speechAvailable) {
        co_await _initSpeech();
        if (!self) co_return;
    }
    if (!_speechAvailable) {
        Q_EMIT message(tr("Speech recognition not available"), 4000, false);
        co_return;
    }
    _speechPauseTimer->stop();
    _lastRecognizedText.clear();
    _lastDispatchedText.clear();
    auto* recognizer = speech();
    if (!recognizer) co_return;
    platform::SpeechRecognizer::ResultCallback onResult = [self](const platform::SpeechRecognitionResult& result) {
        if (self) self->_onSpeechResult(result);
    };
    try {
        co_await recognizer->listen(std::move(onResult));
        if (!self) co_return;
        setListening(true);
    } catch (const std::exception& e) {
        log::line(Tag::Speech, QStringLiteral("Listen exception: ") + QString::fromUtf8(e.what()));
        if (self) setListening(false);
    }
}

QCoro::Task<> QuoteFormScreenState::_stopListening()
{
    _speechPauseTimer->stop();
    _restartListeningAfterChunk = false;
    QPointer<QuoteFormScreenState> self(this);
    if (auto* recognizer = speech()) {
        try {
            co_await recognizer->stop();
        } catch (const std::exception& e) {
            log::line(Tag::Speech, QStringLiteral("Stop exception: ") + QString::fromUtf8(e.what()));
        }
    }
    if (self) setListening(false);
}

void QuoteFormScreenState::_onSpeechResult(const platform::SpeechRecognitionResult& result)
{
    const QString words = result.recognizedWords.trimmed();
    if (words.isEmpty()) return;
    _lastRecognizedText = words;
    const QString pending = forms::newSpeechWords(_lastDispatchedText, words);
    if (pending != _transcript) {
        _transcript = pending;
        Q_EMIT voiceChanged();
    }
    _speechPauseTimer->stop();
    if (result.finalResult) {
        _restartListeningAfterChunk = true;
        _dispatchSpeechChunk(words);
    } else {
        _speechPauseTimer->start();
    }
}

void QuoteFormScreenState::_dispatchSpeechChunk(const QString& text)
{
    const QString whole = text.trimmed();
    if (whole.isEmpty()) return;
    const QString chunk = forms::newSpeechWords(_lastDispatchedText, whole);
    _lastDispatchedText = whole;
    if (!_transcript.isEmpty()) {
        _transcript.clear();
        Q_EMIT voiceChanged();
    }
    if (!chunk.isEmpty()) _onSpeechChunkReady(chunk);
}

void QuoteFormScreenState::_onSpeechChunkReady(const QString& chunk)
{
    log::line(Tag::Speech, QStringLiteral("Chunk ready: ") + chunk);
    _sendSpeechChunkToLlm(chunk);
}

QCoro::Task<> QuoteFormScreenState::_sendSpeechChunkToLlm(QString chunk)
{
    QElapsedTimer roundTrip;
    roundTrip.start();
    log::line(Tag::Speech,
              QStringLiteral("Chunk received at %1, text length: %2 chars").arg(localNow()).arg(chunk.size()));
    if (_handleVoiceControlCommand(chunk)) co_return;
    if (!editable() && _model->definition()) {
        // The stored answers are not in yet: what was said would be overwritten by them.
        log::line(Tag::Llm, QStringLiteral("Stored answers not loaded yet; skipping"));
        addVoiceOutcome(tr("\u201c%1\u201d: not applied, please repeat").arg(chunk));
        co_return;
    }
    if (_llmWaiting) {
        // One call at a time: the words are not sent later, so the broker is shown they were not used.
        addVoiceOutcome(tr("\u201c%1\u201d: not applied, please repeat").arg(chunk));
        co_return;
    }
    QPointer<QuoteFormScreenState> self(this);
    _setLlmWaiting(true);
    QElapsedTimer call;
    call.start();
    log::line(Tag::Llm, QStringLiteral("Speech chunk dispatch started at ") + localNow());
    try {
        auto* c = container();
        if (!c) throw std::runtime_error("Signed out");
        llm::LlmService* service = llm::llmServiceProvider(*c);
        const auto& definitionEntry = forms::formDefinitionProvider(*c, _product);
        // Held for the call: the field list points into it.
        const std::shared_ptr<const forms::FormDefinition> definition =
            definitionEntry.hasValue() ? definitionEntry.value() : nullptr;
        if (!definition || !definition->section) {
            log::line(Tag::Llm, QStringLiteral("Form definition not loaded yet; skipping"));
        } else {
            const auto& currencyEntry = forms::currenciesProvider(*c);
            const auto& countryEntry = forms::countriesProvider(*c);
            const std::vector<forms::Currency> currencies =
                currencyEntry.hasValue() ? currencyEntry.value() : std::vector<forms::Currency>{};
            const std::vector<forms::Country> countries =
                countryEntry.hasValue() ? countryEntry.value() : std::vector<forms::Country>{};
            const forms::VisibilityEvaluator evaluator(currencies, _currentCurrency.value_or(QStringLiteral("USD")));
            forms::VoiceFieldList fields =
                forms::voiceFieldList(*definition->section, _answers, evaluator, countries, _industrySearches);
            const std::vector<llm::LlmAction> actions =
                co_await service->sendToLLM(chunk, std::move(fields.sent), std::move(fields.industryOptions));
            if (!self) co_return;
            const qint64 callMs = call.elapsed();
            const qint64 totalMs = roundTrip.elapsed();
            if (actions.empty()) {
                log::line(Tag::Llm, QStringLiteral("No valid actions (LLM call took %1ms, total round-trip: %2ms)")
                                        .arg(callMs)
                                        .arg(totalMs));
                addVoiceOutcome(tr("\u201c%1\u201d: no change").arg(chunk));
            } else {
                Json logged = Json::array();
                for (const auto& action : actions)
                    logged.push_back(action.toJson());
                log::line(Tag::Llm, QStringLiteral("Valid actions: ") + log::redactedText(logged));
                log::line(Tag::Llm,
                          QStringLiteral("Speech chunk processing complete - LLM call: %1ms, total round-trip: %2ms")
                              .arg(callMs)
                              .arg(totalMs));
                const QStringList before = _voiceOutcomes;
                if (actions.size() > kMaxActionsPerAnswer) {
                    log::line(Tag::Llm, QStringLiteral("Applying the first %1 of %2 actions")
                                            .arg(kMaxActionsPerAnswer)
                                            .arg(actions.size()));
                    addVoiceOutcome(tr("\u201c%1\u201d: %2 more changes than a chunk can make were ignored")
                                        .arg(chunk)
                                        .arg(actions.size() - kMaxActionsPerAnswer));
                }
                _applyLlmActions(actions.size() > kMaxActionsPerAnswer ? std::vector<llm::LlmAction>(
                                     actions.begin(), actions.begin() + kMaxActionsPerAnswer)
                                                                       : actions,
                                 fields.all, countries);
                if (_voiceOutcomes == before) addVoiceOutcome(tr("\u201c%1\u201d: no change").arg(chunk));
            }
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        log::line(Tag::Llm, QStringLiteral("Failed after %1ms (total round-trip: %2ms): %3")
                                .arg(call.elapsed())
                                .arg(roundTrip.elapsed())
                                .arg(QString::fromUtf8(e.what())));
        addVoiceOutcome(tr("\u201c%1\u201d: not applied, please repeat").arg(chunk));
    }
    if (!self) co_return;
    _setLlmWaiting(false);
    if (_restartListeningAfterChunk) {
        log::line(Tag::Speech, QStringLiteral("Auto-restarting listening after LLM processing"));
        co_await QCoro::sleepFor(kRestartDelay);
        // Stop, by tap or by voice, clears the flag: during the delay it still counts.
        if (!self || !_restartListeningAfterChunk) co_return;
        _restartListeningAfterChunk = false;
        co_await _startListening();
    }
}

bool QuoteFormScreenState::_handleVoiceControlCommand(const QString& chunk)
{
    switch (forms::voiceCommandOf(chunk)) {
    case forms::VoiceCommand::None:
        return false;
    case forms::VoiceCommand::Stop:
        if (_isListening) {
            log::line(Tag::Speech, QStringLiteral("Voice command: stop listening"));
            _restartListeningAfterChunk = false;
            _stopListening();
        }
        return true;
    case forms::VoiceCommand::ScrollDown:
        log::line(Tag::Speech, QStringLiteral("Voice command: scroll down"));
        _scrollFormByViewportFraction(kVoiceScrollStep);
        return true;
    case forms::VoiceCommand::ScrollUp:
        log::line(Tag::Speech, QStringLiteral("Voice command: scroll up"));
        _scrollFormByViewportFraction(-kVoiceScrollStep);
        return true;
    }
    return false;
}

void QuoteFormScreenState::_scrollFormByViewportFraction(double fraction)
{
    // The form's list owns its scrolling: it clamps and animates.
    Q_EMIT scrollRequested(fraction);
}

void QuoteFormScreenState::_applyLlmActions(const std::vector<llm::LlmAction>& actions,
                                            const std::vector<llm::LlmFieldSpec>& fields,
                                            const std::vector<forms::Country>& countries)
{
    if (!editable()) return;
    const forms::Answers before = _answers;
    const std::vector<std::string> changed =
        forms::applyLlmActions(_answers, actions, fields, countries, _industrySearches);
    resetSanctionsOnNewCompany(before, false);
    const bool anyChange = _answers != before;
    // All of one chunk's changes are one undo step and one update of the form.
    if (anyChange) _history.record(before);

    QStringList seen;
    QStringList shown;
    for (const std::string& id : changed) {
        const QString qid = QString::fromStdString(id);
        if (seen.contains(qid)) continue;
        seen.append(qid);
        for (const auto& field : fields)
            if (field.id == id) {
                const QString label =
                    QString(field.label)
                        .replace(QLatin1String("%currencycode%"), _currentCurrency.value_or(QStringLiteral("USD")));
                shown.append(QStringLiteral("%1 \u2192 %2").arg(label, shownValue(field, _answers)));
                break;
            }
    }
    _flashLlmUpdated(seen);
    rebuild();
    if (anyChange) Q_EMIT answersChanged();
    if (!shown.isEmpty()) addVoiceOutcome(shown.join(QStringLiteral("; ")));
    if (!changed.empty()) scheduleDraft();
}

void QuoteFormScreenState::_flashLlmUpdated(const QStringList& ids)
{
    for (const QString& id : ids) {
        if (const auto running = _llmFlashTimers.find(id); running != _llmFlashTimers.end()) {
            running->second->deleteLater();
            _llmFlashTimers.erase(running);
        }
        _llmUpdatedFields.insert(id);
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, id, timer] {
            _llmUpdatedFields.remove(id);
            // The fields of one chunk stop flashing together: one update for all of them.
            if (!_flashEndQueued) {
                _flashEndQueued = true;
                QTimer::singleShot(0, this, [this] {
                    _flashEndQueued = false;
                    rebuild();
                });
            }
            if (const auto entry = _llmFlashTimers.find(id); entry != _llmFlashTimers.end() && entry->second == timer)
                _llmFlashTimers.erase(entry);
            timer->deleteLater();
        });
        _llmFlashTimers[id] = timer;
        timer->start(kFlashMs);
    }
}

void QuoteFormScreenState::_setLlmWaiting(bool waiting)
{
    if (waiting == _llmWaiting) return;
    _llmWaiting = waiting;
    Q_EMIT llmWaitingChanged();
}

void QuoteFormScreenState::addVoiceOutcome(const QString& text)
{
    _voiceOutcomes.append(text);
    while (_voiceOutcomes.size() > kVoiceOutcomesShown)
        _voiceOutcomes.removeFirst();
    Q_EMIT voiceChanged();
}

QCoro::Task<> QuoteFormScreenState::_updateVocabulary()
{
    const forms::FormDefinition* definition = _model->definition();
    auto* recognizer = speech();
    if (!definition || !definition->section || !recognizer) co_return;
    QStringList texts;
    const auto addQuestion = [&texts](const auto& self, const forms::FormQuestion& question) -> void {
        texts.append(question.def.getTitle());
        if (question.def.options)
            for (const auto& option : *question.def.options)
                texts.append(option.getTitle());
        if (question.def.optionset)
            for (const auto& group : *question.def.optionset)
                for (const auto& option : group.options)
                    texts.append(option.getTitle());
        for (const auto& child : question.children)
            self(self, child);
    };
    for (const auto& question : definition->section->questions)
        addQuestion(addQuestion, question);
    for (const auto& country : _model->countryList())
        texts.append(country.name);
    for (const auto& currency : _model->currencyList())
        texts.append(currency.name);
    texts.removeAll(QString());
    texts.removeDuplicates();
    try {
        const int words = co_await recognizer->setVocabulary(texts);
        log::line(Tag::Speech, QStringLiteral("Recognition biased to the form: %1 words").arg(words));
    } catch (const std::exception& e) {
        log::line(Tag::Speech, QStringLiteral("Recognition not biased to the form: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tarnwell::features
