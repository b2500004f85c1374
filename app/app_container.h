#pragma once
// The run's container with the features wired in: the core layer knows none of them.

class QObject;

namespace tarnwell::platform {
class ChannelRegistry;
}
namespace tarnwell::di {
class Container;
}

namespace tarnwell::app {

di::Container* makeContainer(platform::ChannelRegistry* channels, bool firebaseInitialized, QObject* parent = nullptr);

} // namespace tarnwell::app
