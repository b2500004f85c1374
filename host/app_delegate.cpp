#include "app_delegate.h"

#include "single_instance.h"

#include <QIcon>

namespace tarnwell::host {

AppDelegate::AppDelegate(int& argc, char** argv)
    : QGuiApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tarnwell"));
    setOrganizationName(QStringLiteral("Tarnwell"));
    setApplicationVersion(QStringLiteral("1.0.0"));
    // Lets the desktop match the window to its menu entry and icon.
    setDesktopFileName(QString::fromLatin1(applicationId));
    setWindowIcon(QIcon::fromTheme(QString::fromLatin1(applicationId), QIcon(QStringLiteral(":/icons/tarnwell.png"))));
    setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

} // namespace tarnwell::host
