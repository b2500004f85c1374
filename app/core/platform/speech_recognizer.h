#pragma once
// App-side face of the speech recogniser: initialise with error and status callbacks, listen
// with a result callback, stop; and the words of the form on screen to bias recognition to.

#include "core/platform/channels.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace tarnwell::di {
class Container;
}

namespace tarnwell::platform {

struct SpeechRecognitionError {
    QString errorMsg;
    bool permanent = false;
};

struct SpeechRecognitionResult {
    QString recognizedWords; // the best alternative's words
    bool finalResult = false;
};

class SpeechRecognizer {
public:
    using ErrorCallback = std::function<void(const SpeechRecognitionError&)>;
    using StatusCallback = std::function<void(const QString&)>;
    using ResultCallback = std::function<void(const SpeechRecognitionResult&)>;

    explicit SpeechRecognizer(ChannelRegistry* registry);
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer&) = delete;
    SpeechRecognizer& operator=(const SpeechRecognizer&) = delete;

    // Whether recognition is available. Raises PlatformException when the service fails.
    QCoro::Task<bool> initialize(ErrorCallback onError, StatusCallback onStatus);
    // Results arrive through onResult until stop or an error. Listens to the input device set
    // below.
    QCoro::Task<> listen(ResultCallback onResult, bool partialResults = true);
    QCoro::Task<> stop();
    // Biases recognition to these texts (question and option titles, country and currency
    // names); an empty list goes back to the general model. Yields the form model's word count.
    QCoro::Task<int> setVocabulary(QStringList texts);

    bool isListening() const { return m_state->listening; }

    // The audio input that the next listen uses (an empty id: the desktop's default input).
    void setInputDevice(QString deviceId) { m_deviceId = std::move(deviceId); }
    QString inputDevice() const { return m_deviceId; }

private:
    struct State {
        ErrorCallback onError;
        StatusCallback onStatus;
        ResultCallback onResult;
        bool listening = false;
    };
    void subscribe();

    QPointer<ChannelRegistry> m_registry;
    MethodChannel m_channel;
    std::shared_ptr<State> m_state;
    QString m_deviceId;
    int m_subscription = 0;
};

// The run's one recogniser: a microphone serves one listener at a time.
SpeechRecognizer* speechRecognizerProvider(di::Container& container);

} // namespace tarnwell::platform
