/*
 * Uses ownership of a session bus name to decide whether this process is the one that runs.
 * claim() comes first; when it returns false, activateRunning() calls Activate on the process that
 * holds the name. There the slot emits activated(), which main connects to bringToFront().
 * Ownership is recorded in m_owner, which the destructor reads to know whether there is anything
 * to give back.
 */
#include "single_instance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QWindow>

namespace tarnwell::host {

namespace {
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
}

SingleInstance::SingleInstance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{}

SingleInstance::~SingleInstance()
{
    // When claim() does not end in ownership it leaves no object registered, so there is nothing
    // to undo.
    if (!m_owner) return;
    m_bus.unregisterObject(objectPath());
    m_bus.unregisterService(QString::fromLatin1(applicationId));
}

QString SingleInstance::objectPath()
{
    // Turns the dotted id into a path: "example.tarnwell.Tarnwell" becomes
    // "/example/tarnwell/Tarnwell".
    return QStringLiteral("/") + QString::fromLatin1(applicationId).replace(QLatin1Char('.'), QLatin1Char('/'));
}

bool SingleInstance::claim()
{
    if (m_owner) return true;
    // Without a session bus nobody can be asked; running alone is the only way to start at all.
    if (!m_bus.isConnected() || !m_bus.interface()) return true;
    // The object answers before the name becomes visible, so an early second launch is heard.
    if (!m_bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots)) return true;
    // Without queueing, a taken name is refused at once instead of being handed to this process
    // later, when the first one ends.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        QString::fromLatin1(applicationId), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered) {
        m_bus.unregisterObject(objectPath());
        return false;
    }
    // An error reply leaves m_owner false yet still returns true below: the program runs, but
    // later launches cannot reach it.
    m_owner = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (!m_owner) m_bus.unregisterObject(objectPath());
    return true;
}

bool SingleInstance::activateRunning(int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(applicationId), objectPath(),
                                                       applicationInterface, QStringLiteral("Activate"));
    call << QVariantMap();
    // Blocks for at most timeoutMs. An error or a timeout gives a reply of another type, hence
    // false.
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate(const QVariantMap& platformData)
{
    Q_EMIT activated();
}

void bringToFront(QWindow* window)
{
    if (!window) return;
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace tarnwell::host
