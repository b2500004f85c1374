#pragma once
// What push messages about quotes do on screen: a message makes the cached list and the quote's
// open detail load again in the background, and a clicked notification opens its quote.

#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace tarnwell::di {
class Container;
}

namespace tarnwell::quotes {

class QuoteNotificationCoordinator : public QObject {
    Q_OBJECT
public:
    // Listens to the container's push service from the first signed-in session on, when push
    // messaging initialised at start.
    explicit QuoteNotificationCoordinator(di::Container* container);

    // A clicked notification: that quote's detail when the loaded list knows its product, else the list.
    void openQuote(const QString& quoteId);
    // A message about a quote: what is on show of it is stale.
    void quoteChanged(const QVariantMap& data);

private:
    void listen();

    QPointer<di::Container> m_container;
    bool m_listening = false;
};

} // namespace tarnwell::quotes
