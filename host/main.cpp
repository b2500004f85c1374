#include "app_delegate.h"
#include "core/platform/channels.h"
#include "main_window.h"
#include "single_instance.h"
#include "web_view_plugin.h"

#include <QQuickStyle>

int main(int argc, char** argv)
{
    tarnwell::plugins::prepareWebEngine();
    // Log lines carry their own "[TAG]" prefix.
    qSetMessagePattern(QStringLiteral("%{if-warning}warning: %{endif}%{if-critical}error: %{endif}%{message}"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    tarnwell::host::AppDelegate app(argc, argv);
    // A second launch hands over to the running window and ends before building its own.
    tarnwell::host::SingleInstance instance;
    if (!instance.claim()) {
        if (instance.activateRunning()) return 0;
        qCritical("Tarnwell is already running in this session but did not answer.");
        return 1;
    }
    tarnwell::platform::ChannelRegistry channels;
    tarnwell::host::MainWindow window(&channels);
    QObject::connect(&instance, &tarnwell::host::SingleInstance::activated, &window,
                     [&window] { tarnwell::host::bringToFront(&window); });
    // Not show(): that would drop a maximised state restored from the last run.
    window.setVisible(true);
    return app.exec();
}
