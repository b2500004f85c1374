/*
 * Joins a stored device id with the live list of inputs and hands the recogniser the result.
 * load() and choose() both write m_chosenId, while a change of the inputs leaves it alone; each of
 * the three runs apply() before emitting changed(), so listeners read a state the recogniser
 * already has. The id is kept while its device is unplugged, so it takes effect again once the
 * device is listed.
 */
#include "features/settings/data/microphone_choice.h"

#include "core/di/container.h"
#include "core/log/log.h"
#include "core/platform/preferences.h"
#include "core/platform/speech_recognizer.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tarnwell::features {

const QString MicrophoneChoice::preferenceKey = QStringLiteral("speech/inputDevice");

MicrophoneChoice::MicrophoneChoice(platform::ChannelRegistry* channels, platform::SpeechRecognizer* recognizer,
                                   QObject* parent)
    : QObject(parent)
    , m_channels(channels)
    , m_recognizer(recognizer)
    , m_inputs(channels)
{
    connect(&m_inputs, &platform::AudioInputWatch::changed, this, [this] {
        apply();
        Q_EMIT changed();
    });
}

QCoro::Task<> MicrophoneChoice::load()
{
    if (m_loaded) co_return;
    // Set before the first suspension, so a second call returns at once even while the first is
    // still reading.
    m_loaded = true;
    QPointer<MicrophoneChoice> self(this);
    // With 0 here and 1 after the read, choose() ran in between and the stored id is dropped.
    const int choicesBefore = m_choices;
    QString stored;
    try {
        const QString key = preferenceKey;
        const platform::Preferences preferences(m_channels);
        const QVariant value = co_await preferences.value(key);
        // Without a stored string the id stays empty, which stands for the system default.
        if (value.typeId() == QMetaType::QString) stored = value.toString();
    } catch (const platform::PlatformException& e) {
        log::line(log::Tag::Speech, QStringLiteral("Microphone choice could not be read: ") + e.message());
    }
    if (!self) co_return;
    // A choice made meanwhile is newer than the kept one.
    if (m_choices == choicesBefore) m_chosenId = stored;
    apply();
    Q_EMIT changed();
    // Opening the audio system waits until the first frame is out: nobody listens that soon.
    QTimer::singleShot(1000, this, &MicrophoneChoice::watchInputs);
}

void MicrophoneChoice::watchInputs()
{
    m_inputs.start();
}

QCoro::Task<> MicrophoneChoice::choose(QString deviceId)
{
    ++m_choices;
    m_chosenId = deviceId;
    apply();
    Q_EMIT changed();
    const QString key = preferenceKey;
    platform::Preferences preferences(m_channels);
    if (deviceId.isEmpty())
        co_await preferences.remove(key);
    else
        co_await preferences.setValue(key, deviceId);
}

QString MicrophoneChoice::activeId() const
{
    // Until the inputs are known this is empty even with a chosen id, so the recogniser is not
    // given an unchecked one.
    return m_inputs.isKnown() && !chosenIsGone() ? m_chosenId : QString();
}

bool MicrophoneChoice::chosenIsGone() const
{
    // An unknown list proves nothing about the device; counting it as gone would raise the notice
    // and the log line at start-up.
    if (m_chosenId.isEmpty() || !m_inputs.isKnown()) return false;
    const auto& devices = m_inputs.devices();
    return std::none_of(devices.cbegin(), devices.cend(),
                        [this](const platform::AudioInputDevice& d) { return d.id == m_chosenId; });
}

void MicrophoneChoice::apply()
{
    if (m_recognizer) m_recognizer->setInputDevice(activeId());
    const bool gone = chosenIsGone();
    // Logged on the change only. The flag falls back when the device returns, so a second
    // unplugging is logged again.
    if (gone && !m_reportedGone)
        log::line(log::Tag::Speech, QStringLiteral("The chosen microphone is not connected; listening to the default "
                                                   "input"));
    m_reportedGone = gone;
}

MicrophoneChoice* microphoneChoiceProvider(di::Container& container)
{
    static const char key = 0;
    bool created = false;
    auto* choice = container.single<MicrophoneChoice>(&key, [&container, &created] {
        created = true;
        return new MicrophoneChoice(container.channels(), platform::speechRecognizerProvider(container));
    });
    if (created) choice->load();
    return choice;
}

} // namespace tarnwell::features
