#pragma once
// Secret Service (gnome-keyring, KWallet) behind the secure store channel. A locked or missing
// keyring is an error; values never fall back to a plain file.

namespace tarnwell::platform {
class ChannelRegistry;
}

namespace tarnwell::plugins {

// Methods: read {key} -> text or null; write {key, value}; delete {key}.
void registerSecureStore(platform::ChannelRegistry& registry);

} // namespace tarnwell::plugins
