/*
 * Answers preference calls from a QSettings store that is opened anew for each call, so no state
 * is kept here between calls. Reads return straight away, while "set" and "remove" continue to a
 * shared step that writes to disk and checks the outcome.
 */
#include "preferences_plugin.h"

#include "core/platform/channels.h"

#include <QSettings>

namespace tarnwell::plugins {

namespace {

using platform::PlatformException;

QCoro::Task<QVariant> handle(QString method, QVariant arguments)
{
    QSettings settings(QStringLiteral("Tarnwell"), QStringLiteral("preferences"));
    const QVariantMap args = arguments.toMap();
    const QString key = args.value(QStringLiteral("key")).toString();
    // Handled before the key check because it takes no key.
    if (method == QLatin1String("keys")) co_return QVariant(settings.allKeys());
    // This comes before the method name is checked, so an unknown method without a key reports
    // bad-arguments.
    if (key.isEmpty()) throw PlatformException(QStringLiteral("bad-arguments"), QStringLiteral("A key is required"));
    if (method == QLatin1String("get")) co_return settings.value(key);
    if (method == QLatin1String("set")) {
        settings.setValue(key, args.value(QStringLiteral("value")));
    } else if (method == QLatin1String("remove")) {
        settings.remove(key);
    } else {
        throw PlatformException(QStringLiteral("not-implemented"),
                                QStringLiteral("Unknown preferences method ") + method);
    }
    // Writing is otherwise deferred; syncing now lets status() show a failed write while the
    // caller can still be told.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw PlatformException(QStringLiteral("write-failed"), QStringLiteral("Preferences could not be saved"));
    co_return QVariant();
}

} // namespace

void registerPreferences(platform::ChannelRegistry& registry)
{
    registry.setMethodHandler(
        QString::fromLatin1(platform::channel::preferences),
        [](const QString& method, const QVariant& arguments) { return handle(method, arguments); });
}

} // namespace tarnwell::plugins
