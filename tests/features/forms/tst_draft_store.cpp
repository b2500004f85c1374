// Drafts on disk, sealed under a key in the real gnome-keyring of the test session: exact round
// trips, nothing readable in the files, damaged files discarded, keys kept apart.

#include "core/platform/secure_storage.h"
#include "features/forms/data/draft_store.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;
using forms::Answers;
using forms::DraftKey;
using forms::DraftStore;

namespace {

const QString kDemoBroker = QStringLiteral("demo@tarnwell.test");
const QString kSecondBroker = QStringLiteral("second@tarnwell.test");
// An unusual phrase, so that finding it in a draft file or a log line can only mean that an answer
// got out.
const QString kDistinctive = QStringLiteral("Quillfeather Marine Salvage");

// One map with the values most easily changed on the way to disk: the integer 1 beside the
// floating-point 1.0, keys out of alphabetical order, characters outside ASCII, an escaped quote
// and line break, a nested object and an empty text.
Answers richAnswers()
{
    return Answers{{"zeta", "last letter first"},
                   {"alpha", 1},
                   {"limit1", 1000000},
                   {"targetPrice", 1.0},
                   {"ratio", 2.5},
                   {"insured", kDistinctive.toStdString()},
                   {"notes", "Z\u00fcrich \u2013 \u6771\u4eac \u2013 ship \U0001F6A2, quote \" and line\nbreak"},
                   {"address", {{"street", "1 Harbour Row"}, {"city", "Cork"}, {"zip", "T12"}, {"country", "IE"}}},
                   {"yesno", true},
                   {"industry", 5412},
                   {"industry_name", "Computer Systems Design"},
                   {"multi", "a||b"},
                   {"empty", ""}};
}

// Wraps a text in the given number of arrays and puts the result in an object, so the depth is
// levels + 1: 62 gives 63 nested containers and 63 gives 64.
Answers nestedAnswers(int levels)
{
    Answers value = "deep";
    // Answers::array states that a one-element array is meant; with a bare {value}, compilers
    // differ on whether it is an array or a copy of the value.
    for (int i = 0; i < levels; ++i)
        value = Answers::array({value});
    return Answers{{"nested", value}};
}

// Owner, group and others' bits as in chmod.
int modeBits(const QString& path)
{
    // Only the owner, group and other flags are mapped. Qt also reports flags for the current
    // user, and counting those would set bits that chmod does not know.
    const auto p = QFileInfo(path).permissions();
    int mode = 0;
    const std::pair<QFileDevice::Permission, int> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
        {QFileDevice::ReadGroup, 0040}, {QFileDevice::WriteGroup, 0020}, {QFileDevice::ExeGroup, 0010},
        {QFileDevice::ReadOther, 0004}, {QFileDevice::WriteOther, 0002}, {QFileDevice::ExeOther, 0001}};
    for (const auto& [flag, bit] : bits)
        if (p.testFlag(flag)) mode |= bit;
    return mode;
}

// Hidden files are listed too, so a leftover temporary file with a leading dot is counted. A
// directory that does not exist gives an empty list, which the tests for refused saves rely on,
// since init() removes it.
QStringList draftFiles(const QString& directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// One value for each way a stored draft can be unusable. Most alter the bytes of the file;
// KeyReplaced leaves the file as it was and changes the keyring instead.
enum class Damage {
    FlipCiphertextByte,
    FlipNonceByte,
    FlipTagByte,
    TruncateCiphertext,
    CutToHalfHeader,
    OtherVersion,
    MovedFromAnotherQuote,
    KeyReplaced,
    NotADraftFile
};

} // namespace

class DraftStoreTest : public QObject {
    Q_OBJECT

    platform::ChannelRegistry registry;
    // Takes the address of registry, so it must be declared after it: members are destroyed in
    // reverse order, and the registry has to outlive the storage. For the same reason store comes
    // after both.
    platform::SecureStorage storage{&registry};
    QTemporaryDir home;
    QString directory;
    std::unique_ptr<DraftStore> store;

    const DraftKey quote{kDemoBroker, QStringLiteral("CYBER"), QStringLiteral("Q-1001")};

