#include "core/di/container.h"

#include "config/routes.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/auth/auth_state.h"
#include "core/auth/token_manager.h"
#include "core/log/log.h"
#include "core/notifications/push_service.h"
#include "core/platform/channels.h"
#include "features/forms/data/form_repository.h"
#include "features/quotes/data/quote_repository.h"

#include <QGuiApplication>
#include <QHash>
#include <QQmlEngine>
#include <QWindow>

#include <algorithm>
#include <unordered_map>

namespace tarnwell::di {

struct Container::QuoteDetails {
    std::unordered_map<quotes::QuoteParams, std::unique_ptr<AsyncEntry<quotes::Quote>>> entries;
};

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
    , m_quoteDetails(std::make_unique<QuoteDetails>())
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

quotes::QuoteRepository* Container::quoteRepositoryProvider()
{
    if (!m_quoteRepository) m_quoteRepository = new quotes::QuoteRepository(apiClientProvider(), this);
    return m_quoteRepository;
}

AsyncEntry<std::vector<quotes::Quote>>& Container::allQuotesProvider()
{
    if (!m_allQuotes) {
        QPointer<Container> self(this);
        m_allQuotes = std::make_unique<AsyncEntry<std::vector<quotes::Quote>>>(
            [self]() -> QCoro::Task<std::vector<quotes::Quote>> {
                const QPointer<Container> owner = self; // the closure may go while this runs
                if (!owner) throw std::runtime_error("The container is gone");
                QPointer<quotes::QuoteRepository> repository(owner->quoteRepositoryProvider());
                // A fresh product list each time, so a refresh also picks up products added since.
                auto& productsEntry = owner->availableProductsProvider();
                productsEntry.refresh();
                const std::vector<forms::ProductInfo> products = co_await productsEntry.get();

                std::vector<quotes::Quote> all;
                // One product at a time; a product that fails only leaves its quotes out.
                for (const auto& product : products) {
                    if (!repository) throw std::runtime_error("The quote repository is gone");
                    try {
                        std::vector<quotes::Quote> quotes = co_await repository->getQuotes(product.code);
                        all.insert(all.end(), std::make_move_iterator(quotes.begin()),
                                   std::make_move_iterator(quotes.end()));
                    } catch (...) {
                    }
                }
                co_return quotes::newestFirst(std::move(all));
            });
    }
    return *m_allQuotes;
}

AsyncEntry<quotes::Quote>& Container::quoteDetailProvider(const quotes::QuoteParams& params)
{
    auto& entry = m_quoteDetails->entries[params];
    if (!entry) {
        QPointer<quotes::QuoteRepository> repository(quoteRepositoryProvider());
        entry = std::make_unique<AsyncEntry<quotes::Quote>>([repository, params]() -> QCoro::Task<quotes::Quote> {
            if (!repository) throw std::runtime_error("The quote repository is gone");
            // The repository's task owns copies of the key: nothing here is touched after it starts.
            return repository->getQuoteDetail(params.product, params.id);
        });
    }
    return *entry;
}

void Container::invalidateQuoteDetail(const quotes::QuoteParams& params)
{
    auto it = m_quoteDetails->entries.find(params);
    if (it != m_quoteDetails->entries.end()) it->second->refresh();
}

void Container::rebuildRouter()
{
    // Every replacement of the signed-in state starts a fresh router at the initial location.
    if (!m_router) return;
    // The next broker may belong to another office: nothing of this one's quotes stays on show.
    if (!authStateProvider()->isAuthenticated()) {
        if (m_allQuotes) m_allQuotes->invalidate();
        if (m_availableProducts) m_availableProducts->invalidate();
        for (auto& [key, entry] : m_quoteDetails->entries)
            entry->invalidate();
    }
    auto* old = m_router.data();
    m_router = new config::Router(authStateProvider()->isAuthenticated(), this);
    Q_EMIT routerChanged();
    old->deleteLater();
}

} // namespace tarnwell::di

namespace tarnwell::di {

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
        connect(m_pushService, &notifications::PushService::notificationOpened, this,
                &Container::openQuoteFromNotification);
        connect(m_pushService, &notifications::PushService::messageReceived, this, &Container::quoteChanged);
    }
    return m_pushService;
}

void Container::quoteChanged(const QVariantMap& data)
{
    // A message about a quote means what is on show of it is stale: load it again in the background.
    const QString id = data.value(QStringLiteral("quote_id")).toString();
    if (id.isEmpty()) return;
    if (m_allQuotes && (m_allQuotes->hasValue() || m_allQuotes->hasError())) m_allQuotes->refresh();
    const QString product = data.value(QStringLiteral("product")).toString();
    if (!product.isEmpty()) invalidateQuoteDetail({product, id});
}

void Container::openQuoteFromNotification(const QString& quoteId)
{
    // The broker clicked a notification: bring the window forward and show that quote.
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (window->isVisible()) {
            window->requestActivate();
            break;
        }
    }
    auto* router = routerProvider();
    // The message names no product; the loaded list knows it. Both views are stale after a change.
    if (m_allQuotes && m_allQuotes->hasValue() && !quoteId.isEmpty()) {
        for (const auto& quote : m_allQuotes->value()) {
            if (quote.id != quoteId) continue;
            const quotes::QuoteParams key{quote.productCode, quote.id};
            invalidateQuoteDetail(key);
            m_allQuotes->refresh();
            router->go(config::quoteDetailLocation(key.id, key.product));
            return;
        }
    }
    if (m_allQuotes) m_allQuotes->refresh();
    router->go(QStringLiteral("/quotes"));
}

QCoro::Task<> Container::startPushAfterSignIn()
{
    // Runs from the container, not the login screen, which the route change may already have closed.
    QPointer<notifications::PushService> push(pushServiceProvider());
    try {
        co_await push->initialize();
        if (!push) co_return;
        co_await push->registerWithServer();
        log::line(log::Tag::Login, QStringLiteral("Push notifications initialized"));
    } catch (const std::exception& e) {
        log::line(log::Tag::Login, QStringLiteral("Push initialization failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tarnwell::di
