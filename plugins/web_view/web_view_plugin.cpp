#include "web_view_plugin.h"

#include "core/platform/channels.h"

#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace tarnwell::plugins {

namespace {
bool s_initialized = false;
}

void initializeWebEngine()
{
    QtWebEngineQuick::initialize();
    s_initialized = true;
}

void registerWebView(platform::ChannelRegistry& registry)
{
    registry.setMethodHandler(QString::fromLatin1(platform::channel::webView),
                              [](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
                                  if (method == QLatin1String("isAvailable")) co_return QVariant(s_initialized);
                                  throw platform::PlatformException(QStringLiteral("not-implemented"),
                                                                    QStringLiteral("Unknown web view method ")
                                                                        + method);
                              });
}

} // namespace tarnwell::plugins
