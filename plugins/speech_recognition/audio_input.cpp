#include "audio_input.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <optional>

namespace tarnwell::plugins {

namespace {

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
                if (state == QAudio::StoppedState && m_source && m_source->error() != QAudio::NoError)
                    Q_EMIT failed(QStringLiteral("The audio input stopped working"));
            },
            Qt::QueuedConnection);
        return true;
    }

    void stop() override
    {
        if (!m_source) return;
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

} // namespace

AudioInputs AudioInputs::system()
{
    return {[](const QString& deviceId) { return findInput(deviceId).has_value(); },
            [](const QString& deviceId) -> std::unique_ptr<AudioInput> {
                const auto device = findInput(deviceId);
                if (!device) return nullptr;
                return std::make_unique<SystemAudioInput>(*device);
            }};
}

} // namespace tarnwell::plugins
