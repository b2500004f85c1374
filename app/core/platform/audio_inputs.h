#pragma once
// App-side face of the desktop's audio inputs as the speech recognition service sees them: the
// inputs there are, followed live, and the level of one input for a meter. No audio crosses the
// channel, only these descriptions and levels.

#include "core/platform/channels.h"

#include <QList>
#include <QPointer>

namespace tarnwell::platform {

struct AudioInputDevice {
    QString id; // what the recogniser takes as deviceId
    QString description;
    bool isDefault = false;
    bool operator==(const AudioInputDevice&) const = default;
};

// The service's list; entries without a text id, and repeated ids, are left out.
QList<AudioInputDevice> audioInputsFromVariant(const QVariant& value);

// The inputs there are, updated whenever one is plugged in or out.
class AudioInputWatch : public QObject {
    Q_OBJECT
public:
    explicit AudioInputWatch(ChannelRegistry* registry, QObject* parent = nullptr);
    ~AudioInputWatch() override;

    // The first list comes through changed, possibly before this returns.
    void start();
    // Whether a list has come since start.
    bool isKnown() const { return m_known; }
    const QList<AudioInputDevice>& devices() const { return m_devices; }
    // Why the inputs cannot be followed; empty while they can.
    const QString& error() const { return m_error; }

Q_SIGNALS:
    void changed();

private:
    void fail(const QString& message);

    QPointer<ChannelRegistry> m_registry;
    QList<AudioInputDevice> m_devices;
    QString m_error;
    bool m_known = false;
    int m_subscription = 0;
    int m_session = 0;
};

// The level of one input, 0 (silence) to 1 (full scale), while it runs.
class InputLevelMeter : public QObject {
    Q_OBJECT
public:
    explicit InputLevelMeter(ChannelRegistry* registry, QObject* parent = nullptr);
    ~InputLevelMeter() override;

    // Listens to the input (empty: the default one) until stop; a running meter switches over.
    void start(const QString& deviceId);
    void stop();
    double level() const { return m_level; }

Q_SIGNALS:
    void levelChanged(double level);
    // The input could not be opened or stopped working; the meter has stopped.
    void failed(const QString& message);

private:
    void setLevel(double level);
    void fail(const QString& message);

    QPointer<ChannelRegistry> m_registry;
    double m_level = 0;
    int m_subscription = 0;
    int m_session = 0;
};

} // namespace tarnwell::platform
