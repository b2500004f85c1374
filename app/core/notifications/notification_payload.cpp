/*
 * Wraps the id in a one-element array, since a JSON document holds only an array or object, then
 * decodes it and returns that element's text form, or the plain text if decoding fails.
 */
#include "core/notifications/notification_payload.h"

#include "core/json/json_decode.h"
#include "core/json/json_text.h"

#include <QJsonDocument>
#include <QVariantList>

namespace tarnwell::notifications {

QString notificationPayload(const QVariant& quoteId)
{
    const QByteArray text = QJsonDocument::fromVariant(QVariantList{quoteId}).toJson(QJsonDocument::Compact);
    const auto decoded = json::tryDecode(std::string_view(text.constData(), std::size_t(text.size())));
    if (decoded && decoded->is_array() && decoded->size() == 1) return json::textForm(decoded->front());
    return quoteId.toString();
}

} // namespace tarnwell::notifications
