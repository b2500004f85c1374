/*
 * Turns the relay's JSON answers into the values PushRelayClient works with. Both readers go
 * through resultOf, which makes an empty object of a malformed body, so each has one way to report
 * failure: nullopt for a batch, an empty string for a token.
 */
#include "relay_answers.h"

#include "core/log/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarnwell::plugins::relay {

namespace {

// The service's {"status", "message", "result"} envelope; an empty object when it is not one.
QJsonObject resultOf(const QByteArray& body)
{
    const auto doc = QJsonDocument::fromJson(body);
    return doc.object().value(QLatin1String("result")).toObject();
}

} // namespace

std::optional<Batch> readBatch(const QByteArray& body)
{
    const QJsonObject result = resultOf(body);
    const QJsonValue messages = result.value(QLatin1String("messages"));
    // An empty list with a numeric cursor passes and gives a batch without messages.
    if (!messages.isArray() || !result.value(QLatin1String("cursor")).isDouble()) return std::nullopt;
    Batch batch;
    batch.cursor = result.value(QLatin1String("cursor")).toInteger();
    for (const QJsonValue& item : messages.toArray()) {
        QJsonObject message = item.toObject();
        if (!item.isObject() || !message.value(QLatin1String("messageId")).isString()) {
            log::line(log::Tag::Push, QStringLiteral("Push relay message without an id, ignored"));
            // Only this entry is lost: the cursor read above stands, and the rest of the list
            // still goes through.
            continue;
        }
        message.remove(QLatin1String("seq"));
        const QJsonValue notification = message.value(QLatin1String("notification"));
        // An absent key reads as Undefined, so it is filled in just like one of the wrong type.
        if (!notification.isObject()) message.insert(QLatin1String("notification"), QJsonValue::Null);
        if (!message.value(QLatin1String("data")).isObject()) message.insert(QLatin1String("data"), QJsonObject());
        batch.messages.push_back(message.toVariantMap());
    }
    return batch;
}

QString readToken(const QByteArray& body)
{
    return resultOf(body).value(QLatin1String("token")).toString();
}

} // namespace tarnwell::plugins::relay
