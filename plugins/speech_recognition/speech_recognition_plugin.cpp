/*
 * Connects the application's speech channel to audio inputs and a decoder. Audio blocks are queued
 * to a worker thread, which alone uses the Engine, and recognised words are posted back to the
 * main thread, where the sinks are called. A session number travels with the audio, so results
 * from a period that has since ended or been replaced are dropped. initialize must succeed before
 * listen, while setVocabulary may come earlier, its texts then waiting in the Engine. The level
 * meter opens an input of its own and involves neither the decoder nor the session.
 */
#include "speech_recognition_plugin.h"

#include "core/platform/channels.h"

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>

namespace tarnwell::plugins {

namespace {

using platform::PlatformException;

const QString kListening = QStringLiteral("listening");
const QString kNotListening = QStringLiteral("notListening");
const QString kDone = QStringLiteral("done");

// What the decoding thread alone touches.
struct Engine {
    // Null until the job queued by initialize has created it.
    std::unique_ptr<SpeechDecoder> decoder;
    QStringList vocabulary;
    // False only while texts wait for a decoder that does not exist yet. It starts true because no
    // texts are waiting.
    bool vocabularyApplied = true;
};

// Its members belong to the main thread; jobs for the worker take copies, or the shared Engine,
// and hand their outcome back through m_context or a future. The worker runs its queue in order,
// so a vocabulary change or a new period falls between two audio blocks, never inside one.
class SpeechRecognition {
public:
    explicit SpeechRecognition(SpeechRecognitionOptions options)
        : m_options(std::move(options))
        , m_engine(std::make_shared<Engine>())
    {
        // Created without a parent, because Qt does not move an object that has one to another
        // thread. Calls queued to it run on m_thread.
        m_worker = new QObject;
        m_worker->moveToThread(&m_thread);
        m_thread.setObjectName(QStringLiteral("speech-decoder"));
        m_thread.start();
    }

    ~SpeechRecognition()
    {
        // Both inputs close first, so no new audio is queued. The wait matters because queued jobs
        // hold a plain this: a running one must return before the members go, and the worker may
        // be deleted from here once its thread has ended.
        stopMeter();
        closeInput();
        m_thread.quit();
        m_thread.wait();
        delete m_worker;
        // The decoder goes with the engine, after its thread has ended.
    }

    // The arguments are taken by value so that the coroutine's frame owns them across a co_await.
    QCoro::Task<QVariant> handle(QString method, QVariant arguments)
    {
        const QVariantMap args = arguments.toMap();
        if (method == QLatin1String("initialize")) co_return co_await initialize();
        if (method == QLatin1String("listen")) {
            // A missing deviceId becomes an empty string and a missing partialResults counts as
            // true.
            listen(args.value(QStringLiteral("deviceId")).toString(),
                   args.value(QStringLiteral("partialResults"), true).toBool());
            co_return QVariant();
        }
        if (method == QLatin1String("stop")) {
            stop();
            co_return QVariant();
        }
        if (method == QLatin1String("setVocabulary")) {
            QStringList texts = args.value(QStringLiteral("texts")).toStringList();
            co_return co_await setVocabulary(std::move(texts));
        }
        throw PlatformException(QStringLiteral("not-implemented"),
                                QStringLiteral("Unknown speech recognition method ") + method);
    }

    // Keys come from one counter shared with the device sinks and merely keep entries apart; sinks
    // are not removed singly, since cancelling the stream clears them all.
    void addSink(platform::EventSink sink) { m_sinks.insert(m_nextSink++, std::move(sink)); }
    void clearSinks() { m_sinks.clear(); }

    void addDeviceSink(const platform::EventSink& sink)
    {
        m_deviceSinks.insert(m_nextSink++, sink);
        // One watch serves all device sinks: the first sink starts it and clearDeviceSinks ends
        // it, after which a later sink starts another.
        if (!m_deviceWatch && m_options.inputs.watch) m_deviceWatch = m_options.inputs.watch([this] { sendDevices(); });
        // The new sink gets the current list at once instead of waiting for a device to change.
        sink(inputDevices());
    }
    void clearDeviceSinks()
    {
        m_deviceSinks.clear();
        m_deviceWatch.reset();
    }

