#include "core/di/container.h"

#include "config/routes.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/auth/auth_state.h"
#include "core/auth/token_manager.h"
#include "core/log/log.h"
#include "core/platform/channels.h"
#include "features/forms/data/form_repository.h"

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
        connect(m_authState, &auth::AuthStateNotifier::stateReplaced, this, &Container::rebuildRouter);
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

forms::FormRepository* Container::formRepositoryProvider()
{
    if (!m_formRepository) m_formRepository = new forms::FormRepository(apiClientProvider(), this);
    return m_formRepository;
}

AsyncEntry<std::vector<forms::ProductInfo>>& Container::availableProductsProvider()
{
    if (!m_availableProducts) {
        QPointer<forms::FormRepository> repository(formRepositoryProvider());
        m_availableProducts = std::make_unique<AsyncEntry<std::vector<forms::ProductInfo>>>(
            [repository]() -> QCoro::Task<std::vector<forms::ProductInfo>> {
                if (!repository) throw std::runtime_error("The form repository is gone");
                co_return co_await repository->getAvailableProducts();
            });
    }
    return *m_availableProducts;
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

} // namespace tarnwell::di

namespace tarnwell::di {

QCoro::Task<> Container::startPushAfterSignIn()
{
    // The push service and its relay client come with desktop notifications; a build that ships a
    // push configuration before then says so once instead of failing later.
    log::line(log::Tag::Login, QStringLiteral("Push initialization failed: this build has no push service"));
    co_return;
}

} // namespace tarnwell::di
