#include "main_window.h"

#include "generated_plugin_registrant.h"
#include "main.h"
#include "web_view_plugin.h"
#include "window_geometry.h"

#include <QQmlEngine>
#include <QSettings>

namespace tarnwell::host {

MainWindow::MainWindow(platform::ChannelRegistry* channels)
{
    setTitle(QStringLiteral("Tarnwell"));
    setMinimumSize(QSize(360, 560));
    const QRect frame(0, 0, 1200, 800);
    resize(frame.size());
    // The size, position and maximised state the broker left it in win over the default frame.
    auto* geometry = new WindowGeometry(
        this, std::make_unique<QSettings>(QStringLiteral("Tarnwell"), QStringLiteral("preferences")));
    geometry->restore();
    engine()->addImportPath(plugins::webViewImportPath());
    // App's entry runs from the event loop, so the services below are registered before its first call.
    app::main(this, channels);
    RegisterGeneratedPlugins(*channels);
}

} // namespace tarnwell::host