    // Runs one meter at a time, replacing any earlier one. Problems go to the error sink rather
    // than being thrown, as listen does.
    void startMeter(const QString& deviceId, const platform::EventSink& events, const platform::ErrorSink& errors)
    {
        stopMeter();
        std::unique_ptr<AudioInput> input = m_options.inputs.open(deviceId);
        if (!input) {
            errors(PlatformException(QStringLiteral("no-device"),
                                     deviceId.isEmpty() ? QStringLiteral("No audio input")
                                                        : QStringLiteral("No audio input %1").arg(deviceId)));
            return;
        }
        QObject::connect(input.get(), &AudioInput::samples, input.get(), [events](const QByteArray& pcm) {
            events(QVariantMap{{QStringLiteral("level"), inputLevel(pcm)}});
        });
        QObject::connect(input.get(), &AudioInput::failed, input.get(), [this, errors](const QString& message) {
            const platform::ErrorSink report = errors; // the connection goes with the meter
            stopMeter();
            report(PlatformException(QStringLiteral("audio-failed"), message));
        });
        QString error;
        // m_meter is set after a successful start; on failure the local pointer destroys the
        // input.
        if (!input->start(&error)) {
            errors(PlatformException(QStringLiteral("audio-failed"), error));
            return;
        }
        m_meter = std::move(input);
    }
    void stopMeter()
    {
        if (!m_meter) return;
        // Disconnected before stopping, so that nothing emitted while it stops reaches the sinks.
        m_meter->disconnect();
        m_meter->stop();
        // Possibly inside one of its own signals.
        m_meter.release()->deleteLater();
    }

private:
    // Runs a job on the decoding thread and gives its result to the awaiting coroutine without
    // blocking the main thread. Jobs report failure inside their result, as the QString and
    // Outcome jobs below do.
    template<typename T> QCoro::Task<T> onWorker(std::function<T()> job)
    {
        // A QPromise can be moved but not copied; sharing it lets the queued lambda hold it and
        // still be copied.
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        QMetaObject::invokeMethod(
            m_worker,
            [promise, job = std::move(job)] {
                promise->addResult(job());
                promise->finish();
            },
            Qt::QueuedConnection);
        co_return co_await future;
    }

    void send(const QVariantMap& event) const
    {
        const auto copy = m_sinks; // a sink may cancel the stream
        for (const auto& sink : copy)
            sink(event);
    }
    QVariantList inputDevices() const
    {
        QVariantList devices;
        if (!m_options.inputs.list) return devices;
        for (const AudioInputDevice& device : m_options.inputs.list())
            devices.append(QVariantMap{{QStringLiteral("id"), device.id},
                                       {QStringLiteral("description"), device.description},
                                       {QStringLiteral("isDefault"), device.isDefault}});
        return devices;
    }
    void sendDevices() const
    {
        const QVariantList devices = inputDevices();
        const auto copy = m_deviceSinks;
        for (const auto& sink : copy)
            sink(devices);
    }
    void sendStatus(const QString& status) const
    {
        send({{QStringLiteral("event"), QStringLiteral("status")}, {QStringLiteral("status"), status}});
    }
    void sendError(const QString& message, bool permanent) const
    {
        send({{QStringLiteral("event"), QStringLiteral("error")},
              {QStringLiteral("errorMsg"), message},
              {QStringLiteral("permanent"), permanent}});
    }

    QCoro::Task<QVariant> initialize()
    {
        // Set on success alone, so a failed load is tried again by the next call. Two calls may
        // overlap here: both queue a job, and the second finds the decoder in place and succeeds
        // too.
        if (!m_decoderReady) {
            auto engine = m_engine;
            // Copied because the job runs on the decoding thread, away from m_options.
            const SpeechModel model = m_options.model;
            // The job is built before the co_await: GCC 12 destroys a temporary in an awaited call's
            // arguments twice.
            std::function<QString()> job = [engine, model]() -> QString {
                QString reason;
                if (!engine->decoder) engine->decoder = SpeechDecoder::create(model, &reason);
                // Texts sent before the decoder existed are applied now. Their failure does not
                // fail the initialisation: the return value depends on the decoder alone, which
                // then stays on the stock model.
                if (engine->decoder && !engine->vocabularyApplied) {
                    VocabularyStats stats;
                    engine->vocabularyApplied = true;
                    engine->decoder->setVocabulary(engine->vocabulary, &stats, &reason);
                }
                return engine->decoder ? QString() : reason;
            };
            const QString error = co_await onWorker<QString>(std::move(job));
            m_decoderReady = error.isEmpty();
            if (!m_decoderReady) {
                sendError(error, true);
                co_return false;
            }
        }
        // Checked on each call, even with the decoder loaded, since inputs come and go. The caller
        // gets false and the reason goes out as an error event.
        if (!m_options.inputs.available(QString())) {
            sendError(QStringLiteral("No audio input"), true);
            co_return false;
        }
        co_return true;
    }

