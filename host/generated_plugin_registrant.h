#pragma once

namespace tarnwell::platform {
class ChannelRegistry;
}

namespace tarnwell::host {

// Registers the platform services in their fixed order.
void RegisterGeneratedPlugins(platform::ChannelRegistry& registry);

} // namespace tarnwell::host
