#pragma once
// Desktop notifications through the freedesktop Notifications service on the session bus.

namespace tarnwell::platform {
class ChannelRegistry;
}

namespace tarnwell::plugins {

// Methods: initialize -> {server, vendor, version} (raises when no notification service answers);
//          show {id, title, body, payload} -> the service's notification id.
// Stream "tarnwell/local_notifications/taps": the payload of each notification the user opens.
void registerLocalNotifications(platform::ChannelRegistry& registry);

} // namespace tarnwell::plugins
