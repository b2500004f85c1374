/*
 * Writes one block of lines per request, response or failure and changes none of them. Headers are
 * filtered here, while bodies pass through the log helpers before they are written. The request
 * and response hooks only log; the error hook must also hand the error on.
 */
#include "core/auth/request_logger.h"

#include "core/log/log.h"

namespace tarnwell::auth {

using log::Tag;

QCoro::Task<> RequestLogger::onRequest(api::RequestOptions& options)
{
    log::line(Tag::AuthApi, QStringLiteral("*** Request ***"));
    log::line(Tag::AuthApi, QStringLiteral("uri: ") + options.uri().toString());
    log::line(Tag::AuthApi, QStringLiteral("method: ") + options.method);
    log::line(Tag::AuthApi, QStringLiteral("connectTimeout: %1 ms, receiveTimeout: %2 ms")
                                .arg(options.connectTimeout.count())
                                .arg(options.receiveTimeout.count()));
    log::line(Tag::AuthApi, QStringLiteral("headers:"));
    // Header names are case-insensitive, so the comparison is too: "authorization" is left out
    // just like "Authorization".
    for (auto it = options.headers.cbegin(); it != options.headers.cend(); ++it)
        if (it.key().compare(QLatin1String("Authorization"), Qt::CaseInsensitive) != 0)
            log::line(Tag::AuthApi, QStringLiteral(" %1: %2").arg(it.key(), it.value()));
    if (options.data) log::line(Tag::AuthApi, QStringLiteral("data: ") + log::redactedText(*options.data));
    co_return;
}

void RequestLogger::onResponse(const api::Response& response)
{
    log::line(Tag::AuthApi, QStringLiteral("*** Response ***"));
    log::line(Tag::AuthApi, QStringLiteral("uri: ") + response.requestOptions.uri().toString());
    log::line(Tag::AuthApi, QStringLiteral("data: ") + log::bodySummary(response.data));
}

QCoro::Task<> RequestLogger::onError(api::RequestError error, api::ErrorHandler handler)
{
    log::line(Tag::AuthApi, QStringLiteral("*** RequestError ***"));
    log::line(Tag::AuthApi, QStringLiteral("uri: ") + error.requestOptions().uri().toString());
    log::line(Tag::AuthApi, error.toString());
    // A failure may carry no response, and then the block ends with the error text.
    if (const auto& r = error.response()) {
        log::line(Tag::AuthApi, QStringLiteral("*** Response ***"));
        log::line(Tag::AuthApi, QStringLiteral("uri: ") + r->requestOptions.uri().toString());
        log::line(Tag::AuthApi, QStringLiteral("data: ") + log::bodySummary(r->data));
    }
    // Comes last because the move gives the error away, and the lines above still read from it.
    handler.next(std::move(error));
    co_return;
}

} // namespace tarnwell::auth
