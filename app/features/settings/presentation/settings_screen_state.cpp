/*
 * Signs the broker out, one attempt at a time: m_signingOut turns away a second signOut() while
 * the logout runs.
 */
#include "features/settings/presentation/settings_screen_state.h"

#include "core/auth/auth_service.h"
#include "core/di/container.h"

#include <QPointer>

namespace tarnwell::features {

SettingsScreenState::SettingsScreenState(QObject* parent)
    : ScreenState(parent)
{}

void SettingsScreenState::signOut()
{
    if (m_signingOut || !container()) return;
    runSignOut();
}

QCoro::Task<> SettingsScreenState::runSignOut()
{
    QPointer<SettingsScreenState> self(this);
    m_signingOut = true;
    Q_EMIT isSigningOutChanged();
    co_await container()->authServiceProvider()->logout();
    // The screen may be destroyed during the logout, so no member is touched before this check.
    if (!self) co_return;
    m_signingOut = false;
    Q_EMIT isSigningOutChanged();
}

} // namespace tarnwell::features
