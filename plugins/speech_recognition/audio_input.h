#pragma once
// Where the recogniser's audio comes from: 16-bit mono samples at 16 kHz, kept in memory only.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tarnwell::plugins {

class AudioInput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False, with the reason in error, when the device cannot be opened.
    virtual bool start(QString* error) = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void samples(const QByteArray& pcm);
    void failed(const QString& message);
    void ended();
};

struct AudioInputDevice {
    QString id;
    QString description;
    bool isDefault = false;
    bool operator==(const AudioInputDevice&) const = default;
};

struct AudioInputs {
    // Whether the device (empty: the default input) can be listened to.
    std::function<bool(const QString& deviceId)> available;
    // Null when there is no such device.
    std::function<std::unique_ptr<AudioInput>(const QString& deviceId)> open;
    // The inputs there are now.
    std::function<QList<AudioInputDevice>()> list;
    // Calls changed whenever an input is plugged in or out, for as long as the returned object lives.
    std::function<std::unique_ptr<QObject>(std::function<void()> changed)> watch;

    // The desktop's audio inputs through QAudioSource.
    static AudioInputs system();
};

// How loud 16-bit samples are, from 0 (silence) to 1 (full scale): their RMS on a 60 dB scale, as
// level meters show it.
double inputLevel(const QByteArray& pcm);

} // namespace tarnwell::plugins
