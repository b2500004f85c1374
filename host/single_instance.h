#pragma once
// One Tarnwell per desktop session: the first launch owns the application's name on the session
// bus and answers org.freedesktop.Application.Activate; a later launch asks it to come forward
// and ends.

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

class QWindow;

namespace tarnwell::host {

// The application id shared by the desktop entry, the metainfo, the icon and the bus name.
inline constexpr char applicationId[] = "example.tarnwell.Tarnwell";

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit SingleInstance(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process may run: it now owns the name, or there is no session bus to ask.
    bool claim();
    // Asks the running instance to show its window; true once it has answered.
    bool activateRunning(int timeoutMs = 10000);

    static QString objectPath();

public Q_SLOTS:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);

Q_SIGNALS:
    void activated();

private:
    QDBusConnection m_bus;
    bool m_owner = false;
};

// Shows the window, restores it from the task bar and asks the window manager for focus.
void bringToFront(QWindow* window);

} // namespace tarnwell::host
