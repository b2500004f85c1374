/*
 * Loads and checks the push configuration, then hands it to the app through the "initializeApp"
 * method. loadPushConfig() returns a map only after all its checks have passed and otherwise
 * throws, so the handler needs no checks of its own. The handler keeps the first successful result
 * and answers later calls from it.
 */
#include "push_core_plugin.h"

#include "core/platform/channels.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <memory>

namespace tarnwell::plugins {

using platform::PlatformException;

QVariantMap loadPushConfig(const QString& configResource)
{
    QFile file(configResource);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformException(QStringLiteral("no-config"),
                                QStringLiteral("No push configuration resource %1 in this build").arg(configResource));
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw PlatformException(QStringLiteral("bad-config"),
                                QStringLiteral("Push configuration is not a JSON object: %1").arg(error.errorString()));
    const QJsonObject o = doc.object();
    // A number or an empty string fails just as a missing key does.
    for (const char* key : {"projectId", "relayUrl"}) {
        if (!o.value(QLatin1String(key)).isString() || o.value(QLatin1String(key)).toString().isEmpty())
            throw PlatformException(QStringLiteral("bad-config"),
                                    QStringLiteral("Push configuration lacks the text \"%1\"").arg(QLatin1String(key)));
    }
    const QUrl relay(o.value(QLatin1String("relayUrl")).toString());
    if (!relay.isValid() || relay.scheme() != QLatin1String("https"))
        throw PlatformException(QStringLiteral("bad-config"), QStringLiteral("Push relay must be an https address"));
    // Returns the whole object, including keys that are not checked above.
    return o.toVariantMap();
}

void registerPushCore(platform::ChannelRegistry& registry, QString configResource)
{
    // Sits behind a shared pointer because the lambda's call operator is const and could not
    // assign to a map captured by value.
    auto app = std::make_shared<QVariantMap>();
    registry.setMethodHandler(QString::fromLatin1(platform::channel::pushCore),
                              [app, configResource](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
                                  if (method != QLatin1String("initializeApp"))
                                      throw PlatformException(QStringLiteral("not-implemented"),
                                                              QStringLiteral("Unknown push core method ") + method);
                                  // Empty means not loaded yet: a loaded map has at least the two
                                  // required keys. A failed load throws before the assignment, so
                                  // the next call tries again.
                                  if (app->isEmpty()) *app = loadPushConfig(configResource);
                                  co_return QVariant(*app);
                              });
}

} // namespace tarnwell::plugins
