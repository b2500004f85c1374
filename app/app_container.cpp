#include "app_container.h"

#include "core/di/container.h"
#include "features/quotes/presentation/quote_notification_coordinator.h"
#include "features/settings/data/microphone_choice.h"

namespace tarnwell::app {

di::Container* makeContainer(platform::ChannelRegistry* channels, bool firebaseInitialized, QObject* parent)
{
    auto* container = new di::Container(channels, firebaseInitialized, parent);
    new quotes::QuoteNotificationCoordinator(container);
    // The recogniser listens to the broker's microphone from the first listen on.
    features::microphoneChoiceProvider(*container);
    return container;
}

} // namespace tarnwell::app