    // A failing QVERIFY returns only from this helper, not from the test that called it. The bytes
    // are flushed when f goes out of scope, so the file is complete once the call returns.
    void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A store of its own, as after a restart: it reads what is on disk, not what this one staged.
    void reopen() { store = std::make_unique<DraftStore>(&storage, directory); }
    // A file that cannot be opened reads as empty, so a caller that needs content has to check the
    // size, as the damage test does.
    QByteArray readBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    // Only the path of the drafts directory is put together here; neither data nor drafts is
    // created, so the first save has to make both.
    void initTestCase()
    {
        LogCapture::install();
        registerRealSecureStore(registry);
        QVERIFY(home.isValid());
        directory = home.filePath(QStringLiteral("data/drafts"));
    }

    // Runs before each test and each data row. Removing the key, the files and the old store
    // object means nothing staged, cached or sealed earlier can make a test pass. The log is
    // cleared last, so lines from this clean-up are not counted against the test.
    void init()
    {
        await(storage.remove(DraftStore::keyName));
        QDir(directory).removeRecursively();
        store = std::make_unique<DraftStore>(&storage, directory);
        LogCapture::clear();
    }

    void cleanupTestCase()
    {
        // The key lives in the session's keyring and not under the temporary directory, so it
        // would stay behind if it were not removed here.
        await(storage.remove(DraftStore::keyName));
        // The log is searched for an answer, the quote number and the broker: a message about a
        // draft may reveal neither its content nor whose it is.
        const QStringList leaks = LogCapture::leaks({kDistinctive, QStringLiteral("Q-1001"), kDemoBroker});
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
    }

    void roundTripKeepsTheExactMap_data()
    {
        QTest::addColumn<QString>("answers");
        QTest::newRow("key order, 1 against 1.0, unicode and a nested address")
            << QString::fromStdString(richAnswers().dump());
        QTest::newRow("an empty map") << QStringLiteral("{}");
        // This is the deepest nesting that is accepted; one level more is refused in
        // unstorableAnswersAreRefused.
        QTest::newRow("nested as deep as a stored draft may be") << QString::fromStdString(nestedAnswers(62).dump());
    }
    void roundTripKeepsTheExactMap()
    {
        QFETCH(QString, answers);
        const Answers given = Answers::parse(answers.toStdString());
        // One millisecond of margin on either side keeps rounding of the saved time from failing
        // the range check below.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        await(store->save(quote, given));
        const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

        // A store of its own reads it, as after a restart.
        DraftStore reopened(&storage, directory);
        const auto draft = await(reopened.load(quote));
        QVERIFY(draft);
        // The dumps are compared, not the maps, because == treats 1 and 1.0 as equal. In the text,
        // a targetPrice that came back as 1 would differ from 1.0.
        QCOMPARE(QString::fromStdString(draft->answers.dump()), QString::fromStdString(given.dump()));
        QVERIFY2(draft->savedAt >= before && draft->savedAt <= after,
                 qPrintable(draft->savedAt.toString(Qt::ISODateWithMs)));
    }

