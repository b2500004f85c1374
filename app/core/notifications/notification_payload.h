#pragma once
// The payload a desktop notification carries for a pushed quote: what opening it hands back.

#include <QString>
#include <QVariant>

namespace tarnwell::notifications {

// The quote id's text form, as for any service value. A value JSON cannot carry (Qt writes a lone
// surrogate in a text as an escape that strict readers refuse) falls back to the id's plain text.
QString notificationPayload(const QVariant& quoteId);

} // namespace tarnwell::notifications
