#include "features/forms/data/draft_store.h"

#include "core/async/async_mutex.h"
#include "core/json/json_decode.h"
#include "core/log/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QUrl>
#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace tarnwell::forms {

const QString DraftStore::keyName = QStringLiteral("tarnwell.draftKey");

namespace {

// File layout: magic, format version, GCM nonce, GCM tag, then the sealed JSON.
constexpr char kMagic[4] = {'T', 'W', 'D', 'F'};
constexpr quint8 kVersion = 1;
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr qsizetype kHeaderBytes = sizeof kMagic + 1 + kNonceBytes + kTagBytes;

constexpr auto kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto kOwnerOnlyDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Each part with its length in front, so ("ab", "c") and ("a", "bc") never meet.
QByteArray encodedKey(const DraftKey& key)
{
    QByteArray out;
    for (const QString* part : {&key.broker, &key.product, &key.quoteId}) {
        const QByteArray utf8 = part->toUtf8();
        char length[4];
        qToBigEndian(static_cast<quint32>(utf8.size()), length);
        out.append(length, 4).append(utf8);
    }
    return out;
}

QByteArray headerPrefix()
{
    return QByteArray(kMagic, sizeof kMagic).append(static_cast<char>(kVersion));
}

// The header's fixed part and the key both go in as associated data: a file moved to another
// quote's name, or relabelled with another version, does not open.
QByteArray associatedData(const DraftKey& key)
{
    return headerPrefix() + encodedKey(key);
}

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw DraftError("Draft not saved: no random bytes available");
    return out;
}

std::optional<QByteArray> decodeSealingKey(const QString& text)
{
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (*decoded).size() != kKeyBytes) return std::nullopt;
    return std::move(*decoded);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext(const QByteArray& key, const QByteArray& nonce, bool encrypt)
{
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, k, iv, encrypt ? 1 : 0) != 1)
        return CipherContext(nullptr, &EVP_CIPHER_CTX_free);
    return ctx;
}

bool addAssociatedData(EVP_CIPHER_CTX* ctx, const QByteArray& aad)
{
    int length = 0;
    return EVP_CipherUpdate(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(aad.constData()),
                            static_cast<int>(aad.size()))
           == 1;
}

// Header and ciphertext of plaintext sealed under key.
QByteArray seal(const QByteArray& key, const QByteArray& aad, const QByteArray& plaintext)
{
    if (plaintext.size() > INT_MAX - 64) throw DraftError("Draft not saved: the answers are too large");
    const QByteArray nonce = randomBytes(kNonceBytes);
    const CipherContext ctx = newContext(key, nonce, true);
    QByteArray ciphertext(plaintext.size(), Qt::Uninitialized);
    QByteArray tag(kTagBytes, Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    if (!ctx || !addAssociatedData(ctx.get(), aad)
        || EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(ciphertext.data()), &written,
                             reinterpret_cast<const unsigned char*>(plaintext.constData()),
                             static_cast<int>(plaintext.size()))
               != 1
        || EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(ciphertext.data()) + written, &tail) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) != 1)
        throw DraftError("Draft not saved: sealing failed");
    ciphertext.truncate(written + tail);
    return headerPrefix() + nonce + tag + ciphertext;
}

// The plaintext of a sealed file, or the reason it cannot be had (for the log: never contents).
struct Opened {
    QByteArray plaintext;
    QString problem;
};

