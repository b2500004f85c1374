#pragma once
// The embedded web view's engine. Its initialisation must come before the application object.

namespace tarnwell::platform {
class ChannelRegistry;
}

namespace tarnwell::plugins {

// Call first thing in the host's main, before QGuiApplication exists.
void initializeWebEngine();

// Methods: isAvailable -> bool.
void registerWebView(platform::ChannelRegistry& registry);

} // namespace tarnwell::plugins
