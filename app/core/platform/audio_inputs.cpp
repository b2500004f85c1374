/*
 * Follows two streams of the speech recognition service: the list of inputs and the level of one
 * input. Both classes subscribe through the registry and hold the id in m_subscription, where 0
 * means none because registry ids start at 1. Each start takes a new m_session number that its
 * sinks remember, so events from an ended subscription are ignored. A failure ends the session,
 * cancels the stream and is reported by signal.
 */
#include "core/platform/audio_inputs.h"

#include <algorithm>
#include <cmath>

namespace tarnwell::platform {

namespace {

// For "devices" this gives "tarnwell/speech_recognition/devices".
QString streamName(const char* stream)
{
    return QString::fromLatin1(channel::speechRecognition) + QLatin1Char('/') + QLatin1String(stream);
}

} // namespace

// Keeps the service's order, and the first of several entries with one id wins. For example {id:
// "a", isDefault: true}, {id: "a"}, {id: ""} give a single default device "a", whose description
// is also "a" because none was sent.
QList<AudioInputDevice> audioInputsFromVariant(const QVariant& value)
{
    QList<AudioInputDevice> devices;
    if (value.typeId() != QMetaType::QVariantList) return devices;
    for (const QVariant& entry : value.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap map = entry.toMap();
        const QVariant id = map.value(QStringLiteral("id"));
        if (id.typeId() != QMetaType::QString || id.toString().isEmpty()) continue;
        const bool seen = std::any_of(devices.cbegin(), devices.cend(),
                                      [&](const AudioInputDevice& d) { return d.id == id.toString(); });
        if (seen) continue;
        const QVariant description = map.value(QStringLiteral("description"));
        devices.append({id.toString(),
                        description.typeId() == QMetaType::QString ? description.toString() : id.toString(),
                        map.value(QStringLiteral("isDefault")).typeId() == QMetaType::Bool
                            && map.value(QStringLiteral("isDefault")).toBool()});
    }
    return devices;
}

AudioInputWatch::AudioInputWatch(ChannelRegistry* registry, QObject* parent)
    : QObject(parent)
    , m_registry(registry)
{}

AudioInputWatch::~AudioInputWatch()
{
    if (m_subscription && m_registry) m_registry->cancel(m_subscription);
}

void AudioInputWatch::start()
{
    // A second call while subscribed changes nothing. After a failure m_subscription is 0 again,
    // so start() can be used to retry.
    if (m_subscription || !m_registry) return;
    const int session = ++m_session;
    m_error.clear();
    QPointer<AudioInputWatch> self(this);
    try {
        // The sinks may run before listen returns, while m_subscription is still 0 and fail() has
        // nothing to cancel. The id is therefore kept aside until the session has been compared.
        const int id = m_registry->listen(
            streamName("devices"), QVariant(),
            [self, session](const QVariant& event) {
                if (!self || self->m_session != session) return;
                self->m_devices = audioInputsFromVariant(event);
                self->m_known = true;
                Q_EMIT self->changed();
            },
            [self, session](const PlatformException& error) {
                if (!self || self->m_session != session) return;
                self->fail(error.message());
            });
        // A failure during listen has already ended this session.
        if (m_session == session)
            m_subscription = id;
        else
            m_registry->cancel(id);
    } catch (const PlatformException& error) {
        fail(error.message());
    }
}

// Raises the session before cancelling, so anything the service sends while it shuts the stream
// down is ignored. The last device list stays.
void AudioInputWatch::fail(const QString& message)
{
    ++m_session;
    if (m_subscription && m_registry) m_registry->cancel(m_subscription);
    m_subscription = 0;
    m_error = message;
    Q_EMIT changed();
}

InputLevelMeter::InputLevelMeter(ChannelRegistry* registry, QObject* parent)
    : QObject(parent)
    , m_registry(registry)
{}

InputLevelMeter::~InputLevelMeter()
{
    if (m_subscription && m_registry) m_registry->cancel(m_subscription);
}

// Stopping first drops the old input's level to 0 and ends its session, so a late reading cannot
// show up as the new input's.
void InputLevelMeter::start(const QString& deviceId)
{
    stop();
    if (!m_registry) return;
    const int session = ++m_session;
    QPointer<InputLevelMeter> self(this);
    try {
        const int id = m_registry->listen(
            streamName("level"), QVariantMap{{QStringLiteral("deviceId"), deviceId}},
            [self, session](const QVariant& event) {
                if (!self || self->m_session != session) return;
                bool ok = false;
                const double level = event.toMap().value(QStringLiteral("level")).toDouble(&ok);
                // Missing or non-numeric levels leave ok false, and NaN must be refused because
                // clamp would let it through. Out-of-range readings are limited: 1.7 becomes 1.0
                // and -0.2 becomes 0.0.
                if (ok && std::isfinite(level)) self->setLevel(std::clamp(level, 0.0, 1.0));
            },
            [self, session](const PlatformException& error) {
                if (!self || self->m_session != session) return;
                self->fail(error.message());
            });
        if (m_session == session)
            m_subscription = id;
        else
            m_registry->cancel(id);
    } catch (const PlatformException& error) {
        fail(error.message());
    }
}

// May be called when already stopped; levelChanged(0) is then not emitted again.
void InputLevelMeter::stop()
{
    ++m_session;
    if (m_subscription && m_registry) m_registry->cancel(m_subscription);
    m_subscription = 0;
    setLevel(0);
}

void InputLevelMeter::setLevel(double level)
{
    // qFuzzyCompare is relative and finds no tiny value close to 0, so both sides are shifted by
    // 1: 0 and 1e-15 are compared as 1 and 1.000000000000001 and count as equal.
    if (qFuzzyCompare(level + 1, m_level + 1)) return;
    m_level = level;
    Q_EMIT levelChanged(level);
}

// Stops before emitting, so a slot sees level 0 and may call start() again.
void InputLevelMeter::fail(const QString& message)
{
    stop();
    Q_EMIT failed(message);
}

} // namespace tarnwell::platform
