#include "app_delegate.h"

namespace tarnwell::host {

AppDelegate::AppDelegate(int& argc, char** argv)
    : QGuiApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tarnwell"));
    setOrganizationName(QStringLiteral("Tarnwell"));
    setApplicationVersion(QStringLiteral("1.0.0"));
    setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

} // namespace tarnwell::host
