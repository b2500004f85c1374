/*
 * Turns what the broker says into changes to the form. Recognizer results come in through
 * onSpeechResult; a pause or a final result hands the words not yet sent to sendSpeechChunkToLlm,
 * which carries out a voice command itself and otherwise has the host extract actions from the
 * words and apply them. The recognizer and LLM calls are coroutines that plain callers start
 * without awaiting, so those that go on to use members first check a QPointer to this after each
 * wait. _restartListeningAfterChunk ties the two halves together: set when a chunk is cut off,
 * read once the chunk has been handled, cleared by a stop.
 */
#include "quote_form_voice.h"

#include "core/log/log.h"
#include "core/platform/speech_recognizer.h"
#include "features/forms/logic/speech_chunks.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

namespace tarnwell::features {

namespace {

using forms::Json;
using log::Tag;

constexpr auto kRestartDelay = std::chrono::milliseconds(150);

// Wall-clock time for log lines only; the durations logged beside it are measured with
// QElapsedTimer.
QString localNow()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

} // namespace

QuoteFormVoice::QuoteFormVoice(Host& host, QObject* parent)
    : QObject(parent)
    , _host(host)
    , _speechPauseTimer(new QTimer(this))
{
    _speechPauseTimer->setSingleShot(true);
    _speechPauseTimer->setInterval(kSpeechPauseMs);
    // Fires when no result has arrived for kSpeechPauseMs, since onSpeechResult restarts the timer
    // at each partial result. The words so far then count as a finished chunk, and listening is to
    // start again after it.
    connect(_speechPauseTimer, &QTimer::timeout, this, [this] {
        _restartListeningAfterChunk = true;
        dispatchSpeechChunk(_lastRecognizedText);
    });
}

// Asks the recognizer to stop without waiting for it and without emitting anything; _isListening
// keeps its value. Use stopListening when the form has to follow the change.
void QuoteFormVoice::release()
{
    if (_isListening)
        if (auto* recognizer = _host.recognizer()) recognizer->stop();
}

void QuoteFormVoice::toggleListening()
{
    if (_isListening)
        stopListening();
    else
        startListening();
}

// The one place that changes _isListening. Ending also drops words heard but not sent, so the form
// does not go on showing a transcript that nothing will complete.
void QuoteFormVoice::setListening(bool listening)
{
    if (listening == _isListening) return;
    _isListening = listening;
    if (!listening && !_transcript.isEmpty()) {
        _transcript.clear();
        Q_EMIT voiceChanged();
    }
    Q_EMIT listeningChanged();
}

QCoro::Task<> QuoteFormVoice::initSpeech()
{
    auto* recognizer = _host.recognizer();
    if (!recognizer) co_return;
    // The recognizer belongs to the host's side and may call back after this object is gone; the
    // callbacks therefore hold a QPointer and not a bare this.
    QPointer<QuoteFormVoice> self(this);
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
        // speechAvailable shares its change signal with isListening, so this is emitted even
        // though the listening state is unchanged.
        Q_EMIT listeningChanged();
    } catch (const std::exception& e) {
        log::line(Tag::Speech, QStringLiteral("Init exception: ") + QString::fromUtf8(e.what()));
        if (!self) co_return;
        _speechAvailable = false;
        setListening(false);
        Q_EMIT listeningChanged();
    }
}

QCoro::Task<> QuoteFormVoice::startListening()
{
    QPointer<QuoteFormVoice> self(this);
    // Initialization is tried again at every start until it has succeeded once. With no
    // recognizer, initSpeech returns early, the flag stays false and the broker gets the message
    // below.
    if (!_speechAvailable) {
        co_await initSpeech();
        if (!self) co_return;
    }
    if (!_speechAvailable) {
        Q_EMIT message(tr("Speech recognition not available"), 4000, false);
        co_return;
    }
    _speechPauseTimer->stop();
    // A new session begins with no words heard or sent. Text kept from the previous one would be
    // compared with the new results, and words said again could be taken as already sent.
    _lastRecognizedText.clear();
    _lastDispatchedText.clear();
    auto* recognizer = _host.recognizer();
    if (!recognizer) co_return;
    platform::SpeechRecognizer::ResultCallback onResult = [self](const platform::SpeechRecognitionResult& result) {
        if (self) self->onSpeechResult(result);
    };
    try {
        co_await recognizer->listen(std::move(onResult));
        if (!self) co_return;
        // Set only after listen has completed without an exception, so the button does not show a
        // session that failed to start.
        setListening(true);
    } catch (const std::exception& e) {
        log::line(Tag::Speech, QStringLiteral("Listen exception: ") + QString::fromUtf8(e.what()));
        if (self) setListening(false);
    }
}

