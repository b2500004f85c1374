#pragma once
// The settings screen's microphone section: which input the recogniser listens to, kept across
// runs, and a meter of that input's level while the screen is shown.

#include "features/common/screen_state.h"
#include "features/settings/presentation/microphone_list_model.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarnwell::features {

class MicrophoneChoice;

class MicrophoneSettingsState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarnwell::features::MicrophoneListModel* devices READ devices CONSTANT)
    // The chosen row; the system default's (0) while a chosen input is not connected.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    Q_PROPERTY(QString defaultInputName READ defaultInputName NOTIFY changed)
    // Says that the chosen input is not connected and the default one is used.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    // Why the inputs cannot be listed or the choice could not be kept.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // Whether the meter runs: while the screen is shown.
    Q_PROPERTY(bool metering READ metering WRITE setMetering NOTIFY meteringChanged)
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
    Q_PROPERTY(QString levelError READ levelError NOTIFY levelErrorChanged)
public:
    explicit MicrophoneSettingsState(QObject* parent = nullptr);

    MicrophoneListModel* devices() { return &m_devices; }
    int currentIndex() const { return m_currentIndex; }
    QString defaultInputName() const { return m_devices.defaultInputName(); }
    QString notice() const { return m_notice; }
    QString error() const { return m_error; }
    bool metering() const { return m_metering; }
    void setMetering(bool metering);
    double level() const { return m_meter ? m_meter->level() : 0.0; }
    QString levelError() const { return m_levelError; }

    Q_INVOKABLE void choose(int row);

Q_SIGNALS:
    void changed();
    void meteringChanged();
    void levelChanged();
    void levelErrorChanged();

protected:
    void initState() override;

private:
    void refresh();
    void updateMeter();
    void setLevelError(const QString& message);
    QCoro::Task<> runChoose(QString deviceId);

    QPointer<MicrophoneChoice> m_choice;
    MicrophoneListModel m_devices;
    platform::InputLevelMeter* m_meter = nullptr;
    int m_currentIndex = 0;
    QString m_notice;
    QString m_error;
    QString m_saveError;
    QString m_levelError;
    QString m_meteredId;
    bool m_metering = false;
    bool m_meterRunning = false;
};

} // namespace tarnwell::features
