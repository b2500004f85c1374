/*
 * Drives the speech recognition service: commands go over its method channel, while results,
 * statuses and errors come back on one event stream. The callbacks and the listening flag live in
 * a shared State that the stream sinks hold only weakly, so late events do nothing once the
 * recogniser is gone. initialize() must come first, since it opens the stream that listen() needs
 * for its results.
 */
#include "core/platform/speech_recognizer.h"

#include "core/di/container.h"

namespace tarnwell::platform {

// Arguments are built before each co_await: GCC 12 mis-compiles string literals inside an awaited
// call's argument list.

SpeechRecognizer::SpeechRecognizer(ChannelRegistry* registry)
    : m_registry(registry)
    , m_channel(registry, QString::fromLatin1(channel::speechRecognition))
    , m_state(std::make_shared<State>())
{}

SpeechRecognizer::~SpeechRecognizer()
{
    if (m_subscription && m_registry) m_registry->cancel(m_subscription);
}

// Opens the stream once; later initialize() calls reuse it and only swap the callbacks in State.
void SpeechRecognizer::subscribe()
{
    if (m_subscription || !m_registry) return;
    const QString events = QString::fromLatin1(channel::speechRecognition) + QStringLiteral("/events");
    std::weak_ptr<State> weak = m_state;
    m_subscription = m_registry->listen(
        events, QVariant(),
        [weak](const QVariant& value) {
            // The lock also keeps State alive while a callback runs, even if that callback
            // destroys the recogniser.
            const auto state = weak.lock();
            if (!state) return;
            const QVariantMap event = value.toMap();
            const QString kind = event.value(QStringLiteral("event")).toString();
            if (kind == QLatin1String("result")) {
                // Results are dropped unless a "listening" status has come and no later status,
                // error or stop() has ended it.
                if (state->onResult && state->listening)
                    state->onResult({event.value(QStringLiteral("recognizedWords")).toString(),
                                     event.value(QStringLiteral("finalResult")).toBool()});
            } else if (kind == QLatin1String("status")) {
                const QString status = event.value(QStringLiteral("status")).toString();
                if (status == QLatin1String("listening"))
                    state->listening = true;
                else if (status == QLatin1String("notListening") || status == QLatin1String("done"))
                    state->listening = false;
                // Called after the flag is updated, and for every status text, including those
                // that leave the flag alone.
                if (state->onStatus) state->onStatus(status);
            } else if (kind == QLatin1String("error")) {
                state->listening = false;
                if (state->onError)
                    state->onError({event.value(QStringLiteral("errorMsg")).toString(),
                                    event.value(QStringLiteral("permanent")).toBool()});
            }
        },
        [weak](const PlatformException& error) {
            const auto state = weak.lock();
            if (!state) return;
            // A failure of the stream itself carries no permanent flag, so it is reported as
            // permanent.
            state->listening = false;
            if (state->onError) state->onError({error.message(), true});
        });
}

QCoro::Task<bool> SpeechRecognizer::initialize(ErrorCallback onError, StatusCallback onStatus)
{
    // Callbacks are set before subscribing because the service may send events while the stream is
    // being opened.
    m_state->onError = std::move(onError);
    m_state->onStatus = std::move(onStatus);
    subscribe();
    const QString method = QStringLiteral("initialize");
    const QVariant available = co_await m_channel.invokeMethod(method);
    co_return available.toBool();
}

// Does not set the listening flag itself; that waits for the service's "listening" status.
QCoro::Task<> SpeechRecognizer::listen(ResultCallback onResult, bool partialResults)
{
    m_state->onResult = std::move(onResult);
    const QString method = QStringLiteral("listen");
    const QVariantMap args{{QStringLiteral("deviceId"), m_deviceId},
                           {QStringLiteral("partialResults"), partialResults}};
    co_await m_channel.invokeMethod(method, args);
}

QCoro::Task<> SpeechRecognizer::stop()
{
    const QString method = QStringLiteral("stop");
    co_await m_channel.invokeMethod(method);
    // Cleared only after the service has answered, so a final result sent while it stops can still
    // be delivered.
    m_state->listening = false;
}

QCoro::Task<int> SpeechRecognizer::setVocabulary(QStringList texts)
{
    const QString method = QStringLiteral("setVocabulary");
    const QVariantMap args{{QStringLiteral("texts"), texts}};
    const QVariant stats = co_await m_channel.invokeMethod(method, args);
    // An answer without "words" counts as 0.
    co_return stats.toMap().value(QStringLiteral("words")).toInt();
}

namespace {

class SpeechRecognizerHolder : public QObject {
public:
    explicit SpeechRecognizerHolder(ChannelRegistry* registry)
        : recognizer(registry)
    {}
    SpeechRecognizer recognizer;
};

} // namespace

SpeechRecognizer* speechRecognizerProvider(di::Container& container)
{
    // Only the address of this static matters, as a key that no other object shares; its value is
    // not used.
    static const char key = 0;
    auto* holder = container.single<SpeechRecognizerHolder>(
        &key, [&container] { return new SpeechRecognizerHolder(container.channels()); });
    // The recogniser is a member of the holder, so callers must not delete it or use it after the
    // holder is gone.
    return &holder->recognizer;
}

} // namespace tarnwell::platform
