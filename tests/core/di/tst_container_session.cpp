// The container across sessions, against the real sandbox and keyring: what one broker loaded
// never reaches the next, and a push message about a quote reloads what is on show of it.

#include "app_container.h"
#include "core/auth/auth_service.h"
#include "core/di/container.h"
#include "core/notifications/push_service.h"
#include "features/quotes/providers/quotes_provider.h"
#include "test_env.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

using namespace tarnwell;
using namespace tarnwell::testing;

namespace {
const QString secondEmail = QStringLiteral("second@tarnwell.test");

// Seed quotes Q-000001 to Q-000014 belong to the demo broker's office, the rest to the second's.
bool ofDemoOffice(const QString& id)
{
    return id.startsWith(QLatin1String("Q-")) && id.mid(2).toInt() <= 14;
}
} // namespace

class ContainerSessionTest : public QObject {
    Q_OBJECT

    SandboxProcess sandbox;
    platform::ChannelRegistry registry;
    std::unique_ptr<di::Container> container;

    int quoteListRequests()
    {
        int n = 0;
        const QJsonObject counts = sandbox.counts();
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (it.key().startsWith(QLatin1String("/api/v1/quotes/"))) n += it.value().toInt();
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY2(sandbox.start(), qPrintable(sandbox.error()));
        useSandbox(sandbox);
        registerRealSecureStore(registry);
    }

    void init()
    {
        QVERIFY(sandbox.reset());
        wipeSecureStore(registry);
        // Push "initialised" without a push platform behind it: starting it fails and is logged,
        // while its service still hands messages to the features.
        container.reset(app::makeContainer(&registry, true));
    }

    void cleanup() { container.reset(); }

    void cleanupTestCase()
    {
        const QStringList leaks = leakedSecrets(sandbox);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    void signOutDuringASlowLoadLeavesNothingForTheNextBroker()
    {
        auto* auth = container->authServiceProvider();
        QVERIFY(await(auth->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)));
        auto& detail = quotes::quoteDetailProvider(*container, {QStringLiteral("cyber"), QStringLiteral("Q-000001")});
        QCOMPARE(await(detail.get()).id, QStringLiteral("Q-000001"));

        // The first product's quotes answer slowly: the broker signs out before they arrive.
        QVERIFY(sandbox.addFault({{"path", "/api/v1/quotes/"}, {"mode", "delay"}, {"delayMs", 1500}, {"count", 1}}));
        auto& list = quotes::allQuotesProvider(*container);
        list.ensureLoaded();
        QTRY_COMPARE_WITH_TIMEOUT(quoteListRequests(), 1, 5000);
        await(auth->logout());
        QVERIFY(!detail.hasValue());
        QVERIFY(!list.hasValue());

        QVERIFY(await(auth->login(secondEmail, SandboxProcess::demoPassword)));
        const auto shown = await(list.get());
        QVERIFY(!shown.empty());
        for (const auto& quote : shown)
            QVERIFY2(!ofDemoOffice(quote.id), qPrintable(quote.id));

        // The dropped load ends meanwhile; what it brought stays unheard.
        QTest::qWait(2000);
        QVERIFY(list.hasValue());
        for (const auto& quote : list.value())
            QVERIFY2(!ofDemoOffice(quote.id), qPrintable(quote.id));
    }

    void pushMessageReloadsTheQuoteFoundInTheList()
    {
        QVERIFY(
            await(container->authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)));
        auto& list = quotes::allQuotesProvider(*container);
        const auto before = await(list.get());
        const auto it =
            std::find_if(before.begin(), before.end(), [](const auto& q) { return q.id == QLatin1String("Q-000001"); });
        QVERIFY(it != before.end());
        const quotes::QuoteParams key{it->productCode, it->id};
        auto& detail = quotes::quoteDetailProvider(*container, key);
        QCOMPARE(await(detail.get()).status, qint64(2));

        QVERIFY(sandbox.setQuoteStatus(key.id, 6));
        const int detailRequests = sandbox.count(QStringLiteral("/api/v1/quote/cyber/Q-000001"));
        // As the relay delivers it: the quote's id and nothing else about it.
        container->pushServiceProvider()->_handleForegroundMessage(
            {{QStringLiteral("messageId"), QStringLiteral("m-status")},
             {QStringLiteral("notification"), QVariant()},
             {QStringLiteral("data"), QVariantMap{{QStringLiteral("quote_id"), key.id}}}});
        QTRY_COMPARE_WITH_TIMEOUT(detail.hasValue() ? detail.value().status : -1, qint64(6), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!list.isLoading(), 5000);
        const auto after = list.value();
        QCOMPARE(std::find_if(after.begin(), after.end(), [&](const auto& q) { return q.id == key.id; })->status,
                 qint64(6));
        QCOMPARE(sandbox.count(QStringLiteral("/api/v1/quote/cyber/Q-000001")), detailRequests + 1);
        QVERIFY(sandbox.setQuoteStatus(key.id, 2));
    }
};

TARNWELL_TEST_MAIN(ContainerSessionTest, QGuiApplication)
#include "tst_container_session.moc"
