#pragma once
// The error with a user-facing message that sign-in raises.

#include <QString>

#include <exception>
#include <optional>

namespace tarnwell::api {

class ApiException : public std::exception {
public:
    explicit ApiException(QString message, std::optional<int> statusCode = std::nullopt);

    const QString& message() const { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }
    // "ApiException: <message> (status: <code or null>)"
    QString toString() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    QByteArray m_what;
};

} // namespace tarnwell::api
