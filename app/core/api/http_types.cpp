/*
 * Builds the request URL and the texts that describe a failed request. The error text is put
 * together once, when a RequestError is constructed, and what() hands out that stored copy.
 */
#include "core/api/http_types.h"

#include <QUrlQuery>

namespace tarnwell::api {

QUrl RequestOptions::uri() const
{
    QUrl url(baseUrl + path);
    if (!queryParameters.empty()) {
        QUrlQuery query;
        // Encoding each part first keeps delimiters inside it as data: the value "a&b" goes in as
        // "a%26b" and stays one value instead of starting a second parameter.
        for (const auto& [k, v] : queryParameters)
            query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(k)),
                               QString::fromLatin1(QUrl::toPercentEncoding(v)));
        url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
}

QString kindName(RequestErrorKind kind)
{
    switch (kind) {
    case RequestErrorKind::connectionTimeout:
        return QStringLiteral("connectionTimeout");
    case RequestErrorKind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case RequestErrorKind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case RequestErrorKind::badCertificate:
        return QStringLiteral("badCertificate");
    case RequestErrorKind::badResponse:
        return QStringLiteral("badResponse");
    case RequestErrorKind::cancel:
        return QStringLiteral("cancel");
    case RequestErrorKind::connectionError:
        return QStringLiteral("connectionError");
    case RequestErrorKind::unknown:
        return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

// m_what is declared last because toString() reads m_kind, m_message and m_error, which must be
// initialised before it.
RequestError::RequestError(RequestErrorKind kind, std::optional<QString> message, RequestOptions options, QString error,
                           std::optional<Response> response)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_options(std::move(options))
    , m_error(std::move(error))
    , m_response(std::move(response))
    , m_what(toString().toUtf8())
{}

QString RequestError::toString() const
{
    QString text = QStringLiteral("RequestError [%1]: %2").arg(kindName(m_kind), m_message.value_or(QString()));
    // An error that only repeats the message is left out: with "timed out" in both the text is one
    // line, with a different error it gains a second.
    if (!m_error.isEmpty() && m_error != m_message.value_or(QString())) text += QStringLiteral("\nError: ") + m_error;
    return text;
}

} // namespace tarnwell::api
