#pragma once
// The local copy of a questionnaire's unsent answers: the name it is kept under, finding and
// offering it on the next visit, keeping each change a moment after it is made, and moving or
// dropping it once the service holds the answers.

#include "features/forms/data/answers.h"
#include "features/forms/data/draft_store.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QTimer;

namespace tarnwell::features {

class LocalDraftKeeper : public QObject {
    Q_OBJECT
public:
    explicit LocalDraftKeeper(QObject* parent = nullptr);
    // Closing must not wait for the debounce: the last changes are written (or the copy removed).
    ~LocalDraftKeeper() override;

    void setStore(forms::DraftStore* store);
    void setProduct(const QString& product) { _product = product; }
    void setQuoteId(const std::optional<QString>& id) { _quoteId = id; }
    // The signed-in account: its stable id, and the display name that named copies before.
    // The subject (from the access token) tells the office's brokers apart and, unlike the display
    // name, survives a rename.
    void setAccount(const QString& userId, const QString& name, const QString& subject = {});
    bool hasAccount() const { return _account.has_value(); }
    // Where the copy of this form is kept; none until the account and the product are known.
    std::optional<forms::DraftKey> key() const;

    // The answers changed. unsaved holds them while they differ from what the service has; none
    // when they no longer do, and the copy then goes.
    void changed(const std::optional<forms::Answers>& unsaved);
    // Looks for a copy from an earlier visit and offers it when it holds something other than
    // shown. A copy under the old name-based key is moved to the account's key on the way.
    QCoro::Task<> lookFor(forms::Answers shown, bool dirty);
    bool offered() const { return _offered.has_value(); }
    QDateTime offeredSavedAt() const { return _offeredSavedAt; }
    // The offered answers, once; the offer ends.
    std::optional<forms::Answers> takeOffered();
    // The broker declined the offer: the copy goes unless he has changed the form meanwhile.
    void dismiss(const std::optional<forms::Answers>& unsaved);
    // The broker left without saving: nothing is left to protect.
    void drop();

    // What a save or submit needs to settle the copy when it ends, taken when it starts: it
    // holds the store and the key, not the screen.
    struct Handoff {
        QPointer<forms::DraftStore> store;
        std::optional<QString> account;
        QString product;
        std::optional<QString> quoteId;
    };
    Handoff handoff() const;
    // The service now holds the answers sent under quoteId (the keeper's id by now): the copy the
    // call started from goes, and what was changed since is kept under the current key.
    void stored(const Handoff& from, const std::optional<forms::Answers>& unsaved);
    // The same once the screen is gone: a copy that holds only what was sent goes; one that holds
    // more moves to quoteId, so that restoring it edits that quote rather than making another.
    static QCoro::Task<> settle(Handoff from, std::optional<QString> quoteId, forms::Answers sent);

Q_SIGNALS:
    void offeredChanged();
    // The answers as they are now are kept on this computer.
    void kept();
    // The first failure to keep a copy in this visit; later ones are only logged.
    void keepFailed(const QString& reason);

private:
    QCoro::Task<> keep();
    static QCoro::Task<std::optional<forms::Draft>> loadMigrating(QPointer<forms::DraftStore> store,
                                                                  forms::DraftKey key, QString name, QString office);

    QPointer<forms::DraftStore> _store;
    std::optional<QString> _account;
    QString _office;
    QString _name;
    QString _product;
    std::optional<QString> _quoteId;
    QTimer* _timer;
    std::optional<forms::Answers> _pending; // what the timer keeps; none: the copy goes
    bool _failureShown = false;
    std::optional<forms::Answers> _offered;
    QDateTime _offeredSavedAt;
};

} // namespace tarnwell::features
