// A questionnaire's answers outlive a killed app: a second process of this test types answers,
// waits until they are kept on disk and is killed with SIGKILL; the next visit offers them back
// exactly, and the file on disk shows none of them.

#include "config/environment.h"
#include "core/auth/auth_service.h"
#include "core/di/container.h"
#include "features/forms/data/draft_store.h"
#include "features/forms/data/form_providers.h"
#include "features/quotes/presentation/quote_form_screen_state.h"
#include "test_env.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace tarnwell;
using namespace tarnwell::testing;
using features::QuoteFormScreenState;

namespace {
const QString kProduct = QStringLiteral("cyber");
const QString kChildFlag = QStringLiteral("--type-and-wait");
// Marks the child's report lines, so the parent can tell them from anything else on its standard
// output.
const QByteArray kKept = "KEPT ";
const std::string kTypedName = "Brackwater Salvage & Sons";

// Used by both processes, so the second visit opens the same form as the first. Product and
// container are set before componentComplete, the order in which QML finishes an item.
std::unique_ptr<QuoteFormScreenState> openNewQuote(di::Container& container)
{
    auto state = std::make_unique<QuoteFormScreenState>();
    state->setProduct(kProduct);
    state->setContainer(&container);
    state->componentComplete();
    return state;
}

// The killed side: signs in, fills the form, reports the answers once they are on disk, then waits.
int typeAndWait(const QString& baseUrl)
{
    config::EnvironmentConfig::initWithBaseUrl(baseUrl);
    platform::ChannelRegistry registry;
    registerRealSecureStore(registry);
    di::Container container(&registry, false);
    // An early return, here or below, ends the child with no report; the parent sees it stop and
    // fails without waiting out its minute.
    if (!await(container.authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)))
        return 2;
    auto state = openNewQuote(container);
    if (!QTest::qWaitFor([&] { return state->loaded() && state->demoAvailable(); }, 20000)) return 3;
    QObject::connect(state.get(), &QuoteFormScreenState::draftKept, [&] {
        std::printf("%s%s\n", kKept.constData(), state->answers().dump().c_str());
        // Standard output is a pipe here and so buffered; without the flush the line could be lost
        // with the kill.
        std::fflush(stdout);
    });
    state->loadDemo();
    state->answerChanged(QStringLiteral("company_name"), QString::fromStdString(kTypedName));
    // Never returns: events must keep running for the draft to be written, and a normal exit would
    // run destructors, which a killed app doesn't.
    for (;;)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1000);
}
} // namespace

class FormRecoveryTest : public QObject {
    Q_OBJECT

    SandboxProcess sandbox;
    platform::ChannelRegistry registry;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(sandbox.start(), qPrintable(sandbox.error()));
        useSandbox(sandbox);
        registerRealSecureStore(registry);
        // Drafts left by an earlier run would break the count of one file further down.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/drafts"))
            .removeRecursively();
    }

    void answersSurviveAKilledApp()
    {
        QProcess child;
        // The child's errors go to the test's own log, while its standard output stays readable
        // here.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {kChildFlag, sandbox.baseUrl()});
        QVERIFY(child.waitForStarted());
        QByteArray line;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Whole lines only, so a half-arrived report isn't taken. A later report replaces
                // an earlier one, and "KEPT {...}" with its newline becomes "{...}".
                while (child.canReadLine()) {
                    const QByteArray next = child.readLine();
                    if (next.startsWith(kKept)) line = next.mid(kKept.size()).trimmed();
                }
                return !line.isEmpty() || child.state() == QProcess::NotRunning;
            },
            60000));
        QVERIFY2(!line.isEmpty(), "the child never kept its answers");
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        // CrashExit shows that the signal ended the child, not a return from main.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        di::Container container(&registry, false);
        QVERIFY(await(container.authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)));

        // Nothing of the answers, not even their keys, can be read off the disk.
        const QDir drafts(forms::draftStoreProvider(container)->directory());
        const QStringList files = drafts.entryList({QStringLiteral("*.draft")});
        QCOMPARE(files.size(), 1);
        QFile file(drafts.filePath(files.front()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray onDisk = file.readAll();
        QVERIFY(!onDisk.contains("Brackwater"));
        QVERIFY(!onDisk.contains("company_name"));

        auto state = openNewQuote(container);
        QTRY_VERIFY_WITH_TIMEOUT(state->draftOffered(), 20000);
        state->restoreDraft();
        QCOMPARE(QByteArray::fromStdString(state->answers().dump()), line);
        // The comparison above would also hold if both sides had only the demo answers; this shows
        // the typed name was among them.
        QCOMPARE(state->answers()["company_name"].get<std::string>(), kTypedName);
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The same executable plays both parts; the flag is tested before QTest sees the arguments, as
    // it wouldn't know this one.
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == kChildFlag) return typeAndWait(QString::fromLocal8Bit(argv[2]));
    int status = 0;
    {
        // The inner scope destroys the test object, with its registry and sandbox, before the
        // pending work is finished, while the application still exists.
        FormRecoveryTest tc;
        status = QTest::qExec(&tc, argc, argv);
    }
    tarnwell::testing::finishPendingWork();
    return status;
}

#include "tst_form_recovery.moc"
