#include "core/di/container.h"

#include "config/routes.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/auth/auth_state.h"
#include "core/auth/token_manager.h"
#include "core/log/log.h"
#include "core/notifications/push_service.h"
#include "core/platform/channels.h"

#include <QHash>
#include <QQmlEngine>

namespace tarnwell::di {

namespace {
QHash<const QQmlEngine*, QPointer<Container>>& attached()
{
    static QHash<const QQmlEngine*, QPointer<Container>> map;
    return map;
}
} // namespace

Container::Container(platform::ChannelRegistry* channels, bool firebaseInitialized, QObject* parent)
    : QObject(parent)
    , m_channels(channels)
    , m_firebaseInitialized(firebaseInitialized)
{}

Container::~Container()
{
    if (m_tokenManager) m_tokenManager->dispose();
    // Entries go before the services their loads use.
    m_entries.clear();
}

void Container::attach(QQmlEngine* engine, Container* container)
{
    attached().insert(engine, container);
    QObject::connect(engine, &QObject::destroyed, [engine] { attached().remove(engine); });
}

Container* Container::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    Container* c = attached().value(qmlEngine);
    Q_ASSERT_X(c, "AppContainer", "Container::attach must run before QML reads AppContainer");
    QJSEngine::setObjectOwnership(c, QJSEngine::CppOwnership);
    return c;
}

Container* Container::of(const QObject* qmlObject)
{
    return attached().value(qmlEngine(qmlObject));
}

auth::TokenManager* Container::tokenManagerProvider()
{
    if (!m_tokenManager) m_tokenManager = new auth::TokenManager(platform::SecureStorage(m_channels), this);
    return m_tokenManager;
}

auth::AuthStateNotifier* Container::authStateProvider()
{
    if (!m_authState) {
        m_authState = new auth::AuthStateNotifier(this);
        connect(m_authState, &auth::AuthStateNotifier::stateReplaced, this, &Container::onAuthStateReplaced);
    }
    return m_authState;
}

auth::AuthService* Container::authServiceProvider()
{
    if (m_authService) return m_authService;
    auto* tokens = tokenManagerProvider();
    auto* state = authStateProvider();
    QPointer<auth::AuthStateNotifier> statePtr(state);
    m_authService = new auth::AuthService(
        [statePtr](bool authenticated, std::optional<QString> userId, std::optional<QString> name) {
            if (!statePtr) return;
            // A signed-in report without a user id leaves the broker signed out.
            if (!authenticated || !userId)
                statePtr->setUnauthenticated();
            else
                statePtr->setAuthenticated(*userId, name.value_or(QStringLiteral("User")));
        },
        tokens, this);
    QPointer<auth::AuthService> service(m_authService);
    tokens->onRefreshNeeded = [service] {
        if (service) service->refreshToken(); // result ignored; the task runs on its own
    };
    m_authService->checkAuthStatus();
    return m_authService;
}

api::ApiClient* Container::apiClientProvider()
{
    if (m_apiClient) return m_apiClient;
    auto* tokens = tokenManagerProvider();
    QPointer<auth::AuthService> service(authServiceProvider());
    m_apiClient = new api::ApiClient(
        [service]() -> QCoro::Task<> {
            if (service) co_await service->logout();
        },
        [service]() -> QCoro::Task<bool> {
            if (!service) co_return false;
            co_return co_await service->refreshToken();
        },
        tokens, this);
    return m_apiClient;
}

config::Router* Container::routerProvider()
{
    if (!m_router) {
        authServiceProvider();
        m_router = new config::Router(authStateProvider()->isAuthenticated(), this);
    }
    return m_router;
}

notifications::PushService* Container::pushServiceProvider()
{
    if (!m_pushService) {
        QPointer<auth::TokenManager> tokens(tokenManagerProvider());
        m_pushService = new notifications::PushService(
            apiClientProvider(),
            [tokens]() -> QCoro::Task<QString> {
                if (!tokens) throw std::runtime_error("The token store is gone");
                co_return co_await tokens->getOrCreateDeviceId();
            },
            m_channels, this);
    }
    return m_pushService;
}

void Container::onAuthStateReplaced()
{
    const bool signedIn = authStateProvider()->isAuthenticated();
    if (signedIn) {
        // Interactive or restored at start alike: the session's messages start arriving now.
        if (m_firebaseInitialized) startPush();
    } else {
        // The next broker may belong to another office: nothing of this one's stays on show,
        // and none of its messages reach the login screen.
        if (m_pushService) m_pushService->stop();
        for (auto& [provider, entry] : m_entries)
            entry->invalidate();
    }
    rebuildRouter();
    Q_EMIT sessionChanged(signedIn);
}

void Container::rebuildRouter()
{
    // Every replacement of the signed-in state starts a fresh router at the initial location.
    if (!m_router) return;
    auto* old = m_router.data();
    m_router = new config::Router(authStateProvider()->isAuthenticated(), this);
    Q_EMIT routerChanged();
    old->deleteLater();
}

QCoro::Task<> Container::startPush()
{
    // Runs from the container, not the login screen, which the route change may already have closed.
    QPointer<notifications::PushService> push(pushServiceProvider());
    const quint64 session = push->session();
    try {
        co_await push->initialize();
        // A sign-out meanwhile ended this session: nothing more to register for it.
        if (!push || push->session() != session) co_return;
        co_await push->registerWithServer();
        log::line(log::Tag::Login, QStringLiteral("Push notifications initialized"));
    } catch (const std::exception& e) {
        log::line(log::Tag::Login, QStringLiteral("Push initialization failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tarnwell::di
