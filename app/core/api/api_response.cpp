/*
 * Formats the exception's text once, at construction, so that what() can return a pointer into
 * bytes the object owns.
 */
#include "core/api/api_response.h"

namespace tarnwell::api {

// toString() reads the other two members, so m_what must stay declared after them.
ApiException::ApiException(QString message, std::optional<int> statusCode)
    : m_message(std::move(message))
    , m_statusCode(statusCode)
    , m_what(toString().toUtf8())
{}

QString ApiException::toString() const
{
    return QStringLiteral("ApiException: %1 (status: %2)")
        .arg(m_message, m_statusCode ? QString::number(*m_statusCode) : QStringLiteral("null"));
}

} // namespace tarnwell::api