    void listen(const QString& deviceId, bool partialResults)
    {
        // The jobs queued below use engine->decoder without testing it, so nothing may pass here
        // before initialize has created it.
        if (!m_decoderReady)
            throw PlatformException(QStringLiteral("not-initialized"),
                                    QStringLiteral("Speech recognition is not initialized"));
        // Cuts off the earlier period: if this raises the number from 4 to 5, a result still on
        // its way with 4 is dropped when it reaches the main thread.
        ++m_session;
        m_partialResults = partialResults;
        auto engine = m_engine;
        // The same device stays open, so no audio is lost between periods. Blocks already queued
        // are decoded before beginPeriod runs.
        if (m_input && deviceId == m_deviceId) {
            QMetaObject::invokeMethod(
                m_worker, [engine] { engine->decoder->beginPeriod(); }, Qt::QueuedConnection);
            sendStatus(kListening);
            return;
        }
        // Not stop(), which would send notListening and done in the middle of a change of device.
        closeInput();
        std::unique_ptr<AudioInput> input = m_options.inputs.open(deviceId);
        if (!input)
            throw PlatformException(QStringLiteral("no-device"),
                                    deviceId.isEmpty() ? QStringLiteral("No audio input")
                                                       : QStringLiteral("No audio input %1").arg(deviceId));
        // Queued before the input starts, so it runs ahead of the new input's first block.
        QMetaObject::invokeMethod(
            m_worker, [engine] { engine->decoder->beginPeriod(); }, Qt::QueuedConnection);
        // Results belong to the listening period current when their audio arrived.
        QObject::connect(input.get(), &AudioInput::samples, input.get(), [this, engine](const QByteArray& pcm) {
            // Read before the hop to the decoding thread, which must not touch m_session. The
            // lambda's copy of pcm keeps the bytes alive until they are decoded.
            const int session = m_session;
            QMetaObject::invokeMethod(
                m_worker,
                [this, engine, session, pcm] {
                    // Bytes become 16-bit samples: 3200 bytes are 1600 samples, or 100 ms at 16
                    // kHz. The division drops an odd last byte.
                    const auto result = engine->decoder->feed(reinterpret_cast<const int16_t*>(pcm.constData()),
                                                              size_t(pcm.size()) / sizeof(int16_t));
                    if (result) deliver(session, *result);
                },
                Qt::QueuedConnection);
        });
        QObject::connect(input.get(), &AudioInput::failed, input.get(), [this](const QString& message) {
            // Stopping first means listeners get notListening and done before the error.
            stop();
            sendError(message, true);
        });
        QObject::connect(input.get(), &AudioInput::ended, input.get(), [this, engine] {
            // The input ran dry: what was heard last is final, then listening ends.
            const int session = m_session;
            // Queued behind the blocks already delivered, so finish sees all of that audio. The
            // answer likewise reaches m_context after the results of those blocks.
            QMetaObject::invokeMethod(
                m_worker,
                [this, engine, session] {
                    const auto result = engine->decoder->finish();
                    QMetaObject::invokeMethod(
                        &m_context,
                        [this, session, result] {
                            // A stop or a new listen in the meantime has changed the number, and
                            // this ending no longer concerns it.
                            if (session != m_session) return;
                            if (result) sendResult(*result);
                            // Comes after the final result, so done is the last event of the
                            // period. The finish that stop queues finds no open utterance and
                            // yields nothing.
                            stop();
                        },
                        Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        });
        QString error;
        // The input becomes m_input once it runs; if the start fails, the exception destroys it
        // and no listening status is sent.
        if (!input->start(&error)) throw PlatformException(QStringLiteral("audio-failed"), error);
        m_input = std::move(input);
        m_deviceId = deviceId;
        sendStatus(kListening);
    }

    // Runs on the decoding thread.
    void deliver(int session, RecognitionResult result)
    {
        // The session is compared on the main thread, where it changes, so it needs no lock.
        QMetaObject::invokeMethod(
            &m_context,
            [this, session, result] {
                if (session == m_session && m_input) sendResult(result);
            },
            Qt::QueuedConnection);
    }

    void sendResult(const RecognitionResult& result) const
    {
        // Partials are dropped when listen was told not to send them; final results pass in either
        // case.
        if (!result.final && !m_partialResults) return;
        send({{QStringLiteral("event"), QStringLiteral("result")},
              {QStringLiteral("recognizedWords"), result.words},
              {QStringLiteral("finalResult"), result.final}});
    }

    // Shared by the stop method, a failed input and an input that ended. The number goes up even
    // with no input open, but the statuses are sent only if there was one, so a second stop is
    // silent.
    void stop()
    {
        ++m_session;
        if (!m_input) return;
        closeInput();
        auto engine = m_engine;
        // The utterance in progress ends unheard: after a stop nothing more is reported.
        QMetaObject::invokeMethod(
            m_worker, [engine] { engine->decoder->finish(); }, Qt::QueuedConnection);
        sendStatus(kNotListening);
        sendStatus(kDone);
    }

    void closeInput()
    {
        if (!m_input) return;
        // Signals are cut before the input stops, so a last block or an ended signal cannot queue
        // more work.
        m_input->disconnect();
        m_input->stop();
        // Possibly inside one of its own signals.
        m_input.release()->deleteLater();
        m_deviceId.clear();
    }

    QCoro::Task<QVariant> setVocabulary(QStringList texts)
    {
        // A list of nothing but empty strings thus counts as no texts, which selects the stock
        // model alone.
        texts.removeAll(QString());
        struct Outcome {
            VocabularyStats stats;
            QString error;
        };
        // Decided on the decoding thread: a decoder still being created there when the texts were
        // sent exists by the time this runs, and takes them now rather than never.
        auto engine = m_engine;
        std::function<Outcome()> apply = [engine, texts] {
            Outcome o;
            engine->vocabulary = texts;
            // Without a decoder the texts wait for initialize and the reply carries zeros for
            // words and added. Later texts replace those still waiting.
            engine->vocabularyApplied = engine->decoder != nullptr;
            if (engine->decoder) engine->decoder->setVocabulary(texts, &o.stats, &o.error);
            return o;
        };
        const Outcome outcome = co_await onWorker<Outcome>(std::move(apply));
        // The decoder has already gone back to the stock model when this is thrown, so listening
        // remains possible.
        if (!outcome.error.isEmpty()) throw PlatformException(QStringLiteral("vocabulary-failed"), outcome.error);
        co_return QVariantMap{{QStringLiteral("words"), outcome.stats.words},
                              {QStringLiteral("added"), outcome.stats.added}};
    }

    SpeechRecognitionOptions m_options;
    std::shared_ptr<Engine> m_engine;
    QThread m_thread;
    QObject* m_worker = nullptr;
    QObject m_context; // main-thread target of the decoding thread's results
    std::unique_ptr<AudioInput> m_input;
    QString m_deviceId;
    QHash<int, platform::EventSink> m_sinks;
    QHash<int, platform::EventSink> m_deviceSinks;
    std::unique_ptr<QObject> m_deviceWatch;
    std::unique_ptr<AudioInput> m_meter;
    int m_nextSink = 1;
    // Raised by listen and stop, and compared with the number a result carries.
    int m_session = 0;
    // The main thread's own record that the decoder exists, so listen need not look into the
    // Engine.
    bool m_decoderReady = false;
    bool m_partialResults = true;
};

} // namespace

// The handlers share one SpeechRecognition through their captured pointers, so it lives as long as
// any of them is kept. Cancelling a stream clears that stream's sinks or meter and leaves
// listening as it was.
void registerSpeechRecognition(platform::ChannelRegistry& registry, SpeechRecognitionOptions options)
{
    auto speech = std::make_shared<SpeechRecognition>(std::move(options));
    const QString channel = QString::fromLatin1(platform::channel::speechRecognition);
    registry.setMethodHandler(channel, [speech](const QString& method, const QVariant& arguments) {
        return speech->handle(method, arguments);
    });
    registry.setStreamHandler(channel + QStringLiteral("/events"),
                              {[speech](const QVariant&, platform::EventSink events, platform::ErrorSink) {
                                   speech->addSink(std::move(events));
                               },
                               [speech] { speech->clearSinks(); }});
    registry.setStreamHandler(
        channel + QStringLiteral("/devices"),
        {[speech](const QVariant&, platform::EventSink events, platform::ErrorSink) { speech->addDeviceSink(events); },
         [speech] { speech->clearDeviceSinks(); }});
    registry.setStreamHandler(
        channel + QStringLiteral("/level"),
        {[speech](const QVariant& arguments, platform::EventSink events, platform::ErrorSink errors) {
             const QString deviceId = arguments.toMap().value(QStringLiteral("deviceId")).toString();
             speech->startMeter(deviceId, events, errors);
         },
         [speech] { speech->stopMeter(); }});
}

} // namespace tarnwell::plugins
