#include "app_delegate.h"

#include "single_instance.h"

#include <QIcon>

namespace tarnwell::host {

AppDelegate::AppDelegate(int& argc, char** argv)
    : QGuiApplication(argc, argv)
{
    // The scene graph's texture atlas defaults to the screen's size, 8 MiB that a software renderer
    // keeps in memory from the first icon on. The app's icons fit in 1 MiB; larger images get a
    // texture of their own as before.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "512");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }
    setApplicationName(QStringLiteral("Tarnwell"));
    setOrganizationName(QStringLiteral("Tarnwell"));
    setApplicationVersion(QStringLiteral("1.0.0"));
    // Lets the desktop match the window to its menu entry and icon.
    setDesktopFileName(QString::fromLatin1(applicationId));
    setWindowIcon(QIcon::fromTheme(QString::fromLatin1(applicationId), QIcon(QStringLiteral(":/icons/tarnwell.png"))));
    setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

} // namespace tarnwell::host
