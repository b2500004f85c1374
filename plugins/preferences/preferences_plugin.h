#pragma once
// A plain key-value preference store (not for secrets) behind the preferences channel.

namespace tarnwell::platform {
class ChannelRegistry;
}

namespace tarnwell::plugins {

// Methods: get {key} -> value or null; set {key, value}; remove {key}; keys -> list.
void registerPreferences(platform::ChannelRegistry& registry);

} // namespace tarnwell::plugins