Opened open(const QByteArray& key, const QByteArray& aad, const QByteArray& file)
{
    Opened out;
    if (file.size() < kHeaderBytes) {
        out.problem = QStringLiteral("shorter than its header");
        return out;
    }
    if (!file.startsWith(QByteArray(kMagic, sizeof kMagic))) {
        out.problem = QStringLiteral("not a draft file");
        return out;
    }
    const auto version = static_cast<quint8>(file.at(sizeof kMagic));
    if (version != kVersion) {
        out.problem = QStringLiteral("unknown format version %1").arg(version);
        return out;
    }
    const QByteArray nonce = file.mid(sizeof kMagic + 1, kNonceBytes);
    QByteArray tag = file.mid(sizeof kMagic + 1 + kNonceBytes, kTagBytes);
    const QByteArray ciphertext = file.mid(kHeaderBytes);
    const CipherContext ctx = newContext(key, nonce, false);
    out.plaintext.resize(ciphertext.size());
    int written = 0;
    int tail = 0;
    if (!ctx || !addAssociatedData(ctx.get(), aad)
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.plaintext.data()), &written,
                             reinterpret_cast<const unsigned char*>(ciphertext.constData()),
                             static_cast<int>(ciphertext.size()))
               != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.plaintext.data()) + written, &tail)
               != 1) {
        out.problem = QStringLiteral("does not open under the draft key");
        return out;
    }
    out.plaintext.truncate(written + tail);
    return out;
}

} // namespace

struct DraftStore::Shared {
    explicit Shared(platform::SecureStorage s)
        : storage(std::move(s))
    {}
    platform::SecureStorage storage;
    // Saves run one at a time, in call order: the last answers given are the ones kept, and the
    // first saves of a run agree on one new key.
    AsyncMutex saveLock;
    // Per file name, how many times it was removed: a save started before a removal writes nothing.
    QHash<QString, quint64> removals;
    // Per file name, answers newer than the file; kept until removed, so a failed write loses
    // nothing for the rest of the session either.
    QHash<QString, Draft> staged;
};

namespace {

QCoro::Task<QByteArray> sealingKeyForWrite(platform::SecureStorage storage)
{
    const QString name = DraftStore::keyName;
    if (const auto stored = co_await storage.read(name)) {
        if (auto key = decodeSealingKey(*stored)) co_return std::move(*key);
        // Nothing sealed under a damaged key can be opened again, so a fresh one loses nothing.
        log::line(log::Tag::Forms, QStringLiteral("Replacing an unusable draft key"));
    }
    const QByteArray fresh = randomBytes(kKeyBytes);
    const QString text = QString::fromLatin1(fresh.toBase64());
    co_await storage.write(name, text);
    co_return fresh;
}

void discard(const QString& path, const QString& reason)
{
    QFile::remove(path);
    log::line(log::Tag::Forms, QStringLiteral("Discarded unreadable draft: %1").arg(reason));
}

} // namespace

DraftKey DraftKey::forAccount(const QString& userId, const QString& product, const QString& quoteId)
{
    // Percent-encoded, so that no account's name can equal a name-keyed one (those hold a line break).
    return {QStringLiteral("account:") + QString::fromLatin1(QUrl::toPercentEncoding(userId)), product, quoteId};
}

QString DraftKey::accountOf(const QString& userId, const QString& subject)
{
    return subject.isEmpty() ? userId : userId + QLatin1Char('\n') + subject;
}

DraftKey DraftKey::byName(const QString& name, const QString& office, const QString& product, const QString& quoteId)
{
    return {name + QLatin1Char('\n') + office, product, quoteId};
}

DraftStore::DraftStore(platform::SecureStorage* storage, QString directory, QObject* parent)
    : QObject(parent)
    , _directory(std::move(directory))
    , _shared(std::make_shared<Shared>(*storage))
{}

DraftStore::~DraftStore() = default;

QString DraftStore::filePath(const DraftKey& key) const
{
    // A hash, so that no name says whose draft it is or which quote it belongs to.
    const QByteArray digest = QCryptographicHash::hash(encodedKey(key), QCryptographicHash::Sha256).toHex();
    return _directory + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".draft");
}

void DraftStore::stage(const DraftKey& key, Answers answers)
{
    _shared->staged.insert(filePath(key), Draft{std::move(answers), QDateTime::currentDateTimeUtc()});
}