QCoro::Task<> QuoteFormVoice::stopListening()
{
    _speechPauseTimer->stop();
    // Cleared before the co_await: a sendSpeechChunkToLlm waiting out its restart delay must see
    // the stop even if the recognizer takes a while to finish.
    _restartListeningAfterChunk = false;
    QPointer<QuoteFormVoice> self(this);
    if (auto* recognizer = _host.recognizer()) {
        try {
            co_await recognizer->stop();
        } catch (const std::exception& e) {
            log::line(Tag::Speech, QStringLiteral("Stop exception: ") + QString::fromUtf8(e.what()));
        }
    }
    // Reached after a failed stop too, which is only logged: the form shows listening as ended
    // either way.
    if (self) setListening(false);
}

void QuoteFormVoice::onSpeechResult(const platform::SpeechRecognitionResult& result)
{
    const QString words = result.recognizedWords.trimmed();
    if (words.isEmpty()) return;
    _lastRecognizedText = words;
    const QString pending = forms::newSpeechWords(_lastDispatchedText, words);
    if (pending != _transcript) {
        _transcript = pending;
        Q_EMIT voiceChanged();
    }
    // Each result puts the pause off again. A final result is sent right away, and the stopped
    // timer keeps the same words from being dispatched a second time.
    _speechPauseTimer->stop();
    if (result.finalResult) {
        _restartListeningAfterChunk = true;
        dispatchSpeechChunk(words);
    } else {
        _speechPauseTimer->start();
    }
}

void QuoteFormVoice::dispatchSpeechChunk(const QString& text)
{
    const QString whole = text.trimmed();
    if (whole.isEmpty()) return;
    const QString chunk = forms::newSpeechWords(_lastDispatchedText, whole);
    // The whole text is remembered, not just the new part, because the next result is compared
    // with it as a whole. This happens even when nothing new was found and no chunk goes out.
    _lastDispatchedText = whole;
    if (!_transcript.isEmpty()) {
        _transcript.clear();
        Q_EMIT voiceChanged();
    }
    if (!chunk.isEmpty()) onSpeechChunkReady(chunk);
}

void QuoteFormVoice::onSpeechChunkReady(const QString& chunk)
{
    log::line(Tag::Speech, QStringLiteral("Chunk ready: ") + chunk);
    sendSpeechChunkToLlm(chunk);
}

