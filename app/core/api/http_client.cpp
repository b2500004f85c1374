/*
 * Carries an HTTP call from its options to a decoded answer, as coroutines over Qt's network
 * classes. get() and post() copy the client's defaults into a RequestOptions for fetch(), which
 * runs the request hooks, lets send() do the exchange, and on a RequestError passes the failure
 * through the error hooks until one supplies a response. send() returns only a complete answer
 * with an accepted status and throws for the rest. The client may be destroyed while a call is
 * suspended, so fetch() holds shared copies of what it needs and checks between steps.
 */
#include "core/api/http_client.h"

#include "config/environment.h"
#include "core/api/reply_finished.h"
#include "core/json/json_decode.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace tarnwell::api {

namespace {

Json decodeBody(const QByteArray& bytes, const QString& contentType, bool* malformed)
{
    *malformed = false;
    // An empty body is not malformed, whatever its content type says.
    if (bytes.isEmpty()) return Json();
    if (contentType.contains(QLatin1String("json"), Qt::CaseInsensitive)) {
        auto parsed = json::tryDecode(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        // The raw text is kept and only the flag is raised, so that send() can judge the status
        // first: a 500 with broken JSON is reported as a 500.
        if (!parsed) {
            *malformed = true;
            return Json(bytes.toStdString());
        }
        return std::move(*parsed);
    }
    // Going through QString replaces invalid UTF-8 sequences, so the stored string is valid UTF-8.
    return Json(QString::fromUtf8(bytes).toStdString());
}

constexpr qint64 kReadAhead = 256 * 1024;

// Uses a larger unit only when it divides evenly: 5242880 gives "5 MiB", 2048 gives "2 KiB", and
// 1536 stays "1536 bytes".
QString sizeText(qint64 bytes)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0) return QStringLiteral("%1 MiB").arg(bytes / mebibyte);
    if (bytes >= 1024 && bytes % 1024 == 0) return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// Consulted only when no HTTP status arrived. The time-outs and aborts that send() causes itself
// are sorted out before this.
RequestErrorKind kindForNetworkError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return RequestErrorKind::badCertificate;
    case QNetworkReply::OperationCanceledError:
        return RequestErrorKind::cancel;
    case QNetworkReply::TimeoutError:
        return RequestErrorKind::connectionTimeout;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownNetworkError:
        return RequestErrorKind::connectionError;
    default:
        return RequestErrorKind::unknown;
    }
}

} // namespace

