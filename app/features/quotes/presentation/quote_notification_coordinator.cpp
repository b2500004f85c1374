#include "features/quotes/presentation/quote_notification_coordinator.h"

#include "config/routes.h"
#include "core/di/container.h"
#include "core/notifications/push_service.h"
#include "features/quotes/providers/quotes_provider.h"

#include <QGuiApplication>
#include <QWindow>

namespace tarnwell::quotes {

QuoteNotificationCoordinator::QuoteNotificationCoordinator(di::Container* container)
    : QObject(container)
    , m_container(container)
{
    // Push runs for signed-in sessions only; its service is made then, not before the stored
    // sign-in has been tested.
    connect(container, &di::Container::sessionChanged, this, [this](bool signedIn) {
        if (signedIn) listen();
    });
}

void QuoteNotificationCoordinator::listen()
{
    if (m_listening || !m_container || !m_container->firebaseInitialized()) return;
    m_listening = true;
    auto* push = m_container->pushServiceProvider();
    connect(push, &notifications::PushService::notificationOpened, this, &QuoteNotificationCoordinator::openQuote);
    connect(push, &notifications::PushService::messageReceived, this, &QuoteNotificationCoordinator::quoteChanged);
}

void QuoteNotificationCoordinator::quoteChanged(const QVariantMap& data)
{
    if (!m_container) return;
    const QString id = data.value(QStringLiteral("quote_id")).toString();
    if (id.isEmpty()) return;
    // The message names the quote only; the list on show knows its product, as it was before
    // this change (the product of a quote never changes).
    const QString product = cachedProductOf(*m_container, id);
    auto& list = allQuotesProvider(*m_container);
    if (list.hasValue() || list.hasError()) list.refresh();
    if (product.isEmpty()) return;
    // Only a detail that was read is reloaded; one never opened loads when it is.
    auto* detail = cachedQuoteDetail(*m_container, {product, id});
    if (detail && (detail->hasValue() || detail->hasError() || detail->isLoading())) detail->refresh();
}

void QuoteNotificationCoordinator::openQuote(const QString& quoteId)
{
    if (!m_container) return;
    // The broker clicked a notification: bring the window forward and show that quote.
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (window->isVisible()) {
            window->requestActivate();
            break;
        }
    }
    auto* router = m_container->routerProvider();
    auto& list = allQuotesProvider(*m_container);
    const QString product = cachedProductOf(*m_container, quoteId);
    // Both views are stale after a change; a quote the list lacks yet arrives with its next load.
    if (list.hasValue() || list.hasError()) list.refresh();
    if (product.isEmpty()) {
        router->go(QStringLiteral("/quotes"));
        return;
    }
    invalidateQuoteDetail(*m_container, {product, quoteId});
    router->go(config::quoteDetailLocation(quoteId, product));
}

} // namespace tarnwell::quotes
