// What the push relay sends: a poll answer read into the messages the app receives, and a token
// answer; and the push configuration the build ships, read as the push core reads it.

#include "fuzz_support.h"

#include "core/notifications/notification_payload.h"
#include "core/platform/channels.h"
#include "push_core_plugin.h"
#include "relay_answers.h"

#include <QFile>
#include <QTemporaryFile>

using namespace tarnwell;
namespace relay = plugins::relay;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)relay::readToken(bytes);
    if (const auto batch = relay::readBatch(bytes)) {
        for (const QVariantMap& message : batch->messages) {
            // What the app's push service takes from each message.
            (void)message.value(QStringLiteral("messageId")).toString();
            const QVariantMap messageData = message.value(QStringLiteral("data")).toMap();
            const QVariant quoteId = messageData.value(QStringLiteral("quote_id"));
            (void)quoteId.toString();
            // The notification's payload, as the push service builds it.
            if (quoteId.isValid() && !quoteId.isNull()) (void)notifications::notificationPayload(quoteId);
            const QVariantMap notification = message.value(QStringLiteral("notification")).toMap();
            (void)notification.value(QStringLiteral("title")).toString();
        }
    }

    static QTemporaryFile config;
    if (!config.isOpen() && !config.open()) return 0;
    config.resize(0);
    config.seek(0);
    config.write(bytes);
    config.flush();
    try {
        (void)plugins::loadPushConfig(config.fileName());
    } catch (const platform::PlatformException&) {
    }
    return 0;
}
