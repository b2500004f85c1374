#pragma once
// Push messages for the signed-in broker: permission, the registration token, registration of
// this device with the service, and foreground messages shown as desktop notifications.

#include "core/api/http_types.h"

#include <QObject>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tarnwell::platform {
class ChannelRegistry;
}
namespace tarnwell::api {
class ApiClient;
}

namespace tarnwell::notifications {

// Channel names of the push platform, beside the method channel itself.
namespace push {
inline constexpr auto tokenRefresh = "tarnwell/push_messaging/tokenRefresh";
inline constexpr auto onMessage = "tarnwell/push_messaging/onMessage";
inline constexpr auto onMessageOpenedApp = "tarnwell/push_messaging/onMessageOpenedApp";
inline constexpr auto notificationTaps = "tarnwell/local_notifications/taps";
} // namespace push

class PushService : public QObject {
    Q_OBJECT
public:
    PushService(api::ApiClient* apiClient, std::function<QCoro::Task<QString>()> getDeviceId,
                platform::ChannelRegistry* channels, QObject* parent = nullptr);
    ~PushService() override;

    // Raises when a step of the platform fails; a refused permission is not a failure.
    QCoro::Task<> initialize();
    // True when the service accepted the registration; never raises.
    QCoro::Task<bool> registerWithServer();

    // Ends the session's push: no more messages are received or shown, and the platform forgets
    // the token, so whatever was sent to it meanwhile never reaches the next broker.
    void stop();
    // Changes at every stop(): a start still running for an ended session gives up.
    quint64 session() const { return _session; }

    bool hasToken() const { return _fcmToken.has_value(); }

    // A message as the platform delivers it: {messageId, notification: {title, body} or null, data: {...}}.
    void _handleForegroundMessage(const QVariantMap& message);
    void _handleNotificationTap(const QVariantMap& message);
    QCoro::Task<> _handleTokenRefresh(QString token);
    static QCoro::Task<QString> _getDeviceName();

Q_SIGNALS:
    // The broker opened a notification; quoteId is its payload (empty when it had none).
    void notificationOpened(const QString& quoteId);
    // A message arrived while the app runs, shown or not; data is its data map.
    void messageReceived(const QVariantMap& data);

private:
    QCoro::Task<> _initializeLocalNotifications();

    api::ApiClient* _apiClient;
    std::function<QCoro::Task<QString>()> _getDeviceId;
    platform::ChannelRegistry* _channels;
    std::optional<QString> _fcmToken;
    std::vector<int> _subscriptions;
    quint64 _session = 0;
};

// Messages that arrive while the app is in the background: logged only.
void _firebaseMessagingBackgroundHandler(const QVariantMap& message);

} // namespace tarnwell::notifications
