#pragma once

#include <QGuiApplication>

namespace tarnwell::host {

// The application object: closing the main window ends the program.
class AppDelegate : public QGuiApplication {
    Q_OBJECT
public:
    AppDelegate(int& argc, char** argv);

    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
};

} // namespace tarnwell::host