HttpClient::HttpClient(BaseOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_network(new QNetworkAccessManager(this))
{
    // Answers are never cached and cookies are never kept: every call carries its own credentials.
    m_network->setCookieJar(nullptr);
    // A redirect would carry the bearer token or a re-posted body to whatever host it names.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpClient::~HttpClient() = default;

void HttpClient::addInterceptor(std::shared_ptr<Interceptor> interceptor)
{
    m_interceptors.push_back(std::move(interceptor));
}

// Copies the defaults into the request, so a change for one call, such as its size limit, leaves
// the client's own options alone.
RequestOptions HttpClient::makeRequest(QString method, QString path, std::optional<Json> body,
                                       QueryParameters query) const
{
    RequestOptions o;
    o.method = std::move(method);
    o.path = std::move(path);
    o.baseUrl = m_options.baseUrl;
    o.queryParameters = std::move(query);
    o.headers = m_options.headers;
    o.data = std::move(body);
    o.connectTimeout = m_options.connectTimeout;
    o.receiveTimeout = m_options.receiveTimeout;
    o.maxResponseBytes = m_options.maxResponseBytes;
    o.validateStatus = m_options.validateStatus;
    return o;
}

QCoro::Task<Response> HttpClient::get(QString path, QueryParameters query, std::optional<qint64> maxResponseBytes)
{
    RequestOptions o = makeRequest(QStringLiteral("GET"), std::move(path), std::nullopt, std::move(query));
    if (maxResponseBytes) o.maxResponseBytes = *maxResponseBytes;
    return fetch(std::move(o));
}

QCoro::Task<Response> HttpClient::post(QString path, std::optional<Json> body, std::optional<qint64> maxResponseBytes)
{
    RequestOptions o = makeRequest(QStringLiteral("POST"), std::move(path), std::move(body));
    if (maxResponseBytes) o.maxResponseBytes = *maxResponseBytes;
    return fetch(std::move(o));
}

QCoro::Task<Response> HttpClient::fetch(RequestOptions options)
{
    QPointer<HttpClient> self(this);
    // Interceptors are shared so that they outlive this client while a hook runs.
    const auto interceptors = m_interceptors;
    // Shared copies keep the locks alive until their guards are released, even if the client is
    // gone by then.
    const std::shared_ptr<AsyncMutex> requestQueue = m_requestQueue;
    const std::shared_ptr<AsyncMutex> errorQueue = m_errorQueue;
    {
        // Request hooks run for one call at a time. The guard ends with this block, before send(),
        // so the transfers themselves can overlap.
        auto guard = co_await requestQueue->lock();
        // Signed out or shut down while waiting: what the hooks use went with the client, and
        // nothing is left to send the call with.
        for (const auto& i : interceptors) {
            if (!self) break;
            co_await i->onRequest(options);
        }
    }
    if (!self) throw RequestError(RequestErrorKind::cancel, QStringLiteral("Request cancelled"), options);

    // Kept outside the handler because co_await is not allowed inside a catch block.
    std::optional<RequestError> failure;
    try {
        Response response = co_await send(options);
        for (const auto& i : interceptors)
            i->onResponse(response);
        co_return response;
    } catch (const RequestError& e) {
        failure = e;
    }
    // With the client gone the error hooks are skipped, as what they rely on may be gone too.
    if (!self) throw *failure;

    // Held until the outcome is known, so failures are handled one after another. If two calls
    // sent with token A both get a 401, the first refreshes to B, and the second then finds B in
    // the store and only needs a replay.
    auto guard = co_await errorQueue->lock();
    for (const auto& i : interceptors) {
        if (!self) throw *failure;
        // The hook gets a copy and the outcome is awaited on this one, so a hook may return first
        // and settle the call later.
        ErrorHandler handler;
        co_await i->onError(*failure, handler);
        auto outcome = co_await handler.outcome();
        if (auto* response = std::get_if<Response>(&outcome)) co_return std::move(*response);
        // The next interceptor sees this error, which may differ from the one send() threw. After
        // the last one it goes to the caller.
        failure = std::get<RequestError>(std::move(outcome));
    }
    throw *failure;
}

// Performs one exchange without hooks or retries. The order of the checks after the wait matters,
// since an abort made here also looks like a network error, and a bad status outranks a malformed
// body.
QCoro::Task<Response> HttpClient::send(RequestOptions options)
{
    QNetworkRequest request(options.uri());
    for (auto it = options.headers.cbegin(); it != options.headers.cend(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    request.setSslConfiguration(config::EnvironmentConfig::tlsConfiguration());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    const QByteArray body = options.data ? QByteArray::fromStdString(options.data->dump()) : QByteArray();
    // The reply can vanish together with the client's network manager during the wait, hence the
    // QPointer.
    QPointer<QNetworkReply> reply = options.data
                                        ? m_network->sendCustomRequest(request, options.method.toLatin1(), body)
                                        : m_network->sendCustomRequest(request, options.method.toLatin1());

    // Connect time-out until the request is on the wire, then the receive time-out as one deadline
    // for the whole answer: a server that sends a byte now and then must not hold the call open.
    std::optional<RequestErrorKind> timedOut;
    bool answering = false;
    QTimer timer;
    timer.setSingleShot(true);
    // abort() makes the reply finish, which ends the wait below; timedOut then tells this apart
    // from other cancellations.
    QObject::connect(&timer, &QTimer::timeout, reply, [&] {
        timedOut = answering ? RequestErrorKind::receiveTimeout : RequestErrorKind::connectionTimeout;
        reply->abort();
    });
    auto arm = [&timer](std::chrono::milliseconds ms) {
        // A time-out of zero or less means no limit, and also stops a timer still running from the
        // connect phase.
        if (ms.count() > 0)
            timer.start(ms);
        else
            timer.stop();
    };
    arm(options.connectTimeout);
    const auto startDeadline = [&] {
        // Both requestSent and metaDataChanged lead here. Only the first may arm the timer, or the
        // deadline would be pushed back.
        if (answering) return;
        answering = true;
        arm(options.receiveTimeout);
    };

    // The body is taken as it arrives, with the reply asked to read little ahead of us, so that an
    // answer over the limit is stopped where it passes it rather than read whole.
    reply->setReadBufferSize(kReadAhead);
    QByteArray bytes;
    bool tooLarge = false;
    const auto refuseBeyondLimit = [&](qint64 size) {
        // An answer exactly at the limit passes: with a limit of 1024, 1024 bytes are accepted and
        // 1025 are refused. The flag keeps abort() from being called twice.
        if (tooLarge || size <= options.maxResponseBytes) return;
        tooLarge = true;
        // At once, ahead of what the network thread has already queued. Aborting finishes the
        // call right here: nothing of this frame is touched after it.
        reply->abort();
    };
    // The timer is the context object because it lives in this frame: the connections end with it,
    // so no lambda runs on dead references.
    QObject::connect(reply, &QNetworkReply::requestSent, &timer, startDeadline);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer, [&] {
        startDeadline();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid()) return;
        // Space is reserved only for a length within the limit, so a huge announced size allocates
        // nothing.
        if (length.toLongLong() <= options.maxResponseBytes) bytes.reserve(length.toLongLong());
        refuseBeyondLimit(length.toLongLong());
    });
    // The bytes received are counted as well, because Content-Length may be missing or wrong.
    QObject::connect(reply, &QNetworkReply::readyRead, &timer, [&] {
        bytes += reply->readAll();
        refuseBeyondLimit(bytes.size());
    });

    ReplyFinished wait(reply.data());
    const bool finished = co_await wait;
    timer.stop();
    // The client went with the call unanswered: nothing of the reply is left to read.
    if (!finished) throw RequestError(RequestErrorKind::cancel, QStringLiteral("Request cancelled"), options);
    // Released on every return and throw below. deleteLater() is used because this code may be
    // resumed from within the reply's own signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });

    // Collects what came after the last readyRead. This tail counts towards the limit too, so
    // tooLarge can still be set here.
    if (!tooLarge) {
        bytes += reply->readAll();
        refuseBeyondLimit(bytes.size());
    }

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto netError = reply->error();

    // Must come before the error mapping, where the abort would show up as a cancelled call.
    if (timedOut) {
        const QString text =
            *timedOut == RequestErrorKind::receiveTimeout
                ? QStringLiteral("The service did not answer within %1 ms").arg(options.receiveTimeout.count())
                : QStringLiteral("Could not connect to the service within %1 ms").arg(options.connectTimeout.count());
        throw RequestError(*timedOut, text, options, text);
    }

    if (tooLarge) {
        const QString text = QStringLiteral("The service's answer is larger than the limit of %1")
                                 .arg(sizeText(options.maxResponseBytes));
        // Status and headers are passed along without the body, so the error still says how the
        // service answered.
        std::optional<Response> partial;
        if (statusAttr.isValid()) {
            partial.emplace();
            partial->statusCode = statusAttr.toInt();
            partial->headers = reply->rawHeaderPairs();
            partial->requestOptions = options;
        }
        throw RequestError(RequestErrorKind::unknown, text, options, text, std::move(partial));
    }

    // No status means that no HTTP answer began, for instance an unknown host, a refused
    // connection or a failed TLS handshake.
    if (!statusAttr.isValid()) {
        const QString text = reply->errorString();
        throw RequestError(kindForNetworkError(netError), text, options, text);
    }

    Response response;
    response.statusCode = statusAttr.toInt();
    response.headers = reply->rawHeaderPairs();
    response.requestOptions = options;
    // Under the manual policy a redirect arrives as an ordinary answer. It is refused before
    // validateStatus is asked, so a custom check cannot let one through.
    if (response.statusCode >= 300 && response.statusCode <= 399) {
        // Only the status is kept: nothing of a redirect's answer passes for the service's.
        const QString text = QStringLiteral("Unexpected redirect");
        throw RequestError(RequestErrorKind::badResponse, text, options, text, std::move(response));
    }
    bool malformed = false;
    response.data = decodeBody(bytes, reply->header(QNetworkRequest::ContentTypeHeader).toString(), &malformed);

    // A server that hangs up halfway gives a status but no complete answer.
    if (netError == QNetworkReply::RemoteHostClosedError || netError == QNetworkReply::UnknownNetworkError) {
        const QString text = reply->errorString();
        throw RequestError(RequestErrorKind::connectionError, text, options, text);
    }
    // A custom check replaces the 2xx rule entirely.
    const bool accepted = options.validateStatus ? options.validateStatus(response.statusCode)
                                                 : (response.statusCode >= 200 && response.statusCode <= 299);
    if (!accepted) {
        const QString text = QStringLiteral("The service answered with status %1").arg(response.statusCode);
        // The decoded body travels with the error, so a handler can read what the service said
        // about the refusal.
        throw RequestError(RequestErrorKind::badResponse, text, options, text, std::move(response));
    }
    // Reached only with an accepted status, so this reports a successful answer whose body cannot
    // be parsed.
    if (malformed) {
        const QString text = QStringLiteral("The service sent a malformed JSON answer");
        throw RequestError(RequestErrorKind::unknown, text, options, text, std::move(response));
    }
    co_return response;
}

} // namespace tarnwell::api
