#pragma once
// The desktop's light or dark preference as GNOME and KDE publish it: the freedesktop appearance
// portal's "color-scheme" setting, read at start and followed while it changes (Qt 6.4 reads
// neither).

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace tarnwell::config {

class DesktopColorScheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Preference preference READ preference NOTIFY preferenceChanged)
public:
    // The portal's values; anything else it sends counts as no preference.
    enum Preference { NoPreference = 0, PreferDark = 1, PreferLight = 2 };
    Q_ENUM(Preference)

    explicit DesktopColorScheme(QObject* parent = nullptr);
    explicit DesktopColorScheme(const QDBusConnection& bus, QObject* parent = nullptr);

    Preference preference() const { return m_preference; }

    // What a portal value means: a uint32 0, 1 or 2, possibly wrapped in variants.
    static Preference fromPortalValue(const QVariant& value);

Q_SIGNALS:
    void preferenceChanged();

private Q_SLOTS:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void read();
    void setPreference(Preference preference);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_portalWatcher = nullptr;
    QDBusPendingCallWatcher* m_pendingRead = nullptr;
    Preference m_preference = NoPreference;
};

} // namespace tarnwell::config
