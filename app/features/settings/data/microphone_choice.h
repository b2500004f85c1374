#pragma once
// The broker's microphone: the input kept in preferences, checked against the inputs there are
// now. The shared recogniser listens to it while it is connected and to the desktop's default
// input while it is not, and follows it back when it returns.

#include "core/platform/audio_inputs.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace tarnwell::di {
class Container;
}
namespace tarnwell::platform {
class SpeechRecognizer;
}

namespace tarnwell::features {

class MicrophoneChoice : public QObject {
    Q_OBJECT
public:
    // Where the choice is kept in preferences.
    static const QString preferenceKey;

    MicrophoneChoice(platform::ChannelRegistry* channels, platform::SpeechRecognizer* recognizer,
                     QObject* parent = nullptr);

    // Reads the kept choice and, a moment later, starts following the inputs; the recogniser is
    // set as soon as they are known.
    QCoro::Task<> load();
    // Starts following the inputs now (the settings screen wants them at once).
    void watchInputs();
    // Keeps the input (empty: the system default) for this run and the next ones. Raises
    // PlatformException when preferences could not keep it; the choice holds for this run anyway.
    QCoro::Task<> choose(QString deviceId);

    // The kept choice, connected or not.
    const QString& chosenId() const { return m_chosenId; }
    // What the recogniser listens to.
    QString activeId() const;
    // A chosen input that the desktop no longer has.
    bool chosenIsGone() const;
    const platform::AudioInputWatch& inputs() const { return m_inputs; }

Q_SIGNALS:
    // The inputs or the choice changed.
    void changed();

private:
    void apply();

    platform::ChannelRegistry* m_channels;
    platform::SpeechRecognizer* m_recognizer;
    platform::AudioInputWatch m_inputs;
    QString m_chosenId;
    int m_choices = 0;
    bool m_loaded = false;
    bool m_reportedGone = false;
};

// The run's one choice, loaded when first asked for (at start-up).
MicrophoneChoice* microphoneChoiceProvider(di::Container& container);

} // namespace tarnwell::features