QCoro::Task<> DraftStore::save(DraftKey key, Answers answers)
{
    if (!answers.is_object()) throw DraftError("Draft not saved: the answers are not a JSON object");
    // The file nests the answers one level down; a deeper map could be written but never read back.
    if (json::deeperThan(answers, json::maxDepth - 1))
        throw DraftError("Draft not saved: the answers are " + json::tooDeepText());

    // Nothing of this is touched after the first await: the store may be gone by then.
    const std::shared_ptr<Shared> shared = _shared;
    const QString directory = _directory;
    const QString path = filePath(key);
    stage(key, answers);
    const quint64 removalsAtStart = shared->removals.value(path);
    auto guard = co_await shared->saveLock.lock();

    QByteArray sealingKey;
    try {
        sealingKey = co_await sealingKeyForWrite(shared->storage);
    } catch (const platform::PlatformException& e) {
        throw DraftError(QStringLiteral("Draft not saved: %1").arg(e.message()).toStdString());
    }
    if (shared->removals.value(path) != removalsAtStart) co_return; // discarded while the key was fetched

    Json content = Json::object();
    content["savedAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    content["answers"] = std::move(answers);
    QByteArray plaintext;
    try {
        plaintext = QByteArray::fromStdString(content.dump());
    } catch (const Json::exception&) {
        throw DraftError("Draft not saved: an answer is not valid UTF-8 text");
    }
    const QByteArray sealed = seal(sealingKey, associatedData(key), plaintext);

    if (!QDir().mkpath(directory) || !QFile::setPermissions(directory, kOwnerOnlyDir))
        throw DraftError(QStringLiteral("Draft not saved: cannot prepare %1").arg(directory).toStdString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnlyFile) || file.write(sealed) != sealed.size()
        || !file.commit())
        throw DraftError(QStringLiteral("Draft not saved: %1").arg(file.errorString()).toStdString());
}

QCoro::Task<std::optional<Draft>> DraftStore::load(DraftKey key)
{
    const std::shared_ptr<Shared> shared = _shared;
    const QString path = filePath(key);
    if (const auto staged = shared->staged.constFind(path); staged != shared->staged.cend()) co_return *staged;
    {
        // Saves already under way come first: a screen closed a moment ago is still writing.
        auto guard = co_await shared->saveLock.lock();
    }
    if (!QFileInfo::exists(path)) co_return std::nullopt;

    const QString name = keyName;
    std::optional<QString> stored;
    try {
        stored = co_await shared->storage.read(name);
    } catch (const platform::PlatformException& e) {
        // The keyring's state is no fault of the file: it stays for a later attempt.
        log::line(log::Tag::Forms, QStringLiteral("Draft not restored: %1").arg(e.message()));
        co_return std::nullopt;
    }
    const auto sealingKey = stored ? decodeSealingKey(*stored) : std::nullopt;
    if (!sealingKey) {
        log::line(log::Tag::Forms, QStringLiteral("Draft not restored: no usable draft key in the secure store"));
        co_return std::nullopt;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists()) discard(path, QStringLiteral("cannot be read (%1)").arg(file.errorString()));
        co_return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    const Opened opened = open(*sealingKey, associatedData(key), bytes);
    if (!opened.problem.isEmpty()) {
        discard(path, opened.problem);
        co_return std::nullopt;
    }
    std::string error;
    auto content = json::tryDecode(
        std::string_view(opened.plaintext.constData(), static_cast<size_t>(opened.plaintext.size())), &error);
    if (!content) {
        discard(path, QStringLiteral("does not parse: %1").arg(QString::fromStdString(error)));
        co_return std::nullopt;
    }
    const auto answers = content->is_object() ? content->find("answers") : content->end();
    const auto savedAtText = content->is_object() ? content->find("savedAt") : content->end();
    if (answers == content->end() || !answers->is_object() || savedAtText == content->end()
        || !savedAtText->is_string()) {
        discard(path, QStringLiteral("not a draft's content"));
        co_return std::nullopt;
    }
    const QDateTime savedAt =
        QDateTime::fromString(QString::fromStdString(savedAtText->get<std::string>()), Qt::ISODateWithMs);
    if (!savedAt.isValid()) {
        discard(path, QStringLiteral("not a draft's content"));
        co_return std::nullopt;
    }
    co_return Draft{std::move(*answers), savedAt};
}

void DraftStore::remove(const DraftKey& key)
{
    const QString path = filePath(key);
    ++_shared->removals[path];
    _shared->staged.remove(path);
    QFile::remove(path);
}

} // namespace tarnwell::forms
