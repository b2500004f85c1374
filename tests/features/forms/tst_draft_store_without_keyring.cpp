// Drafts on a session bus with no unlocked keyring: saving is a clear error that writes nothing,
// and a draft already on disk is not restored but kept for when the keyring is back. Each refused
// call waits for the bus's time-out, so one call of each kind stands for all.

#include "core/platform/secure_storage.h"
#include "features/forms/data/draft_store.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;
using forms::Answers;
using forms::DraftKey;
using forms::DraftStore;

class DraftStoreWithoutKeyringTest : public QObject {
    Q_OBJECT

    platform::ChannelRegistry registry;
    platform::SecureStorage storage{&registry};
    QTemporaryDir home;
    const DraftKey quote{QStringLiteral("demo@tarnwell.test"), QStringLiteral("CYBER"), QStringLiteral("Q-1001")};

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        registerRealSecureStore(registry);
        QVERIFY(home.isValid());
    }

    void saveFailsWithoutWriting()
    {
        const QString directory = home.filePath(QStringLiteral("save"));
        DraftStore store(&storage, directory);
        try {
            await(store.save(quote, Answers{{"insured", "Quillfeather Marine Salvage"}}));
            QFAIL("a draft was saved without a keyring");
        } catch (const forms::DraftError& e) {
            QVERIFY2(
                QString::fromUtf8(e.what()).startsWith(QStringLiteral("Draft not saved: The secure store could not")),
                e.what());
        }
        QVERIFY(QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }

    void loadGivesNoneAndKeepsTheFile()
    {
        const QString directory = home.filePath(QStringLiteral("load"));
        DraftStore store(&storage, directory);
        QVERIFY(QDir().mkpath(directory));
        const QString path = store.filePath(quote);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("TWDF\x01", 5) + QByteArray(60, 'x'));
        f.close();

        QVERIFY(!await(store.load(quote)));
        QVERIFY(QFile::exists(path));
        QCOMPARE(LogCapture::linesContaining(QStringLiteral("[FORMS] Draft not restored: The secure store could not"))
                     .size(),
                 1);
        QVERIFY(LogCapture::linesContaining(QStringLiteral("Discarded")).isEmpty());
    }

    void cleanupTestCase()
    {
        const QStringList leaks = LogCapture::leaks({QStringLiteral("Quillfeather")});
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
    }
};

TARNWELL_TEST_MAIN(DraftStoreWithoutKeyringTest, QCoreApplication)
#include "tst_draft_store_without_keyring.moc"
