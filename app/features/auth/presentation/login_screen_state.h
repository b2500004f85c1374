/*
 * Exposes the login form to QML as bound properties plus one invokable submit. QML writes the
 * fields, handleLogin reads them, and the results return through read-only properties whose
 * signals refresh the bindings.
 */
#pragma once
// Editing state and sign-in flow of the login screen.

#include "features/common/screen_state.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnwell::features {

// QML writes to the MEMBER properties emit their notify signal by themselves; C++ code that
// assigns those members directly has to emit it, or bindings keep the old value.
class LoginScreenState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email MEMBER m_email NOTIFY emailChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY passwordChanged)
    Q_PROPERTY(bool obscurePassword MEMBER _obscurePassword NOTIFY obscurePasswordChanged)
    Q_PROPERTY(bool rememberMe MEMBER _rememberMe NOTIFY rememberMeChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY validationChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY validationChanged)
public:
    explicit LoginScreenState(QObject* parent = nullptr);

    bool isLoading() const { return _isLoading; }
    // No error and an empty message both read as an empty string, so QML can test for emptiness
    // alone.
    QString errorMessage() const { return _errorMessage.value_or(QString()); }
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }

    // Validates, then signs in; a second submit while one runs is ignored.
    Q_INVOKABLE void handleLogin();

    static QString validateEmail(const QString& email);
    static QString validatePassword(const QString& password);

Q_SIGNALS:
    void emailChanged();
    void passwordChanged();
    void obscurePasswordChanged();
    void rememberMeChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    // Shared by both field errors, which are recomputed together on each submit.
    void validationChanged();

protected:
    // Runs only once a container is available, so the override may use container() unchecked.
    void initState() override;

private:
    QCoro::Task<> _loadSavedEmail();
    QCoro::Task<> _handleLogin();
    void setLoading(bool loading);
    void setError(std::optional<QString> message);

    QString m_email;
    QString m_password;
    bool _obscurePassword = true;
    bool _rememberMe = false;
    bool _isLoading = false;
    std::optional<QString> _errorMessage;
    QString m_emailError;
    QString m_passwordError;
};

} // namespace tarnwell::features
