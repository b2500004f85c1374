// The secure store on a session bus with no unlocked keyring (the bus may start one, which then has
// no login keyring to open): a write is a clear error, and nothing is written anywhere else
// instead. Each refused call waits for the bus's time-out, so one call stands for all.

#include "core/platform/secure_storage.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;

class SecureStoreWithoutKeyringTest : public QObject {
    Q_OBJECT

    platform::ChannelRegistry registry;

private Q_SLOTS:
    void initTestCase() { registerRealSecureStore(registry); }

    void writeFailsClearly()
    {
        platform::SecureStorage storage(&registry);
        try {
            await(storage.write(QStringLiteral("access_token"), QStringLiteral("secret-value-1")));
            QFAIL("the secure store worked without a keyring");
        } catch (const platform::PlatformException& e) {
            QVERIFY2(!e.message().isEmpty(), e.what());
            QVERIFY(e.message().startsWith(QStringLiteral("The secure store could not")));
        }
    }

    void nothingFallsBackToAPlainFile()
    {
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.size() > 1 << 20 || !f.open(QIODevice::ReadOnly)) continue;
            QVERIFY2(!f.readAll().contains("secret-value-1"), qPrintable(f.fileName()));
        }
    }
};

TARNWELL_TEST_MAIN(SecureStoreWithoutKeyringTest, QCoreApplication)
#include "tst_secure_store_without_keyring.moc"
