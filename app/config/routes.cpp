/*
 * Turns location strings into the page stacks that the interface shows. Router::go() first follows
 * redirectFor() until the location settles, then asks matchLocation() for a route and leaves it to
 * show() to build the root stack. A location that matches nothing becomes an error page instead.
 * The fields are all set before changed() is emitted, because that one signal announces every
 * property.
 */
#include "config/routes.h"

#include <QUrl>

namespace tarnwell::config {

namespace {

// The two arrays run in parallel and their index is the tab number. The loops and selectTab()
// assume three entries, and show() assumes that quotes is entry 1.
const QString kTabRoots[] = {QStringLiteral("/dashboard"), QStringLiteral("/quotes"), QStringLiteral("/settings")};
const QString kTabNames[] = {QStringLiteral("dashboard"), QStringLiteral("quotes"), QStringLiteral("settings")};

QVariantMap page(const QString& name, const QVariantMap& params, const QString& location)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("params"), params}, {QStringLiteral("location"), location}};
}

} // namespace

std::optional<RouteMatch> matchLocation(const QString& location)
{
    const QUrl url(location);
    const QString path = url.path();
    const QUrlQuery query(url);
    const QString product = query.queryItemValue(QStringLiteral("product"), QUrl::FullyDecoded);
    QStringList seg = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;

    RouteMatch m;
    m.location = location;
    // Empty segments were skipped in the split, so "/auth/login/" matches too.
    if (seg == QStringList{QStringLiteral("auth"), QStringLiteral("login")}) {
        m.name = QStringLiteral("login");
        return m;
    }
    // Tabs are compared by the whole path without the query: "/quotes?x=1" is the quotes tab,
    // "/quotes/" is not.
    for (int i = 0; i < 3; ++i) {
        if (path == kTabRoots[i]) {
            m.name = kTabNames[i];
            m.tab = i;
            return m;
        }
    }
    // Two segments mean a new quote or its detail page; three match only when the last is "edit".
    // Anything else falls through to no match.
    if (seg.size() >= 2 && seg.size() <= 3 && seg[0] == QLatin1String("quotes")) {
        const QString productQuery =
            QStringLiteral("?product=") + QString::fromLatin1(QUrl::toPercentEncoding(product));
        // "new" comes before ":id", so no quote is ever opened with the id "new".
        if (seg.size() == 2 && seg[1] == QLatin1String("new")) {
            m.name = QStringLiteral("quoteNew");
            // A query item that is absent reads as an empty string, so the page gets both keys
            // either way.
            m.params = {{QStringLiteral("product"), product},
                        {QStringLiteral("from"), query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded)}};
            m.parentLocation = QStringLiteral("/quotes");
            return m;
        }
        const QString id = QUrl::fromPercentEncoding(seg[1].toUtf8());
        if (seg.size() == 2) {
            m.name = QStringLiteral("quoteDetail");
            m.params = {{QStringLiteral("id"), id}, {QStringLiteral("product"), product}};
            m.parentLocation = QStringLiteral("/quotes");
            return m;
        }
        if (seg[2] == QLatin1String("edit")) {
            m.name = QStringLiteral("quoteEdit");
            m.params = {{QStringLiteral("id"), id}, {QStringLiteral("product"), product}};
            m.parentLocation = QStringLiteral("/quotes/") + seg[1] + productQuery;
            return m;
        }
    }
    return std::nullopt;
}

namespace {
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
} // namespace

QString quoteDetailLocation(const QString& id, const QString& product)
{
    return QStringLiteral("/quotes/") + encoded(id) + QStringLiteral("?product=") + encoded(product);
}

QString quoteEditLocation(const QString& id, const QString& product)
{
    return QStringLiteral("/quotes/") + encoded(id) + QStringLiteral("/edit?product=") + encoded(product);
}

QString newQuoteLocation(const QString& product, const QString& from)
{
    QString location = QStringLiteral("/quotes/new?product=") + encoded(product);
    if (!from.isEmpty()) location += QStringLiteral("&from=") + encoded(from);
    return location;
}

