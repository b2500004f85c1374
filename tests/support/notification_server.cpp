/*
 * Runs dunst as a child process and talks to it through separate, short-lived dunstctl processes.
 * start() has to succeed before control() has a server to ask, and the destructor ends the child.
 */
#include "notification_server.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QTest>

namespace tarnwell::testing {

bool NotificationServer::start()
{
    m_process.start(QStringLiteral("dunst"), {});
    if (!m_process.waitForStarted()) return false;
    // A started process has not necessarily claimed its bus name yet, so the name is polled every
    // 50 ms for up to 10 seconds. qWait keeps the event loop turning meanwhile.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.Notifications")))
            return true;
        QTest::qWait(50);
    }
    return false;
}

void NotificationServer::stop()
{
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    m_process.waitForFinished(3000);
}

QString NotificationServer::control(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("dunstctl"), args);
    // Blocks for up to 10 seconds; a tool that cannot start yields an empty string.
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace tarnwell::testing
