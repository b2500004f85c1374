#pragma once
// The run's single container: services are created on first use and live until it goes; the
// router is rebuilt whenever the signed-in state is replaced. Features add their own services and
// cached entries through the generic slots below, each keyed by its provider, so this layer knows
// nothing of them.

#include "core/di/async_entry.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <unordered_map>

class QQmlEngine;
class QJSEngine;

namespace tarnwell::platform {
class ChannelRegistry;
}
namespace tarnwell::auth {
class AuthService;
class AuthStateNotifier;
class TokenManager;
} // namespace tarnwell::auth
namespace tarnwell::api {
class ApiClient;
}
namespace tarnwell::config {
class Router;
}
namespace tarnwell::notifications {
class PushService;
}

namespace tarnwell::di {

// A provider's identity: the address of a static object inside the provider function.
using ProviderKey = const void*;

// Entries of one provider keyed by a parameter, created on first use and kept for the run.
template<typename K, typename T> class EntryFamily : public CachedEntry {
public:
    AsyncEntry<T>* find(const K& key) const
    {
        auto it = m_entries.find(key);
        return it == m_entries.end() ? nullptr : it->second.get();
    }
    AsyncEntry<T>& get(const K& key, const std::function<typename AsyncEntry<T>::Loader(const K&)>& loaderFor)
    {
        auto& entry = m_entries[key];
        if (!entry) entry = std::make_unique<AsyncEntry<T>>(loaderFor(key));
        return *entry;
    }
    template<typename F> void forEach(F&& f) const
    {
        for (const auto& [key, entry] : m_entries)
            f(key, *entry);
    }
    void invalidate() override
    {
        for (auto& [key, entry] : m_entries)
            entry->invalidate();
    }

private:
    std::unordered_map<K, std::unique_ptr<AsyncEntry<T>>> m_entries;
};

class Container : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppContainer)
    QML_SINGLETON
    Q_PROPERTY(tarnwell::config::Router* router READ routerProvider NOTIFY routerChanged)
    Q_PROPERTY(tarnwell::auth::AuthStateNotifier* authState READ authStateProvider CONSTANT)
    Q_PROPERTY(bool firebaseInitialized READ firebaseInitialized CONSTANT)
public:
    Container(platform::ChannelRegistry* channels, bool firebaseInitialized, QObject* parent = nullptr);
    ~Container() override;

    // The container that QML in this engine sees as AppContainer.
    static void attach(QQmlEngine* engine, Container* container);
    static Container* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);
    static Container* of(const QObject* qmlObject);

    platform::ChannelRegistry* channels() const { return m_channels; }
    bool firebaseInitialized() const { return m_firebaseInitialized; }

    auth::TokenManager* tokenManagerProvider();
    auth::AuthService* authServiceProvider();
    auth::AuthStateNotifier* authStateProvider();
    api::ApiClient* apiClientProvider();
    config::Router* routerProvider();
    // Read only when push messaging initialised at start.
    notifications::PushService* pushServiceProvider();

    // A service of a feature, created by make on first use; the container owns it.
    template<typename T> T* single(ProviderKey provider, const std::function<T*()>& make)
    {
        QPointer<QObject>& slot = m_singles[provider];
        if (!slot) {
            T* created = make();
            created->setParent(this);
            slot = created;
        }
        return static_cast<T*>(slot.data());
    }
    // A cached value of a feature, kept for the run; forgotten at every sign-out.
    template<typename T>
    AsyncEntry<T>& entry(ProviderKey provider, const std::function<typename AsyncEntry<T>::Loader()>& loader)
    {
        auto& slot = m_entries[provider];
        if (!slot) slot = std::make_unique<AsyncEntry<T>>(loader());
        return static_cast<AsyncEntry<T>&>(*slot);
    }
    // Cached values of a feature keyed by a parameter; forgotten at every sign-out.
    template<typename K, typename T> EntryFamily<K, T>& family(ProviderKey provider)
    {
        auto& slot = m_entries[provider];
        if (!slot) slot = std::make_unique<EntryFamily<K, T>>();
        return static_cast<EntryFamily<K, T>&>(*slot);
    }

    // Starts push for the signed-in session: permission, token, registration. The container
    // runs it whenever a session begins (sign-in or restored at start) when push initialised.
    QCoro::Task<> startPush();

Q_SIGNALS:
    void routerChanged();
    // Every replacement of the signed-in state, after the container has reacted to it.
    void sessionChanged(bool signedIn);

private:
    void onAuthStateReplaced();
    void rebuildRouter();

    platform::ChannelRegistry* m_channels;
    bool m_firebaseInitialized;
    auth::TokenManager* m_tokenManager = nullptr;
    auth::AuthService* m_authService = nullptr;
    auth::AuthStateNotifier* m_authState = nullptr;
    api::ApiClient* m_apiClient = nullptr;
    QPointer<config::Router> m_router;
    notifications::PushService* m_pushService = nullptr;
    std::unordered_map<ProviderKey, QPointer<QObject>> m_singles;
    std::unordered_map<ProviderKey, std::unique_ptr<CachedEntry>> m_entries;
};

} // namespace tarnwell::di
