/*
 * Checks the typed credentials, signs in through the auth service and keeps the remembered email
 * in secure storage in step with the checkbox. Completion of the QML object triggers the load of a
 * stored email, which prefills the field. A submit passes a loading gate, then validation, then
 * the awaited login, and its outcome comes back to QML as a loading flag and an error text. The
 * screen can be destroyed during any await, so the coroutines go through a guarded pointer before
 * they touch members again.
 */
#include "features/auth/presentation/login_screen_state.h"

#include "core/api/api_response.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_manager.h"
#include "core/di/container.h"
#include "core/log/log.h"
#include "core/platform/secure_storage.h"

#include <QPointer>

namespace tarnwell::features {

using log::Tag;

LoginScreenState::LoginScreenState(QObject* parent)
    : ScreenState(parent)
{}

QString LoginScreenState::validateEmail(const QString& email)
{
    // Only emptiness and a missing @ are caught here, so "a@" passes and the login call decides.
    if (email.isEmpty()) return QStringLiteral("Please enter your email");
    if (!email.contains(QLatin1Char('@'))) return QStringLiteral("Please enter a valid email");
    return {};
}

QString LoginScreenState::validatePassword(const QString& password)
{
    return password.isEmpty() ? QStringLiteral("Please enter your password") : QString();
}

void LoginScreenState::initState()
{
    _loadSavedEmail();
}

QCoro::Task<> LoginScreenState::_loadSavedEmail()
{
    QPointer<LoginScreenState> self(this);
    std::optional<QString> saved;
    try {
        saved = co_await platform::SecureStorage(container()->channels()).read(auth::keys::rememberEmail);
    } catch (const std::exception& e) {
        log::line(Tag::Login, QStringLiteral("Could not read the remembered email: ") + QString::fromUtf8(e.what()));
    }
    // A failed read leaves saved empty as well, so it ends like having no remembered email: the
    // fields keep their values.
    if (!self || !saved) co_return;
    m_email = *saved;
    // A stored email exists only if the box was ticked at an earlier login, so tick it again;
    // otherwise the next login would remove the entry.
    _rememberMe = true;
    Q_EMIT emailChanged();
    Q_EMIT rememberMeChanged();
}

void LoginScreenState::setLoading(bool loading)
{
    if (_isLoading == loading) return;
    _isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void LoginScreenState::setError(std::optional<QString> message)
{
    _errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void LoginScreenState::handleLogin()
{
    // The loading flag is set before the login is awaited, so a second click already finds it
    // true.
    if (_isLoading || !container()) return;
    _handleLogin();
}

QCoro::Task<> LoginScreenState::_handleLogin()
{
    m_emailError = validateEmail(m_email);
    m_passwordError = validatePassword(m_password);
    Q_EMIT validationChanged();
    // Returning before the loading flag is set leaves the form ready for another submit.
    if (!m_emailError.isEmpty() || !m_passwordError.isEmpty()) co_return;

    QPointer<LoginScreenState> self(this);
    // The container outlives this screen, which the route change closes on success.
    QPointer<di::Container> container(this->container());
    setLoading(true);
    setError(std::nullopt);
    const QString email = m_email.trimmed();
    // Taken before the await, so toggling the box during sign-in does not affect this attempt.
    const bool remember = _rememberMe;
    try {
        const bool ok = co_await container->authServiceProvider()->login(email, m_password);
        if (ok) {
            if (!container) co_return;
            const platform::SecureStorage storage(container->channels());
            // Has its own handler because the login has already succeeded: a storage failure is
            // logged, not shown as a failed login.
            try {
                if (remember)
                    co_await storage.write(auth::keys::rememberEmail, email);
                else
                    co_await storage.remove(auth::keys::rememberEmail);
            } catch (const std::exception& e) {
                log::line(Tag::Login,
                          QStringLiteral("Could not update the remembered email: ") + QString::fromUtf8(e.what()));
            }
        } else if (self) {
            setError(QStringLiteral("Login failed. Please check your credentials."));
        }
    } catch (const api::ApiException& e) {
        // An empty error box would look like no answer at all.
        if (self) setError(e.message().trimmed().isEmpty() ? tr("Login failed") : e.message());
    } catch (const std::exception& e) {
        log::line(Tag::Login, QStringLiteral("Login failed: ") + QString::fromUtf8(e.what()));
        log::line(Tag::Login, QStringLiteral("exception type ") + log::typeName(e));
        const QString text = QString::fromUtf8(e.what());
        if (self) setError(text.trimmed().isEmpty() ? tr("Login failed") : text);
    }
    if (self) setLoading(false);
}

} // namespace tarnwell::features
