// One Tarnwell per session: a second launch brings the running window forward and ends.

#include "single_instance.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWindow>

using tarnwell::host::SingleInstance;

namespace {

// Checks that ownership of the application's name on the session bus decides which launch runs.
// Two tests play the launches inside this process, each on a bus connection of its own, and the
// last starts the real program twice. The name is the state they share: a test can claim it only
// if the one before has let it go.
const QString appId = QString::fromLatin1(tarnwell::host::applicationId);

// A new name opens a separate connection, which the bus treats as another client; a name already
// in use gives back the same connection.
QDBusConnection busNamed(const QString& name)
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

bool nameTaken()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(appId);
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Closing a connection releases the bus names it owns, also when a test stopped early.
        for (const QString& name : {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("squatter")})
            QDBusConnection::disconnectFromBus(name);
        QTRY_VERIFY(!nameTaken());
    }

    void secondLaunchBringsTheFirstWindowForward()
    {
        QWindow window;
        window.resize(400, 600);
        window.show();
        window.setWindowStates(Qt::WindowMinimized);

        // The first instance answers from a thread of its own: a real second launch makes a
        // blocking call, and this thread plays that launch.
        QThread firstThread;
        firstThread.start();
        // A failed check returns early, and destroying a QThread that still runs aborts the
        // program.
        auto stopFirst = qScopeGuard([&firstThread] {
            firstThread.quit();
            firstThread.wait();
        });
        auto* first = new SingleInstance(busNamed(QStringLiteral("first")));
        QVERIFY(first->claim());
        QVERIFY(nameTaken());
        first->moveToThread(&firstThread);
        // The object now belongs to the other thread, so it is deleted there as that thread
        // finishes.
        connect(&firstThread, &QThread::finished, first, &QObject::deleteLater);
        // With the window as context the lambda runs in this thread, once QTRY_VERIFY below
        // processes events.
        connect(first, &SingleInstance::activated, &window, [&window] { tarnwell::host::bringToFront(&window); });

        SingleInstance second(busNamed(QStringLiteral("second")));
        QVERIFY(!second.claim());
        QVERIFY(second.activateRunning());
        QTRY_VERIFY(!(window.windowStates() & Qt::WindowMinimized));
        QVERIFY(window.isVisible());

        stopFirst.dismiss();
        firstThread.quit();
        firstThread.wait();
        // Once the first has gone, the next launch runs.
        QTRY_VERIFY(!nameTaken());
        SingleInstance third(busNamed(QStringLiteral("second")));
        QVERIFY(third.claim());
    }

    void holderThatDoesNotAnswerIsReported()
    {
        QDBusConnection squatter = busNamed(QStringLiteral("squatter"));
        // The name is owned but no object is registered behind it, so claim() fails and the call
        // to the holder gets no useful answer.
        QVERIFY(squatter.registerService(appId));
        SingleInstance launch(busNamed(QStringLiteral("second")));
        QVERIFY(!launch.claim());
        QVERIFY(!launch.activateRunning(2000));
    }

    void secondProgramLaunchEndsAndTheFirstRuns()
    {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

        QProcess first;
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(QStringLiteral(TARNWELL_BIN), {});
        QVERIFY(first.waitForStarted());
        // The second launch waits until the name is held; otherwise the two would race for it.
        QTRY_VERIFY_WITH_TIMEOUT(nameTaken(), 60000);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(TARNWELL_BIN), {});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        // The bus drops the name when the process dies, which cleanup() waits for.
        first.kill();
        first.waitForFinished();
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
