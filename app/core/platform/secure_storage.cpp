/*
 * Each operation sends a named method with a small argument map over the secure store's channel
 * and awaits the answer. Platform failures are not caught here and reach the awaiting caller. Keys
 * and values are taken by value so that they outlive a suspension.
 */
#include "core/platform/secure_storage.h"

namespace tarnwell::platform {

// Arguments are built before each co_await: GCC 12 mis-compiles string literals inside an awaited
// call's argument list.

QCoro::Task<std::optional<QString>> SecureStorage::read(QString key) const
{
    const QString method = QStringLiteral("read");
    const QVariantMap args{{QStringLiteral("key"), key}};
    const QVariant value = co_await m_channel.invokeMethod(method, args);
    // Tells a missing key apart from a stored empty text.
    if (!value.isValid() || value.isNull()) co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<> SecureStorage::write(QString key, QString value) const
{
    const QString method = QStringLiteral("write");
    const QVariantMap args{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
    co_await m_channel.invokeMethod(method, args);
}

QCoro::Task<> SecureStorage::remove(QString key) const
{
    const QString method = QStringLiteral("delete");
    const QVariantMap args{{QStringLiteral("key"), key}};
    co_await m_channel.invokeMethod(method, args);
}

} // namespace tarnwell::platform
