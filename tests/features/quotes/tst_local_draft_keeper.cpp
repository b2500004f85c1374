// The life of a questionnaire's local copy, over a real draft store and keyring: kept a moment
// after a change and at once when the form closes, offered back once, and settled when the
// service holds the answers even after the form is gone.

#include "core/platform/secure_storage.h"
#include "features/forms/data/draft_store.h"
#include "features/quotes/presentation/local_draft_keeper.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;
using features::LocalDraftKeeper;
using forms::Answers;
using forms::DraftKey;
using forms::DraftStore;

namespace {
const QString kAccount = QStringLiteral("1042");
const QString kName = QStringLiteral("Dana Whitfield");
const QString kProduct = QStringLiteral("cyber");
const Answers kSent{{"company_name", "Sent Ltd"}};
const Answers kTypedSince{{"company_name", "Typed Since Ltd"}};
} // namespace

Q_DECLARE_METATYPE(tarnwell::forms::Answers)

class LocalDraftKeeperTest : public QObject {
    Q_OBJECT

    platform::ChannelRegistry registry;
    platform::SecureStorage storage{&registry};
    QTemporaryDir home;
    std::unique_ptr<DraftStore> store;

    std::unique_ptr<LocalDraftKeeper> keeper(const QString& quoteId = {})
    {
        auto out = std::make_unique<LocalDraftKeeper>();
        out->setStore(store.get());
        out->setProduct(kProduct);
        out->setQuoteId(quoteId.isEmpty() ? std::nullopt : std::optional<QString>(quoteId));
        out->setAccount(kAccount, kName);
        return out;
    }

    DraftKey keyOf(const QString& quoteId) const { return DraftKey::forAccount(kAccount, kProduct, quoteId); }

    // What a store opened afresh finds on disk under the key.
    std::optional<Answers> onDisk(const QString& quoteId)
    {
        DraftStore fresh(&storage, store->directory());
        const auto draft = await(fresh.load(keyOf(quoteId)));
        return draft ? std::optional<Answers>(draft->answers) : std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        registerRealSecureStore(registry);
        QVERIFY(home.isValid());
    }

    void init()
    {
        QDir(home.filePath(QStringLiteral("drafts"))).removeRecursively();
        store = std::make_unique<DraftStore>(&storage, home.filePath(QStringLiteral("drafts")));
    }

    void cleanupTestCase() { await(storage.remove(DraftStore::keyName)); }

    void closingKeepsWhatTheDebounceHeld_data()
    {
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("changed answers are written at once") << true;
        QTest::newRow("answers changed back remove the copy") << false;
    }
    void closingKeepsWhatTheDebounceHeld()
    {
        QFETCH(bool, unsaved);
        {
            auto first = keeper();
            QSignalSpy kept(first.get(), &LocalDraftKeeper::kept);
            first->changed(kSent);
            QVERIFY(kept.wait(5000));
            first->changed(unsaved ? std::optional<Answers>(kTypedSince) : std::nullopt);
        }
        QTRY_COMPARE(onDisk({}).has_value(), unsaved);
        if (unsaved) QCOMPARE(onDisk({})->dump(), kTypedSince.dump());
    }

    // A save that ends after its form closed: the copy it started from holds the answers sent
    // (it goes) or more (it moves to the quote the service created, or stays on an edited one).
    void settlingAfterTheFormClosed_data()
    {
        QTest::addColumn<QString>("startId");
        QTest::addColumn<QString>("givenId");
        QTest::addColumn<Answers>("copy");
        QTest::addColumn<QString>("keptUnder");
        QTest::newRow("new quote, copy holds what was sent: gone") << ""
                                                                   << "Q-7" << kSent << "none";
        QTest::newRow("new quote, copy holds more: moved to the new id") << ""
                                                                         << "Q-7" << kTypedSince << "Q-7";
        QTest::newRow("edited quote, copy holds more: stays") << "Q-7"
                                                              << "Q-7" << kTypedSince << "Q-7";
        QTest::newRow("edited quote, copy holds what was sent: gone") << "Q-7"
                                                                      << "Q-7" << kSent << "none";
    }
    void settlingAfterTheFormClosed()
    {
        QFETCH(QString, startId);
        QFETCH(QString, givenId);
        QFETCH(Answers, copy);
        QFETCH(QString, keptUnder);
        LocalDraftKeeper::Handoff handoff;
        {
            auto form = keeper(startId);
            form->changed(copy);
            handoff = form->handoff();
        }
        await(LocalDraftKeeper::settle(handoff, givenId, kSent));
        if (startId != givenId) QTRY_VERIFY(!onDisk(startId));
        if (keptUnder == u"none") {
            QTRY_VERIFY(!onDisk(givenId));
        } else {
            QTRY_VERIFY(onDisk(keptUnder));
            QCOMPARE(onDisk(keptUnder)->dump(), copy.dump());
        }
    }

    // A copy belongs to the broker who signed in, whatever his display name: the office id alone
    // is shared by its brokers, and names can be shared or changed.
    void aCopyIsTheSignedInBrokersOwn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("found");
        QTest::newRow("the same broker finds it") << kName << "dana@office.test" << true;
        QTest::newRow("renamed, he still finds it") << "Dana Whitfield-Moore"
                                                    << "dana@office.test" << true;
        QTest::newRow("a namesake in the office does not") << kName << "dana.w@office.test" << false;
        QTest::newRow("an account known by office alone does not") << kName << "" << false;
    }
    void aCopyIsTheSignedInBrokersOwn()
    {
        QFETCH(QString, name);
        QFETCH(QString, subject);
        QFETCH(bool, found);
        {
            auto writer = keeper();
            writer->setAccount(kAccount, kName, QStringLiteral("dana@office.test"));
            QSignalSpy kept(writer.get(), &LocalDraftKeeper::kept);
            writer->changed(kTypedSince);
            QVERIFY(kept.wait(5000));
        }
        auto reader = keeper();
        reader->setAccount(kAccount, name, subject);
        await(reader->lookFor(Answers::object(), false));
        QCOMPARE(reader->offered(), found);
    }

    // The old name-keyed copy is read once, by the account with that name and office, and moved.
    void anOldNameKeyedCopyMovesToTheAccount()
    {
        const DraftKey old = DraftKey::byName(kName, kAccount, kProduct, QString());
        await(store->save(old, kTypedSince));
        auto form = keeper();
        QSignalSpy offered(form.get(), &LocalDraftKeeper::offeredChanged);
        await(form->lookFor(Answers::object(), false));
        QVERIFY(form->offered());
        QTRY_VERIFY(!QFile::exists(store->filePath(old)));
        QTRY_VERIFY(onDisk({}));
        QCOMPARE(form->takeOffered()->dump(), kTypedSince.dump());
        QVERIFY(!form->offered());
    }
};

TARNWELL_TEST_MAIN(LocalDraftKeeperTest, QCoreApplication)
#include "tst_local_draft_keeper.moc"
