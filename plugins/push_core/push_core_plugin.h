#pragma once
// Default-app initialisation of push messaging from the push configuration resource that the
// build ships (":/push/push-config.json"); a build without one cannot initialise.

#include <QString>
#include <QVariantMap>

namespace tarnwell::platform {
class ChannelRegistry;
}

namespace tarnwell::plugins {

inline const QString kPushConfigResource = QStringLiteral(":/push/push-config.json");

// Methods: initializeApp -> {projectId, relayUrl, ...}; raises when the resource is missing or unusable.
void registerPushCore(platform::ChannelRegistry& registry, QString configResource = kPushConfigResource);

// The parsed configuration, or a PlatformException saying what is wrong with it.
QVariantMap loadPushConfig(const QString& configResource);

} // namespace tarnwell::plugins
