#pragma once
// The settings screen's one action: signing out.

#include "features/common/screen_state.h"

#include <QtQml/qqmlregistration.h>

namespace tarnwell::features {

class SettingsScreenState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isSigningOut READ isSigningOut NOTIFY isSigningOutChanged)
public:
    explicit SettingsScreenState(QObject* parent = nullptr);

    bool isSigningOut() const { return m_signingOut; }
    // Called after the broker confirmed in the dialog; the route table then shows the login screen.
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void isSigningOutChanged();

private:
    QCoro::Task<> runSignOut();
    bool m_signingOut = false;
};

} // namespace tarnwell::features
