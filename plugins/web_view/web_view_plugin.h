#pragma once
// The embedded web view. Its engine is not loaded at start: the first page that imports
// Tarnwell.WebView brings QtWebEngine with it. Start-up only makes the window's OpenGL context
// shareable, which the engine needs and which must happen before the application object exists.

#include <QString>

namespace tarnwell::platform {
class ChannelRegistry;
}

namespace tarnwell::plugins {

// Call first thing in the host's main, before QGuiApplication exists.
void prepareWebEngine();

// Where the web view's QML module lives, beside the installed or built libraries; needs the
// application object.
QString webViewImportPath();

// Methods: isAvailable -> bool.
void registerWebView(platform::ChannelRegistry& registry);

} // namespace tarnwell::plugins
