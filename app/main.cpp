/*
 * Brings the application up in a fixed order: one turn of the event loop, the environment, push
 * messaging, then the container and the QML root. The container receives s_firebaseInitialized
 * when it is made, so the push attempt has to finish first.
 */
#include "main.h"

#include "app_container.h"
#include "config/environment.h"
#include "core/di/container.h"
#include "core/log/log.h"
#include "core/platform/channels.h"

#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace tarnwell::app {

namespace {
bool s_firebaseInitialized = false;
}

bool firebaseInitialized()
{
    return s_firebaseInitialized;
}

QCoro::Task<> _initializeFirebase(platform::ChannelRegistry* channels)
{
    using log::Tag;
    // A failure ends here as a cleared flag and log lines, so main() goes on without push
    // messaging.
    try {
        co_await platform::MethodChannel(channels, QString::fromLatin1(platform::channel::pushCore))
            .invokeMethod(QStringLiteral("initializeApp"));
        s_firebaseInitialized = true;
        log::line(Tag::Firebase, QStringLiteral("Initialized successfully"));
    } catch (const std::exception& e) {
        s_firebaseInitialized = false;
        log::line(Tag::Firebase, QStringLiteral("Initialization failed (expected if config files missing): ")
                                     + QString::fromUtf8(e.what()));
        log::line(Tag::Firebase, QStringLiteral("Push notifications will be disabled"));
        log::line(Tag::Firebase,
                  QStringLiteral("To enable: Add google-services.json (Android) and GoogleService-Info.plist (iOS)"));
    }
}

QCoro::Task<> main(QQuickView* view, platform::ChannelRegistry* channels)
{
    // The window may be destroyed during the waits below. It is checked after the last one; from
    // there on nothing suspends.
    QPointer<QQuickView> window(view);
    // Let the host finish registering its platform services before the first platform call.
    QTimer tick;
    tick.setSingleShot(true);
    // A zero timeout fires on the next pass of the event loop, so control returns to the host
    // once.
    tick.start(0);
    co_await tick;

    config::EnvironmentConfig::init();
    co_await _initializeFirebase(channels);
    if (!window) co_return;

    auto* container = makeContainer(channels, s_firebaseInitialized, window);
    QQmlEngine* engine = window->engine();
    // Attached before setSource(), which creates the QML objects: those that look up the container
    // while loading need it in place.
    di::Container::attach(engine, container);
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    window->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tarnwell/TarnwellApp.qml")));
    // setSource() returns nothing, so a root that failed to load shows only in the status.
    if (window->status() == QQuickView::Error) {
        for (const auto& e : window->errors())
            qCritical().noquote() << e.toString();
    }
}

} // namespace tarnwell::app
