/*
 * Captures microphone audio through Qt Multimedia and reports which inputs exist.
 * AudioInputs::system bundles the pieces as functions: findInput resolves an id, SystemAudioInput
 * streams samples from the device found, and InputWatcher reports changes to the list. inputLevel
 * stands apart and works on any block of 16-bit samples.
 */
#include "audio_input.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarnwell::plugins {

namespace {

// Only an empty id means the default input. An id that matches nothing gives nullopt instead of
// falling back to the default, so the user is never recorded from another device than the chosen
// one.
std::optional<QAudioDevice> findInput(const QString& deviceId)
{
    if (deviceId.isEmpty()) {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) return std::nullopt;
        return device;
    }
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        if (QString::fromUtf8(device.id()) == deviceId) return device;
    return std::nullopt;
}

QAudioFormat recognitionFormat()
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Records from one device. Every start creates a new QAudioSource and stop destroys it, so the
// object can be started again after a stop, but not twice in a row. It emits samples and failed,
// never ended.
class SystemAudioInput : public AudioInput {
public:
    explicit SystemAudioInput(const QAudioDevice& device)
        : m_device(device)
    {}
    ~SystemAudioInput() override { stop(); }

    bool start(QString* error) override
    {
        const QAudioFormat format = recognitionFormat();
        if (!m_device.isFormatSupported(format)) {
            *error = QStringLiteral("The audio input %1 does not record 16 kHz mono audio").arg(m_device.description());
            return false;
        }
        m_source = new QAudioSource(m_device, format, this);
        // About 100 ms per read keeps partial results lively without waking the decoder too often.
        m_source->setBufferSize(16000 * 2 / 5);
        m_stream = m_source->start();
        if (!m_stream || m_source->error() != QAudio::NoError) {
            *error = QStringLiteral("The audio input %1 could not be opened").arg(m_device.description());
            delete m_source;
            // stop() looks at m_source first, so after a failed start it does nothing.
            m_source = nullptr;
            return false;
        }
        connect(m_stream, &QIODevice::readyRead, this, [this] {
            const QByteArray pcm = m_stream->readAll();
            if (!pcm.isEmpty()) Q_EMIT samples(pcm);
        });
        // Reported from the event loop: whoever hears it may stop and delete the source.
        connect(
            m_source, &QAudioSource::stateChanged, this,
            [this](QAudio::State state) {
                // A call queued before stop() may still arrive after it, when m_source is already
                // null. A stop without an error is a normal end and is not reported.
                if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
                    Q_EMIT failed(QStringLiteral("The audio input stopped working"));
            },
            Qt::QueuedConnection);
        return true;
    }

    void stop() override
    {
        if (!m_source) return;
        // Signals are cut first, so nothing the source does while closing comes out as samples or
        // failed. The stream belongs to the source and is deleted with it.
        m_source->disconnect(this);
        if (m_stream) m_stream->disconnect(this);
        m_source->stop();
        delete m_source;
        m_source = nullptr;
        m_stream = nullptr;
    }

private:
    QAudioDevice m_device;
    QAudioSource* m_source = nullptr;
    QIODevice* m_stream = nullptr;
};

QList<AudioInputDevice> currentInputs()
{
    QList<AudioInputDevice> devices;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        devices.append({QString::fromUtf8(device.id()), device.description(), device.isDefault()});
    return devices;
}

// Compares the input list with the last one seen, both on Qt's signal and every two seconds. A
// change noticed by both is reported once, and a new default input counts as a change too.
class InputWatcher : public QObject {
public:
    explicit InputWatcher(std::function<void()> changed)
        : m_changed(std::move(changed))
        , m_last(currentInputs())
    {
        connect(&m_devices, &QMediaDevices::audioInputsChanged, this, &InputWatcher::check);
        // Qt 6.4's PulseAudio backend updates its list without always saying so.
        connect(&m_poll, &QTimer::timeout, this, &InputWatcher::check);
        m_poll.start(2000);
    }

private:
    void check()
    {
        QList<AudioInputDevice> now = currentInputs();
        if (now == m_last) return;
        // Stored before the callback runs, so a check made from inside it finds no difference.
        m_last = std::move(now);
        m_changed();
    }

    std::function<void()> m_changed;
    QList<AudioInputDevice> m_last;
    QMediaDevices m_devices;
    QTimer m_poll;
};

} // namespace

AudioInputs AudioInputs::system()
{
    // The order must match the fields of AudioInputs. Opening looks the device up again, since it
    // may have been unplugged after available said yes.
    return {[](const QString& deviceId) { return findInput(deviceId).has_value(); },
            [](const QString& deviceId) -> std::unique_ptr<AudioInput> {
                const auto device = findInput(deviceId);
                if (!device) return nullptr;
                return std::make_unique<SystemAudioInput>(*device);
            },
            &currentInputs,
            [](std::function<void()> changed) -> std::unique_ptr<QObject> {
                return std::make_unique<InputWatcher>(std::move(changed));
            }};
}

double inputLevel(const QByteArray& pcm)
{
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.constData());
    // An odd last byte is left out.
    const qsizetype count = pcm.size() / qsizetype(sizeof(int16_t));
    if (count == 0) return 0;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / double(count)) / 32768.0;
    if (rms <= 0) return 0;
    constexpr double floorDb = -60.0;
    // An RMS of 0.1 is -20 dB and gives (-20 + 60) / 60 = 0.67; 0.001 is -60 dB and gives 0, as
    // does anything quieter.
    return std::clamp((20.0 * std::log10(rms) - floorDb) / -floorDb, 0.0, 1.0);
}

} // namespace tarnwell::plugins
