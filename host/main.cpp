#include "app_delegate.h"
#include "core/platform/channels.h"
#include "main_window.h"
#include "web_view_plugin.h"

#include <QQuickStyle>

int main(int argc, char** argv)
{
    tarnwell::plugins::prepareWebEngine();
    // Log lines carry their own "[TAG]" prefix.
    qSetMessagePattern(QStringLiteral("%{if-warning}warning: %{endif}%{if-critical}error: %{endif}%{message}"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    tarnwell::host::AppDelegate app(argc, argv);
    tarnwell::platform::ChannelRegistry channels;
    tarnwell::host::MainWindow window(&channels);
    window.show();
    return app.exec();
}
