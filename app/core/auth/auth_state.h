#pragma once
// The signed-in state that the route table and the screens watch.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tarnwell::auth {

struct AuthState {
    bool isAuthenticated = false;
    std::optional<QString> userId;
    std::optional<QString> userName;

    // The one shared signed-out record, also the initial state.
    static std::shared_ptr<const AuthState> signedOut();
};

// Holds the current AuthState; watchers are told whenever the held record is replaced.
class AuthStateNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the application container")
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY stateReplaced)
    Q_PROPERTY(QString userId READ userIdText NOTIFY stateReplaced)
    Q_PROPERTY(QString userName READ userNameText NOTIFY stateReplaced)
public:
    explicit AuthStateNotifier(QObject* parent = nullptr);

    std::shared_ptr<const AuthState> state() const { return m_state; }
    bool isAuthenticated() const { return m_state->isAuthenticated; }
    QString userIdText() const { return m_state->userId.value_or(QString()); }
    QString userNameText() const { return m_state->userName.value_or(QString()); }

    void setAuthenticated(const QString& userId, const QString& userName);
    void setUnauthenticated();

Q_SIGNALS:
    void stateReplaced();

private:
    void replace(std::shared_ptr<const AuthState> next);
    std::shared_ptr<const AuthState> m_state;
};

} // namespace tarnwell::auth
