/*
 * Keeps the signed-in record as an immutable shared object that is swapped whole, never edited in
 * place, so a holder's copy cannot change.
 */
#include "core/auth/auth_state.h"

namespace tarnwell::auth {

std::shared_ptr<const AuthState> AuthState::signedOut()
{
    static const auto constant = std::make_shared<const AuthState>();
    return constant;
}

AuthStateNotifier::AuthStateNotifier(QObject* parent)
    : QObject(parent)
    , m_state(AuthState::signedOut())
{}

void AuthStateNotifier::setAuthenticated(const QString& userId, const QString& userName)
{
    replace(std::make_shared<const AuthState>(AuthState{true, userId, userName}));
}

void AuthStateNotifier::setUnauthenticated()
{
    replace(AuthState::signedOut());
}

void AuthStateNotifier::replace(std::shared_ptr<const AuthState> next)
{
    // Compares pointers, not contents: a second sign-out is silent, whereas each sign-in builds a
    // new record and signals.
    if (next == m_state) return;
    m_state = std::move(next);
    Q_EMIT stateReplaced();
}

} // namespace tarnwell::auth
