#pragma once
// A small JSON-over-HTTPS client on QNetworkAccessManager with a chain of queued interceptors:
// request hooks run one at a time in arrival order, and so do error hooks, each waiting until the
// previous one has passed its error on or completed its call.

#include "core/api/http_types.h"
#include "core/async/async_mutex.h"
#include "core/async/deferred.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <variant>

class QNetworkAccessManager;

namespace tarnwell::api {

// How an error hook settles its call: pass the error on, or complete the call with an answer.
class ErrorHandler {
public:
    using Outcome = std::variant<Response, RequestError>;

    void next(RequestError error) { m_outcome.complete(Outcome{std::move(error)}); }
    void reject(RequestError error) { m_outcome.complete(Outcome{std::move(error)}); }
    void resolve(Response response) { m_outcome.complete(Outcome{std::move(response)}); }
    bool isSettled() const { return m_outcome.isDone(); }
    const Deferred<Outcome>& outcome() const { return m_outcome; }

private:
    Deferred<Outcome> m_outcome;
};

class Interceptor {
public:
    virtual ~Interceptor() = default;
    virtual QCoro::Task<> onRequest(RequestOptions& options) { co_return; }
    virtual void onResponse(const Response& response) {}
    // Must settle the handler, now or later; the default passes the error on.
    virtual QCoro::Task<> onError(RequestError error, ErrorHandler handler)
    {
        handler.next(std::move(error));
        co_return;
    }
};

class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(BaseOptions options, QObject* parent = nullptr);
    ~HttpClient() override;

    const BaseOptions& options() const { return m_options; }
    void addInterceptor(std::shared_ptr<Interceptor> interceptor);
    const std::vector<std::shared_ptr<Interceptor>>& interceptors() const { return m_interceptors; }

    RequestOptions makeRequest(QString method, QString path, std::optional<Json> body = std::nullopt,
                               QueryParameters query = {}) const;

    // maxResponseBytes, when given, replaces the client's limit for this call.
    QCoro::Task<Response> get(QString path, QueryParameters query = {},
                              std::optional<qint64> maxResponseBytes = std::nullopt);
    QCoro::Task<Response> post(QString path, std::optional<Json> body = std::nullopt,
                               std::optional<qint64> maxResponseBytes = std::nullopt);
    QCoro::Task<Response> fetch(RequestOptions options);

private:
    QCoro::Task<Response> send(RequestOptions options);

    BaseOptions m_options;
    QNetworkAccessManager* m_network;
    std::vector<std::shared_ptr<Interceptor>> m_interceptors;
    // Shared with the calls in flight: a call the client outlived still releases its turn safely.
    std::shared_ptr<AsyncMutex> m_requestQueue = std::make_shared<AsyncMutex>();
    std::shared_ptr<AsyncMutex> m_errorQueue = std::make_shared<AsyncMutex>();
};

} // namespace tarnwell::api
