#pragma once
// Request options, answers and request errors of the HTTP layer.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwell::api {

using Json = nlohmann::ordered_json;
using Headers = QMap<QString, QString>;
using QueryParameters = std::vector<std::pair<QString, QString>>;

// Answers are read whole into memory: a larger one is refused, and its transfer stopped as soon
// as it passes the limit.
inline constexpr qint64 kDefaultMaxResponseBytes = 8 * 1024 * 1024;

struct BaseOptions {
    QString baseUrl;
    std::chrono::milliseconds connectTimeout{0}; // 0: none
    // From the request being sent to the last byte of the answer, however steadily it arrives.
    std::chrono::milliseconds receiveTimeout{0}; // 0: none
    qint64 maxResponseBytes = kDefaultMaxResponseBytes;
    Headers headers;
    std::function<bool(int)> validateStatus = [](int s) { return s >= 200 && s <= 299; };
};

struct RequestOptions {
    QString method = QStringLiteral("GET");
    QString path;
    QString baseUrl;
    QueryParameters queryParameters;
    Headers headers;
    std::optional<Json> data; // absent: no body at all
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    qint64 maxResponseBytes = kDefaultMaxResponseBytes; // of the body as received, after decompression
    std::function<bool(int)> validateStatus;

    QUrl uri() const;
};

struct Response {
    int statusCode = 0;
    Json data; // decoded JSON; the text itself for other content; null when empty
    QList<QPair<QByteArray, QByteArray>> headers;
    RequestOptions requestOptions;
};

enum class RequestErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    unknown,
};
QString kindName(RequestErrorKind kind);

class RequestError : public std::exception {
public:
    RequestError(RequestErrorKind kind, std::optional<QString> message, RequestOptions options, QString error = {},
                 std::optional<Response> response = std::nullopt);

    RequestErrorKind kind() const { return m_kind; }
    const std::optional<QString>& message() const { return m_message; }
    const RequestOptions& requestOptions() const { return m_options; }
    const QString& error() const { return m_error; }
    const std::optional<Response>& response() const { return m_response; }
    std::optional<int> statusCode() const
    {
        return m_response ? std::optional<int>(m_response->statusCode) : std::nullopt;
    }

    QString toString() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    RequestErrorKind m_kind;
    std::optional<QString> m_message;
    RequestOptions m_options;
    QString m_error;
    std::optional<Response> m_response;
    QByteArray m_what;
};

} // namespace tarnwell::api
