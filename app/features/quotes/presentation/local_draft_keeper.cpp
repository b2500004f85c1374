#include "local_draft_keeper.h"

#include "core/log/log.h"

#include <QTimer>

namespace tarnwell::features {

namespace {

using forms::Answers;
using forms::DraftKey;
using log::Tag;

// Long enough that typing does not write on every keystroke, short enough that a crash loses little.
constexpr int kKeepDelayMs = 700;

bool sameKey(const DraftKey& a, const DraftKey& b)
{
    return a.broker == b.broker && a.product == b.product && a.quoteId == b.quoteId;
}

} // namespace

LocalDraftKeeper::LocalDraftKeeper(QObject* parent)
    : QObject(parent)
    , _timer(new QTimer(this))
{
    _timer->setSingleShot(true);
    _timer->setInterval(kKeepDelayMs);
    connect(_timer, &QTimer::timeout, this, [this] { keep(); });
}

LocalDraftKeeper::~LocalDraftKeeper()
{
    const auto key = this->key();
    if (!_timer->isActive() || !_store || !key) return;
    if (_pending)
        _store->save(*key, *_pending); // finishes on its own: the store keeps what it needs
    else
        _store->remove(*key); // changed back to what the service has just before leaving
}

void LocalDraftKeeper::setStore(forms::DraftStore* store)
{
    _store = store;
}

void LocalDraftKeeper::setAccount(const QString& userId, const QString& name, const QString& subject)
{
    _account = DraftKey::accountOf(userId, subject);
    _office = userId;
    _name = name;
}

std::optional<DraftKey> LocalDraftKeeper::key() const
{
    if (!_account || _product.isEmpty()) return std::nullopt;
    return DraftKey::forAccount(*_account, _product, _quoteId.value_or(QString()));
}

void LocalDraftKeeper::changed(const std::optional<Answers>& unsaved)
{
    const auto key = this->key();
    if (!_store || !key) return;
    if (unsaved) _store->stage(*key, *unsaved);
    _pending = unsaved;
    _timer->start();
}

QCoro::Task<> LocalDraftKeeper::keep()
{
    const auto key = this->key();
    if (!_store || !key) co_return;
    if (!_pending) {
        _store->remove(*key);
        co_return;
    }
    QPointer<LocalDraftKeeper> self(this);
    try {
        co_await _store->save(*key, *_pending);
        if (!self) co_return;
        Q_EMIT kept();
    } catch (const std::exception& e) {
        if (!self) co_return;
        const QString reason = QString::fromUtf8(e.what());
        log::line(Tag::FormScreen, QStringLiteral("Local copy not kept: ") + reason);
        if (!_failureShown) {
            _failureShown = true;
            Q_EMIT keepFailed(reason);
        }
    }
}

QCoro::Task<std::optional<forms::Draft>> LocalDraftKeeper::loadMigrating(QPointer<forms::DraftStore> store,
                                                                         DraftKey key, QString name, QString office)
{
    std::optional<forms::Draft> draft = co_await store->load(key);
    if (draft || !store || name.isEmpty()) co_return draft;
    // Copies were once named by display name and office; the account that has both takes its
    // copy over once, and the old name is gone afterwards.
    const DraftKey old = DraftKey::byName(name, office, key.product, key.quoteId);
    draft = co_await store->load(old);
    if (!draft || !store) co_return draft;
    log::line(Tag::FormScreen, QStringLiteral("Moving a local copy to the account's key"));
    QCoro::Task<> saving = store->save(key, draft->answers);
    store->remove(old);
    try {
        co_await std::move(saving);
    } catch (const std::exception& e) {
        log::line(Tag::FormScreen, QStringLiteral("Local copy not moved: ") + QString::fromUtf8(e.what()));
    }
    co_return draft;
}

QCoro::Task<> LocalDraftKeeper::lookFor(Answers shown, bool dirty)
{
    const auto key = this->key();
    if (!_store || !key) co_return;
    QPointer<LocalDraftKeeper> self(this);
    const std::optional<forms::Draft> draft = co_await loadMigrating(_store, *key, _name, _office);
    if (!self || !draft) co_return;
    if (draft->answers == shown) {
        // Nothing in it that the form does not show already.
        if (!dirty && _store) _store->remove(*key);
        co_return;
    }
    log::line(Tag::FormScreen, QStringLiteral("Offering unsaved answers from ") + draft->savedAt.toString(Qt::ISODate));
    _offered = draft->answers;
    _offeredSavedAt = draft->savedAt;
    Q_EMIT offeredChanged();
}

std::optional<Answers> LocalDraftKeeper::takeOffered()
{
    std::optional<Answers> taken = std::move(_offered);
    _offered.reset();
    if (taken) Q_EMIT offeredChanged();
    return taken;
}

void LocalDraftKeeper::dismiss(const std::optional<Answers>& unsaved)
{
    if (!_offered) return;
    _offered.reset();
    if (const auto key = this->key(); _store && key && !unsaved) _store->remove(*key);
    Q_EMIT offeredChanged();
    // Answers changed while the question was open are kept in its place.
    if (unsaved) changed(unsaved);
}

void LocalDraftKeeper::drop()
{
    _timer->stop();
    _pending.reset();
    if (const auto key = this->key(); _store && key) _store->remove(*key);
}

LocalDraftKeeper::Handoff LocalDraftKeeper::handoff() const
{
    return {_store, _account, _product, _quoteId};
}

void LocalDraftKeeper::stored(const Handoff& from, const std::optional<Answers>& unsaved)
{
    if (!_store || !_account) return;
    _store->remove(DraftKey::forAccount(*_account, from.product, from.quoteId.value_or(QString())));
    // What was changed while the call ran is not on the service yet.
    if (unsaved) {
        changed(unsaved);
    } else {
        _timer->stop();
        _pending.reset();
        if (const auto key = this->key()) _store->remove(*key);
    }
}

QCoro::Task<> LocalDraftKeeper::settle(Handoff from, std::optional<QString> quoteId, Answers sent)
{
    if (!from.store || !from.account) co_return;
    const DraftKey before = DraftKey::forAccount(*from.account, from.product, from.quoteId.value_or(QString()));
    const std::optional<forms::Draft> copy = co_await from.store->load(before);
    if (!from.store || !copy) co_return;
    if (copy->answers == sent) {
        from.store->remove(before);
        co_return;
    }
    const DraftKey after = DraftKey::forAccount(*from.account, from.product, quoteId.value_or(QString()));
    if (sameKey(before, after)) co_return;
    log::line(Tag::FormScreen, QStringLiteral("Moving the local copy to the quote the service created"));
    // The new name is staged before the old one goes: a form opened meanwhile finds one of them.
    forms::DraftStore* store = from.store;
    QCoro::Task<> saving = store->save(after, copy->answers);
    store->remove(before);
    try {
        co_await std::move(saving);
    } catch (const std::exception& e) {
        log::line(Tag::FormScreen, QStringLiteral("Local copy not moved: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tarnwell::features
