#pragma once

#include <QQuickView>

namespace tarnwell::platform {
class ChannelRegistry;
}

namespace tarnwell::host {

// The main window: starts the engine with App's entry and registers the platform services.
class MainWindow : public QQuickView {
    Q_OBJECT
public:
    explicit MainWindow(platform::ChannelRegistry* channels);
};

} // namespace tarnwell::host