// Takes the chunk by value: the caller does not await the task, so a reference could dangle after
// the first suspension, while the copy lives in the coroutine frame.
QCoro::Task<> QuoteFormVoice::sendSpeechChunkToLlm(QString chunk)
{
    QElapsedTimer roundTrip;
    roundTrip.start();
    log::line(Tag::Speech,
              QStringLiteral("Chunk received at %1, text length: %2 chars").arg(localNow()).arg(chunk.size()));
    // Commands come before the checks below, so stop and scroll work while answers are still
    // loading or another LLM call is running.
    if (handleVoiceControlCommand(chunk)) co_return;
    if (_host.answersPending()) {
        // The stored answers are not in yet: what was said would be overwritten by them.
        log::line(Tag::Llm, QStringLiteral("Stored answers not loaded yet; skipping"));
        addOutcome(tr("\u201c%1\u201d: not applied, please repeat").arg(chunk));
        co_return;
    }
    if (_llmWaiting) {
        // One call at a time: the words are not sent later, so the broker is shown they were not used.
        addOutcome(tr("\u201c%1\u201d: not applied, please repeat").arg(chunk));
        co_return;
    }
    QPointer<QuoteFormVoice> self(this);
    // There is no suspension between the check of _llmWaiting and this line, so two chunks cannot
    // both get past it.
    setLlmWaiting(true);
    QElapsedTimer call;
    call.start();
    log::line(Tag::Llm, QStringLiteral("Speech chunk dispatch started at ") + localNow());
    try {
        std::optional<Offer> offer = _host.offer();
        if (!offer) {
            log::line(Tag::Llm, QStringLiteral("Form definition not loaded yet; skipping"));
        } else {
            // Only sent and industryOptions are moved out of the offer; all and countries stay in
            // it for applyActions after the wait. The actions are thus applied against the fields
            // as they were when the chunk was sent, not as they are when the answer arrives.
            const std::vector<llm::LlmAction> actions =
                co_await _host.extract(chunk, std::move(offer->sent), std::move(offer->industryOptions));
            if (!self) co_return;
            const qint64 callMs = call.elapsed();
            const qint64 totalMs = roundTrip.elapsed();
            if (actions.empty()) {
                log::line(Tag::Llm, QStringLiteral("No valid actions (LLM call took %1ms, total round-trip: %2ms)")
                                        .arg(callMs)
                                        .arg(totalMs));
                addOutcome(tr("\u201c%1\u201d: no change").arg(chunk));
            } else {
                Json logged = Json::array();
                for (const auto& action : actions)
                    logged.push_back(action.toJson());
                log::line(Tag::Llm, QStringLiteral("Valid actions: ") + log::redactedText(logged));
                log::line(Tag::Llm,
                          QStringLiteral("Speech chunk processing complete - LLM call: %1ms, total round-trip: %2ms")
                              .arg(callMs)
                              .arg(totalMs));
                // Compared after applyActions to tell whether anything was reported for this
                // chunk. If not, a "no change" line is added, so the broker sees that the words
                // were handled. The notice about ignored actions counts as a report as well.
                const QStringList before = _voiceOutcomes;
                if (actions.size() > kMaxActionsPerAnswer) {
                    log::line(Tag::Llm, QStringLiteral("Applying the first %1 of %2 actions")
                                            .arg(kMaxActionsPerAnswer)
                                            .arg(actions.size()));
                    // Names the surplus, not the total: three actions over the limit give "3 more
                    // changes", and the first kMaxActionsPerAnswer are still applied.
                    addOutcome(tr("\u201c%1\u201d: %2 more changes than a chunk can make were ignored")
                                   .arg(chunk)
                                   .arg(actions.size() - kMaxActionsPerAnswer));
                }
                _host.applyActions(actions.size() > kMaxActionsPerAnswer ? std::vector<llm::LlmAction>(
                                       actions.begin(), actions.begin() + kMaxActionsPerAnswer)
                                                                         : actions,
                                   offer->all, offer->countries);
                if (_voiceOutcomes == before) addOutcome(tr("\u201c%1\u201d: no change").arg(chunk));
            }
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        log::line(Tag::Llm, QStringLiteral("Failed after %1ms (total round-trip: %2ms): %3")
                                .arg(call.elapsed())
                                .arg(roundTrip.elapsed())
                                .arg(QString::fromUtf8(e.what())));
        addOutcome(tr("\u201c%1\u201d: not applied, please repeat").arg(chunk));
    }
    // Success, a missing offer and a caught exception all meet here, so a failed call does not
    // leave the form waiting and later chunks refused.
    if (!self) co_return;
    setLlmWaiting(false);
    if (_restartListeningAfterChunk) {
        log::line(Tag::Speech, QStringLiteral("Auto-restarting listening after LLM processing"));
        co_await QCoro::sleepFor(kRestartDelay);
        // Stop, by tap or by voice, clears the flag: during the delay it still counts.
        if (!self || !_restartListeningAfterChunk) co_return;
        // Cleared before starting, so one chunk leads to one restart. If the chunk took 900 ms to
        // handle, listening is asked for again about 1050 ms after it came in.
        _restartListeningAfterChunk = false;
        co_await startListening();
    }
}

// Returns true when the chunk was a command and must not go to the LLM. A stop said while not
// listening is still used up here, though it does nothing.
bool QuoteFormVoice::handleVoiceControlCommand(const QString& chunk)
{
    switch (forms::voiceCommandOf(chunk)) {
    case forms::VoiceCommand::None:
        return false;
    case forms::VoiceCommand::Stop:
        if (_isListening) {
            log::line(Tag::Speech, QStringLiteral("Voice command: stop listening"));
            _restartListeningAfterChunk = false;
            stopListening();
        }
        return true;
    case forms::VoiceCommand::ScrollDown:
        log::line(Tag::Speech, QStringLiteral("Voice command: scroll down"));
        scrollFormByViewportFraction(kScrollStep);
        return true;
    case forms::VoiceCommand::ScrollUp:
        log::line(Tag::Speech, QStringLiteral("Voice command: scroll up"));
        scrollFormByViewportFraction(-kScrollStep);
        return true;
    }
    return false;
}

void QuoteFormVoice::scrollFormByViewportFraction(double fraction)
{
    // The form's list owns its scrolling: it clamps and animates.
    Q_EMIT scrollRequested(fraction);
}

// Marks the fields as just updated for kFlashMs, with one timer for each id. A field updated again
// while flashing gets a new timer in place of the old one, so its time starts over.
void QuoteFormVoice::flashUpdated(const QStringList& ids)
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
                // A zero timer runs on a later pass of the event loop. Timeouts handled before
                // then find _flashEndQueued set, so three fields ending together give one
                // highlightsEnded.
                QTimer::singleShot(0, this, [this] {
                    _flashEndQueued = false;
                    Q_EMIT highlightsEnded();
                });
            }
            // The entry may already hold the timer of a newer flash of the same field; only this
            // timer's own entry is removed.
            if (const auto entry = _llmFlashTimers.find(id); entry != _llmFlashTimers.end() && entry->second == timer)
                _llmFlashTimers.erase(entry);
            timer->deleteLater();
        });
        _llmFlashTimers[id] = timer;
        timer->start(kFlashMs);
    }
}

