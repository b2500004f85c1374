#pragma once
// Push messaging on the desktop: there is no vendor push service, so device tokens and messages
// come from the push relay named in the push configuration resource.

#include "push_core_plugin.h"

#include <QString>

namespace tarnwell::platform {
class ChannelRegistry;
}

namespace tarnwell::plugins {

// Methods on "tarnwell/push_messaging":
//   registerBackgroundHandler -> null (the app only runs in the foreground here)
//   requestPermission -> {authorizationStatus}: "authorized" when a desktop notification service
//       is on the session bus (running or startable), else "denied"
//   getToken -> the device's push token from the relay, kept for the run (raises when the relay
//       or the configuration fails)
//   getInitialMessage -> null (no app is launched by a message here)
//   deleteToken -> null: stops receiving and forgets the token; the next getToken asks for a new one
// Streams: tokenRefresh (a new token after the relay forgot the old one), onMessage (messages
// received while listening), onMessageOpenedApp (never fires: openings come from the desktop
// notifications' own stream).
void registerPushMessaging(platform::ChannelRegistry& registry, QString configResource = kPushConfigResource);

} // namespace tarnwell::plugins