// Signed out, "/quotes/7" leads to "/auth/login"; signed in, "/auth/login" leads to "/dashboard".
// An empty result means the location may stay as it is.
std::optional<QString> redirectFor(const QString& location, bool signedIn)
{
    const bool onLogin = location.startsWith(QLatin1String("/auth"));
    if (!signedIn && !onLogin) return QStringLiteral("/auth/login");
    if (signedIn && onLogin) return QStringLiteral("/dashboard");
    return std::nullopt;
}

Router::Router(bool signedIn, QObject* parent)
    : QObject(parent)
    , m_signedIn(signedIn)
{
    // Each tab starts with its root page alone. go() leaves these stacks untouched, which is how a
    // tab keeps its pages while another is shown.
    for (int i = 0; i < 3; ++i)
        m_tabPages << QVariant(QVariantList{page(kTabNames[i], {}, kTabRoots[i])});
    go(initialLocation);
}

void Router::go(const QString& requested)
{
    // back() passes a reference to m_parentLocation, which show() overwrites, so the work is done
    // on a copy.
    QString location = requested;
    // With the present rule one hop settles it: signed out, "/quotes" becomes "/auth/login", and
    // the second pass finds no redirect. The limit stops a rule that sends two locations to each
    // other.
    for (int hops = 0;; ++hops) {
        const auto next = redirectFor(location, m_signedIn);
        if (!next || *next == location) break;
        if (hops == kRedirectLimit) {
            m_error = QStringLiteral("Too many redirects from ") + requested;
            m_location = requested;
            m_rootPages = {page(QStringLiteral("error"), {{QStringLiteral("message"), m_error}}, requested)};
            Q_EMIT changed();
            return;
        }
        location = *next;
    }
    const auto match = matchLocation(location);
    m_location = location;
    if (!match) {
        m_error = QStringLiteral("Page not found: ") + location;
        // Otherwise back() would follow the parent of the page shown before.
        m_parentLocation.reset();
        m_rootPages = {page(QStringLiteral("error"), {{QStringLiteral("message"), m_error}}, location)};
        Q_EMIT changed();
        return;
    }
    m_error.clear();
    show(*match);
}

void Router::show(const RouteMatch& match)
{
    m_parentLocation = match.parentLocation;
    if (match.name == QLatin1String("login")) {
        m_rootPages = {page(match.name, match.params, match.location)};
        Q_EMIT changed();
        return;
    }
    QVariantList root{page(QStringLiteral("shell"), {}, QString())};
    if (match.tab >= 0) {
        m_currentTab = match.tab;
    } else {
        // Quote pages sit above the shell, whose quotes tab stays current beneath them.
        m_currentTab = 1;
        // An edit page gets its detail page beneath it, so the stack is shell, quoteDetail,
        // quoteEdit. Both carry the same id and product, and matchLocation() gives every quoteEdit
        // a parent to read here.
        if (match.name == QLatin1String("quoteEdit"))
            root << page(QStringLiteral("quoteDetail"), match.params, *match.parentLocation);
        root << page(match.name, match.params, match.location);
    }
    m_rootPages = root;
    Q_EMIT changed();
}

bool Router::back()
{
    // Tab roots and the login page have no parent, so for them nothing happens and the caller is
    // told so.
    if (!m_parentLocation) return false;
    go(*m_parentLocation);
    return true;
}

void Router::selectTab(int index)
{
    if (index < 0 || index > 2) return;
    // One root page means that no quote page covers the shell. With a quote open, choosing its tab
    // only uncovers the shell and the tab's own stack is kept.
    if (index == m_currentTab && m_rootPages.size() == 1) {
        // Choosing the current tab returns it to its root screen.
        m_tabPages[index] = QVariantList{page(kTabNames[index], {}, kTabRoots[index])};
    }
    go(kTabRoots[index]);
}

} // namespace tarnwell::config
