#pragma once
// Answers of a questionnaire being edited, kept on disk per broker, product and quote so that a
// crash, a failed submit or a sign-out loses nothing. Each draft is sealed with AES-256-GCM under
// one key that lives in the secure store: without the keyring nothing of it can be read.

#include "core/platform/secure_storage.h"
#include "features/forms/data/answers.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tarnwell::forms {

struct DraftKey {
    QString broker;
    QString product;
    QString quoteId; // empty for a quote not yet submitted

    // A copy belongs to the signed-in account, named by its stable id: two accounts that share a
    // display name never meet, and a renamed broker keeps his copies.
    static DraftKey forAccount(const QString& userId, const QString& product, const QString& quoteId);
    // The account a copy belongs to: the user id names the office, the token's subject (when the
    // service gives one) tells its brokers apart.
    static QString accountOf(const QString& userId, const QString& subject);
    // How copies were named before: by display name and office. Only read, to move them over.
    static DraftKey byName(const QString& name, const QString& office, const QString& product, const QString& quoteId);
};

struct Draft {
    Answers answers;
    QDateTime savedAt;
};

// A draft that could not be kept; the message says why and never holds the answers.
class DraftError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DraftStore : public QObject {
    Q_OBJECT
public:
    // The name of the sealing key in the secure store.
    static const QString keyName;

    // Keeps its own handle on storage's channel; directory is created (owner only) on the first save.
    DraftStore(platform::SecureStorage* storage, QString directory, QObject* parent = nullptr);
    ~DraftStore() override;

    // Holds the key's newest answers in memory until save writes them: a screen opened while the
    // one before it has not yet been torn down still finds what was typed there.
    void stage(const DraftKey& key, Answers answers);
    // Replaces the key's draft in one step. Throws DraftError when the secure store cannot give the
    // sealing key or the file cannot be written; nothing is ever written unsealed.
    QCoro::Task<> save(DraftKey key, Answers answers);
    // The key's draft: answers staged in this session, else the file after any save already under
    // way; none when there is none or it cannot be had. A file that does
    // not open under the key, or holds anything but a draft, is deleted.
    QCoro::Task<std::optional<Draft>> load(DraftKey key);
    // Deletes the key's draft, including one staged or whose save is still under way.
    void remove(const DraftKey& key);

    const QString& directory() const { return _directory; }
    // Where the key's draft is kept, whether or not there is one.
    QString filePath(const DraftKey& key) const;

private:
    struct Shared;

    QString _directory;
    // A screen that closes hands its last answers to a save and goes: the save keeps what it
    // needs here, so it finishes even when the store is deleted before the keyring answers.
    std::shared_ptr<Shared> _shared;
};

} // namespace tarnwell::forms
