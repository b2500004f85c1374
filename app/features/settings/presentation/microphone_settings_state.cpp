/*
 * Feeds the microphone section from MicrophoneChoice and keeps a level meter on the input in use.
 * Each changed() from the choice runs refresh(), which rebuilds the list, row, notice and error
 * and then has updateMeter() bring the meter in line. choose() goes the other way: it sends an id
 * to the choice, whose changed() brings the new state back here.
 */
#include "features/settings/presentation/microphone_settings_state.h"

#include "core/di/container.h"
#include "features/settings/data/microphone_choice.h"

namespace tarnwell::features {

MicrophoneSettingsState::MicrophoneSettingsState(QObject* parent)
    : ScreenState(parent)
    , m_devices(this)
{}

void MicrophoneSettingsState::initState()
{
    m_choice = microphoneChoiceProvider(*container());
    m_meter = new platform::InputLevelMeter(container()->channels(), this);
    connect(m_meter, &platform::InputLevelMeter::levelChanged, this, &MicrophoneSettingsState::levelChanged);
    connect(m_meter, &platform::InputLevelMeter::failed, this, [this](const QString& message) {
        m_meterRunning = false;
        setLevelError(tr("No sound from this microphone: %1").arg(message));
    });
    connect(m_choice, &MicrophoneChoice::changed, this, &MicrophoneSettingsState::refresh);
    // Called after the connection, so a change it raises reaches refresh(); the direct call below
    // fills the section without waiting for one.
    m_choice->watchInputs();
    refresh();
}

void MicrophoneSettingsState::refresh()
{
    if (!m_choice) return;
    const auto& inputs = m_choice->inputs();
    m_devices.setDevices(inputs.devices());
    const int row = m_devices.rowOf(m_choice->activeId());
    // activeId() is empty while the inputs are unknown or the chosen one is gone, which gives row
    // 0.
    m_currentIndex = row < 0 ? 0 : row;
    m_notice = m_choice->chosenIsGone()
                   ? tr("The chosen microphone is not connected. The system default is used until it is back.")
                   : QString();
    // A listing error hides a save error, but m_saveError is kept and shows once listing works
    // again.
    if (!inputs.error().isEmpty())
        m_error = tr("Microphones could not be listed: %1").arg(inputs.error());
    else
        m_error = m_saveError;
    Q_EMIT changed();
    updateMeter();
}

void MicrophoneSettingsState::setMetering(bool metering)
{
    if (metering == m_metering) return;
    m_metering = metering;
    Q_EMIT meteringChanged();
    updateMeter();
}

void MicrophoneSettingsState::updateMeter()
{
    // Metering switched on before initState() is only remembered; the refresh() there starts the
    // meter.
    if (!m_meter || !m_choice) return;
    const QString deviceId = m_choice->activeId();
    if (!m_metering) {
        m_meter->stop();
        m_meterRunning = false;
        setLevelError(QString());
        return;
    }
    // An empty id is the system default, so m_meterRunning, not the id, tells whether a meter is
    // running.
    if (m_meterRunning && deviceId == m_meteredId) return;
    // An input that failed is tried again whenever the inputs or the choice change.
    setLevelError(QString());
    m_meteredId = deviceId;
    m_meterRunning = true;
    m_meter->start(deviceId);
}

void MicrophoneSettingsState::setLevelError(const QString& message)
{
    if (message == m_levelError) return;
    m_levelError = message;
    Q_EMIT levelErrorChanged();
}

void MicrophoneSettingsState::choose(int row)
{
    // deviceIdAt() is empty for a missing row too, so without the range check a stale row would
    // store the system default.
    if (!m_choice || row < 0 || row >= m_devices.rowCount()) return;
    runChoose(m_devices.deviceIdAt(row));
}

QCoro::Task<> MicrophoneSettingsState::runChoose(QString deviceId)
{
    QPointer<MicrophoneSettingsState> self(this);
    QPointer<MicrophoneChoice> choice = m_choice;
    // Cleared first, so the refresh() that runs during the call does not show an earlier failure.
    m_saveError.clear();
    QString failure;
    try {
        co_await choice->choose(deviceId);
    } catch (const platform::PlatformException& e) {
        failure = e.message();
    }
    if (!self) co_return;
    m_saveError = failure.isEmpty() ? QString() : tr("The microphone choice could not be kept: %1").arg(failure);
    // The choice emits changed() before it writes the preference, so the outcome of the write
    // needs a refresh of its own.
    refresh();
}

} // namespace tarnwell::features
