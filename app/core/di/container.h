#pragma once
// The run's single container: services are created on first use and live until it goes; the
// router is rebuilt whenever the signed-in state is replaced.

#include "core/di/async_entry.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace tarnwell::platform {
class ChannelRegistry;
}
namespace tarnwell::auth {
class AuthService;
class AuthStateNotifier;
class TokenManager;
} // namespace tarnwell::auth
namespace tarnwell::api {
class ApiClient;
}
namespace tarnwell::config {
class Router;
}
namespace tarnwell::forms {
class FormRepository;
struct ProductInfo;
} // namespace tarnwell::forms
namespace tarnwell::quotes {
class QuoteRepository;
struct Quote;
struct QuoteParams;
} // namespace tarnwell::quotes

namespace tarnwell::notifications {
class PushService;
}

namespace tarnwell::di {

class Container : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppContainer)
    QML_SINGLETON
    Q_PROPERTY(tarnwell::config::Router* router READ routerProvider NOTIFY routerChanged)
    Q_PROPERTY(tarnwell::auth::AuthStateNotifier* authState READ authStateProvider CONSTANT)
    Q_PROPERTY(bool firebaseInitialized READ firebaseInitialized CONSTANT)
public:
    Container(platform::ChannelRegistry* channels, bool firebaseInitialized, QObject* parent = nullptr);
    ~Container() override;

    // The container that QML in this engine sees as AppContainer.
    static void attach(QQmlEngine* engine, Container* container);
    static Container* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
    static Container* of(const QObject* qmlObject);

    platform::ChannelRegistry* channels() const { return m_channels; }
    bool firebaseInitialized() const { return m_firebaseInitialized; }

    auth::TokenManager* tokenManagerProvider();
    auth::AuthService* authServiceProvider();
    auth::AuthStateNotifier* authStateProvider();
    api::ApiClient* apiClientProvider();
    config::Router* routerProvider();
    forms::FormRepository* formRepositoryProvider();
    // The products the broker may quote, loaded once and refreshed on demand.
    AsyncEntry<std::vector<forms::ProductInfo>>& availableProductsProvider();
    quotes::QuoteRepository* quoteRepositoryProvider();
    // Every quote of every product the broker may quote, newest first; kept until refreshed.
    AsyncEntry<std::vector<quotes::Quote>>& allQuotesProvider();
    // One quote's detail per key, created on first use and kept for the run.
    AsyncEntry<quotes::Quote>& quoteDetailProvider(const quotes::QuoteParams& params);
    // After a successful bind: the quote's detail loads again, still showing the old one meanwhile.
    void invalidateQuoteDetail(const quotes::QuoteParams& params);

    // After an interactive sign-in, when push messaging initialised at start.
    QCoro::Task<> startPushAfterSignIn();
    // Read only when push messaging initialised at start.
    notifications::PushService* pushServiceProvider();
    // A clicked notification: that quote's detail when the loaded list knows its product, else the list.
    Q_INVOKABLE void openQuoteFromNotification(const QString& quoteId);
    // A push message about a quote: the cached list and that quote's detail load again.
    void quoteChanged(const QVariantMap& data);

Q_SIGNALS:
    void routerChanged();

private:
    void rebuildRouter();

    platform::ChannelRegistry* m_channels;
    bool m_firebaseInitialized;
    auth::TokenManager* m_tokenManager = nullptr;
    auth::AuthService* m_authService = nullptr;
    auth::AuthStateNotifier* m_authState = nullptr;
    api::ApiClient* m_apiClient = nullptr;
    QPointer<config::Router> m_router;
    forms::FormRepository* m_formRepository = nullptr;
    notifications::PushService* m_pushService = nullptr;
    std::unique_ptr<AsyncEntry<std::vector<forms::ProductInfo>>> m_availableProducts;
    quotes::QuoteRepository* m_quoteRepository = nullptr;
    std::unique_ptr<AsyncEntry<std::vector<quotes::Quote>>> m_allQuotes;
    struct QuoteDetails;
    std::unique_ptr<QuoteDetails> m_quoteDetails;
};

} // namespace tarnwell::di