void QuoteFormVoice::setLlmWaiting(bool waiting)
{
    if (waiting == _llmWaiting) return;
    _llmWaiting = waiting;
    Q_EMIT llmWaitingChanged();
}

// Keeps the newest kOutcomesShown lines, dropping the oldest first, and signals once after
// trimming.
void QuoteFormVoice::addOutcome(const QString& text)
{
    _voiceOutcomes.append(text);
    while (_voiceOutcomes.size() > kOutcomesShown)
        _voiceOutcomes.removeFirst();
    Q_EMIT voiceChanged();
}

void QuoteFormVoice::setVocabulary(const forms::FormDefinition& definition,
                                   const std::vector<forms::Country>& countries,
                                   const std::vector<forms::Currency>& currencies)
{
    // Set ahead of the section check, so a definition without a section also counts as handled.
    _vocabularySet = true;
    if (!definition.section) return;
    QStringList texts;
    // Collects the titles of a question, its options, its grouped options and, recursively, its
    // children. A lambda cannot name itself, so it is passed to itself as the first argument.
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
    for (const auto& question : definition.section->questions)
        addQuestion(addQuestion, question);
    for (const auto& country : countries)
        texts.append(country.name);
    for (const auto& currency : currencies)
        texts.append(currency.name);
    // Untitled entries would add nothing to recognize, and the same option title can occur under
    // many questions; both go before the list reaches the recognizer.
    texts.removeAll(QString());
    texts.removeDuplicates();
    updateVocabulary(std::move(texts));
}

// Biasing is optional: a missing recognizer or an exception leaves listening usable, and a failure
// is only logged. No member is used after the wait, so no QPointer check is needed.
QCoro::Task<> QuoteFormVoice::updateVocabulary(QStringList texts)
{
    auto* recognizer = _host.recognizer();
    if (!recognizer) co_return;
    try {
        const int words = co_await recognizer->setVocabulary(texts);
        log::line(Tag::Speech, QStringLiteral("Recognition biased to the form: %1 words").arg(words));
    } catch (const std::exception& e) {
        log::line(Tag::Speech, QStringLiteral("Recognition not biased to the form: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tarnwell::features
