/*
 * Prepares Qt for the web engine, gives the path of its QML module and answers over a channel
 * whether that preparation ran.
 */
#include "web_view_plugin.h"

#include "core/platform/channels.h"

#include <QCoreApplication>
#include <QDir>

namespace tarnwell::plugins {

namespace {
bool s_prepared = false;
}

void prepareWebEngine()
{
    // What QtWebEngineQuick::initialize() would do, without loading the engine's libraries: Qt
    // creates the shared context with the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // isAvailable answers with this flag, so it tells that prepareWebEngine() ran, not that the
    // engine's libraries can be loaded.
    s_prepared = true;
}

QString webViewImportPath()
{
    // With the program in /opt/app/bin this gives /opt/app/lib/tarnwell/qml; cleanPath() folds the
    // ".." as text.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/tarnwell/qml"));
}

void registerWebView(platform::ChannelRegistry& registry)
{
    registry.setMethodHandler(QString::fromLatin1(platform::channel::webView),
                              [](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
                                  if (method == QLatin1String("isAvailable")) co_return QVariant(s_prepared);
                                  // Thrown inside the coroutine, so it reaches whoever awaits the
                                  // task.
                                  throw platform::PlatformException(QStringLiteral("not-implemented"),
                                                                    QStringLiteral("Unknown web view method ")
                                                                        + method);
                              });
}

} // namespace tarnwell::plugins