    void filesRevealNeitherAnswersNorWhose()
    {
        await(store->save(quote, richAnswers()));
        const QStringList files = draftFiles(directory);
        QCOMPARE(files.size(), 1);
        // The name has the same length and alphabet for any key, so it shows neither the broker
        // nor the product nor the quote.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}\\.draft$")).match(files.first()).hasMatch(),
                 qPrintable(files.first()));
        const QByteArray bytes = readBytes(QDir(directory).filePath(files.first()));
        // The texts cover an answer, a part of the nested address, a word outside ASCII, the three
        // parts of the key, and the name of a field: the names of the questions have to be hidden
        // as well.
        for (const QString& visible :
             {kDistinctive, QStringLiteral("Harbour Row"), QStringLiteral("Z\u00fcrich"), kDemoBroker,
              QStringLiteral("CYBER"), QStringLiteral("Q-1001"), QStringLiteral("insured")}) {
            QVERIFY2(!bytes.contains(visible.toUtf8()), qPrintable(visible));
            QVERIFY2(!files.first().contains(visible), qPrintable(visible));
        }
        // Only the owner may read or write the file (0400 + 0200), and only the owner may enter
        // the directory.
        QCOMPARE(modeBits(QDir(directory).filePath(files.first())), 0600);
        QCOMPARE(modeBits(directory), 0700);
        // One key in the keyring for every draft.
        const auto key = await(storage.read(DraftStore::keyName));
        QVERIFY(key);
        // The keyring holds text, so the key is stored as Base64; it must decode to 32 bytes.
        QCOMPARE(QByteArray::fromBase64(key->toLatin1()).size(), 32);
    }

    void unreadableDraftIsDiscarded_data()
    {
        // The column is an int because Damage is not registered as a type Qt Test can store; the
        // test casts it back.
        QTest::addColumn<int>("damageIndex");
        QTest::newRow("a ciphertext byte changed") << int(Damage::FlipCiphertextByte);
        QTest::newRow("a nonce byte changed") << int(Damage::FlipNonceByte);
        QTest::newRow("a tag byte changed") << int(Damage::FlipTagByte);
        QTest::newRow("the ciphertext cut short") << int(Damage::TruncateCiphertext);
        QTest::newRow("cut inside the header") << int(Damage::CutToHalfHeader);
        QTest::newRow("another format version") << int(Damage::OtherVersion);
        QTest::newRow("another quote's draft copied to its name") << int(Damage::MovedFromAnotherQuote);
        QTest::newRow("the key replaced in the keyring") << int(Damage::KeyReplaced);
        QTest::newRow("some other file under its name") << int(Damage::NotADraftFile);
    }
    void unreadableDraftIsDiscarded()
    {
        QFETCH(int, damageIndex);
        const auto damage = static_cast<Damage>(damageIndex);
        await(store->save(quote, richAnswers()));
        const QString path = store->filePath(quote);
        QByteArray bytes = readBytes(path);
        // The cases below rely on the layout of the file: the version at index 4, a nonce byte at
        // 6, a tag byte at 20 and the ciphertext at the end. The size check makes sure that those
        // indexes exist.
        QVERIFY(bytes.size() > 33);
        switch (damage) {
        case Damage::FlipCiphertextByte:
            // XOR with one bit always changes the byte, while writing a fixed value could happen
            // to match what is there: 0x41 becomes 0x40.
            bytes[bytes.size() - 5] = char(bytes[bytes.size() - 5] ^ 0x01);
            break;
        case Damage::FlipNonceByte:
            bytes[6] = char(bytes[6] ^ 0x80);
            break;
        case Damage::FlipTagByte:
            bytes[20] = char(bytes[20] ^ 0x10);
            break;
        case Damage::TruncateCiphertext:
            // Cuts from the end, so the header stays whole and only the sealed content is
            // incomplete.
            bytes.chop(7);
            break;
        case Damage::CutToHalfHeader:
            // Keeps indexes 0 to 15, so the version is still readable but the tag byte at 20 is
            // gone. The load has to check the length before it reads that far.
            bytes.truncate(16);
            break;
        case Damage::OtherVersion:
            bytes[4] = 2;
            break;
        case Damage::NotADraftFile:
            // Repeated to 93 bytes, so the file is longer than a header and cannot be turned down
            // for its length alone.
            bytes = QByteArray("{\"answers\":{\"insured\":\"plain\"}}").repeated(3);
            break;
        case Damage::MovedFromAnotherQuote: {
            // The copied file is undamaged and sealed under the same key, so only a tie between
            // the content and the quote it was saved for can reveal the swap. Without one, this
            // quote would open with the answers of Q-2002.
            const DraftKey other{quote.broker, quote.product, QStringLiteral("Q-2002")};
            await(store->save(other, Answers{{"insured", "Other Co"}}));
            bytes = readBytes(store->filePath(other));
            break;
        }
        case Damage::KeyReplaced: {
            // The replacement is well formed, 32 bytes in Base64, so the key itself is accepted
            // and the failure comes only when the draft is opened with it.
            const QString otherKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());
            await(storage.write(DraftStore::keyName, otherKey));
            break;
        }
        }
        // For KeyReplaced this writes the same bytes back.
        writeBytes(path, bytes);
        reopen();
        // Cleared after the saves and the damage, so the single line counted below comes from the
        // load.
        LogCapture::clear();

        // A damaged draft is treated as no draft: load() returns empty instead of throwing,
        // deletes the file and logs one line without any answer in it.
        QVERIFY(!await(store->load(quote)));
        QVERIFY(!QFile::exists(path));
        const QStringList lines = LogCapture::linesContaining(QStringLiteral("[FORMS] Discarded unreadable draft: "));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(!lines.first().contains(kDistinctive) && !lines.first().contains(QStringLiteral("Other Co")),
                 qPrintable(lines.first()));
        // Nothing there any more, so nothing to discard again.
        LogCapture::clear();
        QVERIFY(!await(store->load(quote)));
        QVERIFY(LogCapture::lines().isEmpty());
    }

    void brokersProductsAndQuotesAreKeptApart()
    {
        // An empty quote makes a key of its own, apart from every numbered quote. The last pair
        // guards the two ways of naming an owner: if an id were prefixed with "account:" and a
        // name joined to its office by a line break, both would give "account:x\n1042" and share a
        // draft.
        const QList<DraftKey> keys{
            {kDemoBroker, QStringLiteral("CYBER"), QStringLiteral("Q-1001")},
            {kDemoBroker, QStringLiteral("CYBER"), QStringLiteral("Q-1002")},
            {kDemoBroker, QStringLiteral("CYBER"), QString()},
            {kDemoBroker, QStringLiteral("MARINE"), QString()},
            {kSecondBroker, QStringLiteral("CYBER"), QStringLiteral("Q-1001")},
            {kSecondBroker, QStringLiteral("CYBER"), QString()},
            // The same characters split differently must not meet.
            {QStringLiteral("a"), QStringLiteral("bc"), QString()},
            {QStringLiteral("ab"), QStringLiteral("c"), QString()},
            // Accounts by id, and the old name-keyed form: an id that looks like a name and an
            // office never reaches that name's copy.
            DraftKey::forAccount(QStringLiteral("1042"), QStringLiteral("CYBER"), QString()),
            DraftKey::forAccount(QStringLiteral("2087"), QStringLiteral("CYBER"), QString()),
            DraftKey::byName(QStringLiteral("Dana Whitfield"), QStringLiteral("1042"), QStringLiteral("CYBER"),
                             QString()),
            DraftKey::forAccount(QStringLiteral("x\n1042"), QStringLiteral("CYBER"), QString()),
            DraftKey::byName(QStringLiteral("account:x"), QStringLiteral("1042"), QStringLiteral("CYBER"), QString()),
        };
        for (int i = 0; i < keys.size(); ++i)
            await(store->save(keys[i], Answers{{"index", i}}));
        // All 13 drafts are saved before the count, so two keys that led to one file would leave
        // 12. The index read back below then shows that each key finds its own draft.
        QCOMPARE(draftFiles(directory).size(), keys.size());
        reopen();
        for (int i = 0; i < keys.size(); ++i) {
            const auto draft = await(store->load(keys[i]));
            QVERIFY2(draft, qPrintable(QString::number(i)));
            QCOMPARE(draft->answers.at("index").get<int>(), i);
        }
        // A key that was never saved finds nothing, even where the broker and product match stored
        // drafts: there is no falling back to a near one.
        QVERIFY(!await(store->load({kDemoBroker, QStringLiteral("CYBER"), QStringLiteral("Q-9999")})));
        QVERIFY(!await(store->load({QStringLiteral("other@tarnwell.test"), QStringLiteral("CYBER"), QString()})));
    }

    void removeDeletesTheDraft()
    {
        const DraftKey kept{quote.broker, quote.product, QStringLiteral("Q-1002")};
        await(store->save(quote, richAnswers()));
        await(store->save(kept, richAnswers()));
        // remove() is not awaited: the file must be gone as soon as the call returns.
        store->remove(quote);
        QVERIFY(!QFile::exists(store->filePath(quote)));
        QVERIFY(!await(store->load(quote)));
        // The first load shows that this store has forgotten the draft; the new store shows that
        // the disk has too, and that the other quote was left alone.
        reopen();
        QVERIFY(!await(store->load(quote)));
        QVERIFY(await(store->load(kept)));
        store->remove(quote); // again: nothing there, nothing happens
        QVERIFY(LogCapture::lines().isEmpty());
    }

    // A submit that succeeds while the last edit's save still waits for the keyring: the draft
    // must not come back.
    void removeWinsOverASaveUnderWay()
    {
        // The save is started but not awaited until after the removal. It must then end without an
        // exception and without a file, since a cancelled save is not an error.
        auto pending = store->save(quote, richAnswers());
        store->remove(quote);
        await(std::move(pending));
        QVERIFY(!QFile::exists(store->filePath(quote)));
        // A save asked for after the removal is kept.
        await(store->save(quote, Answers{{"again", true}}));
        reopen();
        // The removal stops only the save that came before it; the key is not blocked for later
        // ones.
        QVERIFY(await(store->load(quote)));
    }

    // The screen just left is not torn down yet, so it has written nothing, when the next one looks.
    void stagedAnswersAreSeenBeforeAnyWrite()
    {
        // stage() keeps the answers in memory only. The load returns them while no file exists,
        // and remove() has to drop them as well, or the last load would still find them.
        store->stage(quote, Answers{{"step", 1}});
        const auto draft = await(store->load(quote));
        QVERIFY(draft);
        QCOMPARE(QString::fromStdString(draft->answers.dump()), QStringLiteral("{\"step\":1}"));
        QVERIFY(!QFile::exists(store->filePath(quote)));
        store->remove(quote);
        QVERIFY(!await(store->load(quote)));
    }

    // A screen closed a moment ago is still writing when the next one opens and looks.
    void loadSeesASaveUnderWay()
    {
        auto pending = store->save(quote, Answers{{"step", 2}});
        // The load is awaited while the save is still pending, so it must give the answers handed
        // to save() and not report that there is no draft yet.
        const auto draft = await(store->load(quote));
        await(std::move(pending));
        QVERIFY(draft);
        QCOMPARE(QString::fromStdString(draft->answers.dump()), QStringLiteral("{\"step\":2}"));
    }

    // A screen that closes hands its last answers to a save and is deleted, with its store, before
    // the keyring has answered: the answers still reach the disk.
    void saveOutlivesTheStore()
    {
        auto pending = store->save(quote, richAnswers());
        // The store is destroyed while its save is pending, so the save may not depend on the
        // store object any more. The storage it was given belongs to the test class and is still
        // alive.
        store.reset();
        await(std::move(pending));
        reopen();
        const auto draft = await(store->load(quote));
        QVERIFY(draft);
        QCOMPARE(QString::fromStdString(draft->answers.dump()), QString::fromStdString(richAnswers().dump()));
    }

    void laterSaveReplacesEarlierWholly()
    {
        await(store->save(quote, richAnswers()));
        // Saves started together finish in call order: the last answers given are kept.
        auto first = store->save(quote, Answers{{"step", 1}});
        // The two saves are awaited in reverse, so the result must follow the order of the calls
        // and not the order in which someone waits for them.
        auto second = store->save(quote, Answers{{"step", 2}});
        await(std::move(second));
        await(std::move(first));
        reopen();
        const auto draft = await(store->load(quote));
        QVERIFY(draft);
        QCOMPARE(QString::fromStdString(draft->answers.dump()), QStringLiteral("{\"step\":2}"));
        // Exactly one file may remain, hidden ones included: replacing a draft leaves no temporary
        // or older copy behind.
        QCOMPARE(draftFiles(directory), QStringList{QFileInfo(store->filePath(quote)).fileName()});
    }

    // The first saves of a run share one new key: a second key would leave the first draft unreadable.
    void firstSavesAgreeOnOneKey()
    {
        // init() has removed the key, so both saves start with none in the keyring. If each made
        // its own, the one written last would win and the draft sealed under the other could not
        // be opened by the new store.
        const DraftKey other{quote.broker, quote.product, QStringLiteral("Q-2002")};
        auto a = store->save(quote, Answers{{"a", 1}});
        auto b = store->save(other, Answers{{"b", 2}});
        await(std::move(a));
        await(std::move(b));
        reopen();
        QVERIFY(await(store->load(quote)));
        QVERIFY(await(store->load(other)));
    }

    void unstorableAnswersAreRefused_data()
    {
        QTest::addColumn<QString>("answers");
        // With 63 arrays the answers are still valid JSON and parse here, but the save must refuse
        // them: accepting a draft that cannot be read back would lose it silently.
        QTest::newRow("nested deeper than a draft can be read back")
            << QString::fromStdString(nestedAnswers(63).dump());
        QTest::newRow("not an object") << QStringLiteral("[1,2]");
    }
    void unstorableAnswersAreRefused()
    {
        QFETCH(QString, answers);
        // The error must be a DraftError, or a type derived from it, and it reaches the caller
        // through await().
        QVERIFY_THROWS_EXCEPTION(forms::DraftError, await(store->save(quote, Answers::parse(answers.toStdString()))));
        QVERIFY(draftFiles(directory).isEmpty());
    }

    void invalidUtf8IsRefusedWithoutWriting()
    {
        // The byte 0xff never occurs in UTF-8, and dump() throws its own exception on it by
        // default. The caller must see a DraftError instead. This case cannot be a row of the
        // table above, because those rows are built with dump().
        Answers answers{{"insured", std::string("bad \xff byte")}};
        QVERIFY_THROWS_EXCEPTION(forms::DraftError, await(store->save(quote, answers)));
        QVERIFY(draftFiles(directory).isEmpty());
    }
};

// A QCoreApplication is enough: the tests need an event loop for the keyring's replies, but no
// window.
TARNWELL_TEST_MAIN(DraftStoreTest, QCoreApplication)
#include "tst_draft_store.moc"
