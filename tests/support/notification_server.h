#pragma once
// A real desktop notification server (dunst) on the test's private session bus, and its control
// tool for what a broker would see and click.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tarnwell::testing {

class NotificationServer {
public:
    ~NotificationServer() { stop(); }

    // Starts dunst and waits until it owns the Notifications name on the session bus.
    bool start();
    void stop();

    // Runs dunstctl with the arguments and gives its trimmed output.
    static QString control(const QStringList& args);
    // How many notifications are on screen, as dunstctl writes it.
    static QString displayed() { return control({QStringLiteral("count"), QStringLiteral("displayed")}); }

private:
    QProcess m_process;
};

} // namespace tarnwell::testing
