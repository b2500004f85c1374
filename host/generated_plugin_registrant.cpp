/*
 * Passes a single channel registry through the register functions of seven plugins, one after
 * another, so that each can attach its handlers to it.
 */
#include "generated_plugin_registrant.h"

#include "local_notifications_plugin.h"
#include "preferences_plugin.h"
#include "push_core_plugin.h"
#include "push_messaging_plugin.h"
#include "secure_store_plugin.h"
#include "speech_recognition_plugin.h"
#include "web_view_plugin.h"

namespace tarnwell::host {

void RegisterGeneratedPlugins(platform::ChannelRegistry& registry)
{
    // No resource path is passed, so push core reads its configuration from the default path
    // declared in its header.
    plugins::registerPushCore(registry);           // 1 push core
    plugins::registerPushMessaging(registry);      // 2 push messaging
    plugins::registerLocalNotifications(registry); // 3 local notifications
    plugins::registerSecureStore(registry);        // 4 secure store
    plugins::registerPreferences(registry);        // 5 preferences
    plugins::registerSpeechRecognition(registry);  // 6 speech recognition
    plugins::registerWebView(registry);            // 7 web view
}

} // namespace tarnwell::host
