#pragma once
// Where the recogniser's audio comes from: 16-bit mono samples at 16 kHz, kept in memory only.

#include <QByteArray>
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

struct AudioInputs {
    // Whether the device (empty: the default input) can be listened to.
    std::function<bool(const QString& deviceId)> available;
    // Null when there is no such device.
    std::function<std::unique_ptr<AudioInput>(const QString& deviceId)> open;

    // The desktop's audio inputs through QAudioSource.
    static AudioInputs system();
};

} // namespace tarnwell::plugins
