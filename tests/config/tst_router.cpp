// The route table: location matching, the redirect rule and the page stacks it yields.

#include "config/routes.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace tarnwell::config;

namespace {
// Drives Router with location strings and compares what comes out: the location after any
// redirect, the page names from bottom to top, the tab and the top page's parameters. A page is a
// map with "name" and "params" entries, which the two helpers pick out of rootPages(). The
// table-driven tests build a new Router for each row, while back() and selectTab() run as
// sequences on one Router because each step starts from the last. The redirect rule is also tested
// by itself through redirectFor(), without a Router.
QStringList names(const QVariantList& pages)
{
    QStringList out;
    for (const auto& p : pages)
        out << p.toMap().value(QStringLiteral("name")).toString();
    return out;
}
// The last root page is the topmost one. constLast() needs a non-empty list, so the router must
// have at least one page; a page without "params" gives an empty map.
QVariantMap params(const Router& r)
{
    return r.rootPages().constLast().toMap().value(QStringLiteral("params")).toMap();
}
} // namespace

class RouterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void navigation_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QStringList>("rootPages");
        QTest::addColumn<int>("tab");

        const QStringList login{"login"};
        // The redirect does not keep the requested location: neither the quote id nor the query
        // shows up in the result.
        QTest::newRow("signed out, a quote location lands on the login screen")
            << false << "/quotes/Q-1001?product=cyber"
            << "/auth/login" << login << 0;
        QTest::newRow("signed out, settings lands on the login screen") << false << "/settings"
                                                                        << "/auth/login" << login << 0;
        // The login location has to be exempt while signed out, or the redirect would point at
        // itself.
        QTest::newRow("signed out, the login route stays") << false << "/auth/login"
                                                           << "/auth/login" << login << 0;
        QTest::newRow("signed in, the login route lands on the dashboard") << true << "/auth/login"
                                                                           << "/dashboard" << QStringList{"shell"} << 0;
        // Tab locations yield the shell page alone, and only the index tells them apart: 0
        // dashboard, 1 quotes, 2 settings.
        QTest::newRow("signed in, the quotes tab") << true << "/quotes"
                                                   << "/quotes" << QStringList{"shell"} << 1;
        QTest::newRow("signed in, the settings tab") << true << "/settings"
                                                     << "/settings" << QStringList{"shell"} << 2;
        QTest::newRow("new quote sits above the shell")
            << true << "/quotes/new?product=cyber"
            << "/quotes/new?product=cyber" << QStringList{"shell", "quoteNew"} << 1;
        // This location also has the shape of a quote detail with the id "new", so the fixed route
        // must be tried before the one with a parameter.
        QTest::newRow("\"new\" is never read as a quote id") << true << "/quotes/new"
                                                             << "/quotes/new" << QStringList{"shell", "quoteNew"} << 1;
        QTest::newRow("quote detail above the shell")
            << true << "/quotes/Q-1001?product=cyber"
            << "/quotes/Q-1001?product=cyber" << QStringList{"shell", "quoteDetail"} << 1;
        QTest::newRow("edit sits above the detail of the same quote")
            << true << "/quotes/Q-1001/edit?product=cyber"
            << "/quotes/Q-1001/edit?product=cyber" << QStringList{"shell", "quoteDetail", "quoteEdit"} << 1;
        // Signed in, "/" is not sent on to the dashboard: the location stays, and the error page
        // stands alone without the shell under it.
        QTest::newRow("a location without a route shows the error page") << true << "/"
                                                                         << "/" << QStringList{"error"} << 0;
    }
    void navigation()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, requested);
        QFETCH(QString, location);
        QFETCH(QStringList, rootPages);
        QFETCH(int, tab);
        Router router(signedIn);
        router.go(requested);
        QCOMPARE(router.location(), location);
        QCOMPARE(names(router.rootPages()), rootPages);
        QCOMPARE(router.currentTab(), tab);
    }

    void startsOnTheDashboardOrTheLoginScreen()
    {
        QCOMPARE(Router(true).location(), QStringLiteral("/dashboard"));
        QCOMPARE(Router(false).location(), QStringLiteral("/auth/login"));
    }

    void queryParameters_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QVariantMap>("expected");
        // Both keys are present with empty text; a map that left one out would not compare equal.
        QTest::newRow("new without product has an empty product")
            << "/quotes/new" << QVariantMap{{"product", ""}, {"from", ""}};
        // A duplicate starts from its source quote's answers.
        QTest::newRow("from is passed on to the form")
            << "/quotes/new?product=cyber&from=Q-1001" << QVariantMap{{"product", "cyber"}, {"from", "Q-1001"}};
        // %20 in the path becomes a space. %26 must be decoded only after the query is split into
        // pairs, or the product would end at "d".
        QTest::newRow("detail reads id and product")
            << "/quotes/Q%201001?product=d%26o" << QVariantMap{{"id", "Q 1001"}, {"product", "d&o"}};
        QTest::newRow("edit reads id and product")
            << "/quotes/42/edit?product=pi" << QVariantMap{{"id", "42"}, {"product", "pi"}};
    }
    void queryParameters()
    {
        QFETCH(QString, location);
        QFETCH(QVariantMap, expected);
        Router router(true);
        router.go(location);
        QCOMPARE(params(router), expected);
    }

    void backLeadsToTheParentLocation()
    {
        Router router(true);
        // A single go() is followed by two successful steps back, so back() works from the
        // location and not from a history. The edit page leads to the detail with its product
        // kept, and the detail leads to the plain quotes tab.
        router.go(QStringLiteral("/quotes/42/edit?product=pi"));
        QVERIFY(router.back());
        QCOMPARE(router.location(), QStringLiteral("/quotes/42?product=pi"));
        QVERIFY(router.back());
        QCOMPARE(router.location(), QStringLiteral("/quotes"));
        // A tab's root has no parent, and false tells the caller that there was nowhere to go.
        QVERIFY(!router.back());
    }

    void selectingTabsSwitchesStacks()
    {
        Router router(true);
        QSignalSpy changed(&router, &Router::changed);
        router.selectTab(2);
        QCOMPARE(router.location(), QStringLiteral("/settings"));
        QCOMPARE(router.currentTab(), 2);
        router.selectTab(2); // the current tab again returns it to its root
        QCOMPARE(router.location(), QStringLiteral("/settings"));
        // 7 is not a tab, so the current one stays selected.
        router.selectTab(7);
        QCOMPARE(router.currentTab(), 2);
        // Three calls give two signals, so one of them went by without telling listeners.
        QCOMPARE(changed.count(), 2);
    }

    void redirectRule_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("target"); // empty: none
        QTest::newRow("signed out elsewhere") << "/dashboard" << false << "/auth/login";
        QTest::newRow("signed out on login") << "/auth/login" << false << "";
        QTest::newRow("signed out on any /auth location") << "/auth/other" << false << "";
        QTest::newRow("signed in on login") << "/auth/login" << true << "/dashboard";
        QTest::newRow("signed in elsewhere") << "/quotes" << true << "";
    }
    void redirectRule()
    {
        QFETCH(QString, location);
        QFETCH(bool, signedIn);
        QFETCH(QString, target);
        // redirectFor() returns an optional; no redirect turns into an empty string here, which is
        // how the table writes it. This lets one column cover both outcomes.
        QCOMPARE(redirectFor(location, signedIn).value_or(QString()), target);
    }
};

// The router needs no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(RouterTest)
#include "tst_router.moc"
