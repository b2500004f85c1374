#include "core/platform/preferences.h"

namespace tarnwell::platform {

// Arguments are built before each co_await: GCC 12 mis-compiles string literals inside an awaited
// call's argument list.

QCoro::Task<QVariant> Preferences::value(QString key) const
{
    const QString method = QStringLiteral("get");
    const QVariantMap args{{QStringLiteral("key"), key}};
    co_return co_await m_channel.invokeMethod(method, args);
}

QCoro::Task<> Preferences::setValue(QString key, QVariant value) const
{
    const QString method = QStringLiteral("set");
    const QVariantMap args{{QStringLiteral("key"), key}, {QStringLiteral("value"), value}};
    co_await m_channel.invokeMethod(method, args);
}

QCoro::Task<> Preferences::remove(QString key) const
{
    const QString method = QStringLiteral("remove");
    const QVariantMap args{{QStringLiteral("key"), key}};
    co_await m_channel.invokeMethod(method, args);
}

} // namespace tarnwell::platform
