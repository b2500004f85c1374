#pragma once
// The route table: a location decides the root page stack (login, or the tab shell with the
// quote pages above it) and the page stacks of the three tabs, which stay alive while hidden.

#include <QObject>
#include <QString>
#include <QUrlQuery>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tarnwell::config {

struct RouteMatch {
    QString name;       // "login", "dashboard", "quotes", "quoteNew", "quoteDetail", "quoteEdit", "settings"
    int tab = -1;       // tab of a tab-stack route, -1 for root-navigator routes
    QVariantMap params; // path parameters plus the query parameters each route reads
    QString location;   // the location matched
    std::optional<QString> parentLocation; // where back leads, for routes above the shell
};

// Pure location matching, shared by the router and its tests.
std::optional<RouteMatch> matchLocation(const QString& location);

// Locations of the quote pages: ids and product codes are percent-encoded, so an id holding "/" or
// "?" stays one path segment.
QString quoteDetailLocation(const QString& id, const QString& product);
QString quoteEditLocation(const QString& id, const QString& product);
// A new quote of the product; from names the quote it copies, when there is one.
QString newQuoteLocation(const QString& product, const QString& from = {});

// The redirect rule: where a navigation to location ends up for the given sign-in state.
std::optional<QString> redirectFor(const QString& location, bool signedIn);

class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container for each sign-in state")
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QVariantList rootPages READ rootPages NOTIFY changed)
    Q_PROPERTY(QVariantList tabPages READ tabPages NOTIFY changed)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    static constexpr int kRedirectLimit = 5;
    static inline const QString initialLocation = QStringLiteral("/dashboard");

    explicit Router(bool signedIn, QObject* parent = nullptr);

    QString location() const { return m_location; }
    // Each page is {"name", "params", "location"}.
    QVariantList rootPages() const { return m_rootPages; }
    QVariantList tabPages() const { return m_tabPages; }
    int currentTab() const { return m_currentTab; }
    QString error() const { return m_error; }
    bool signedIn() const { return m_signedIn; }

    // Replaces the current location; the page stacks are rebuilt from it.
    Q_INVOKABLE void go(const QString& location);
    // Back to the parent location of a page above the shell.
    Q_INVOKABLE bool back();
    // Bottom navigation: another tab shows its stack; the current tab returns to its root.
    Q_INVOKABLE void selectTab(int index);
    // A transient message that outlives the page that sends it (a page that navigates away).
    Q_INVOKABLE void announce(const QString& text, int milliseconds) { Q_EMIT announced(text, milliseconds); }

Q_SIGNALS:
    void changed();
    void announced(const QString& text, int milliseconds);

private:
    void show(const RouteMatch& match);

    bool m_signedIn;
    QString m_location;
    QVariantList m_rootPages;
    QVariantList m_tabPages;
    int m_currentTab = 0;
    QString m_error;
    std::optional<QString> m_parentLocation;
};

} // namespace tarnwell::config
