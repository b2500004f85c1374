#pragma once
// The seam between App and the platform services that the host registers. App calls a service by
// channel name with plain values; the host (or a test) installs the handlers.

#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <map>

namespace tarnwell::platform {

// A platform service's failure, as {code, message}.
class PlatformException : public std::exception {
public:
    PlatformException(QString code, QString message);
    const char* what() const noexcept override { return m_what.constData(); }
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
    QByteArray m_what;
};

using MethodHandler = std::function<QCoro::Task<QVariant>(const QString& method, const QVariant& arguments)>;
using EventSink = std::function<void(const QVariant& event)>;
using ErrorSink = std::function<void(const PlatformException& error)>;

struct StreamHandler {
    std::function<void(const QVariant& arguments, EventSink events, ErrorSink errors)> onListen;
    std::function<void()> onCancel;
};

// Well-known channel names, in the host's registration order.
namespace channel {
inline constexpr auto pushCore = "tarnwell/push_core";
inline constexpr auto pushMessaging = "tarnwell/push_messaging";
inline constexpr auto localNotifications = "tarnwell/local_notifications";
inline constexpr auto secureStore = "tarnwell/secure_store";
inline constexpr auto preferences = "tarnwell/preferences";
inline constexpr auto speechRecognition = "tarnwell/speech_recognition";
inline constexpr auto webView = "tarnwell/web_view";
} // namespace channel

class ChannelRegistry : public QObject {
    Q_OBJECT
public:
    explicit ChannelRegistry(QObject* parent = nullptr);
    ~ChannelRegistry() override;

    // An empty handler removes the channel's handler.
    void setMethodHandler(const QString& channel, MethodHandler handler);
    void setStreamHandler(const QString& channel, StreamHandler handler);
    bool hasMethodHandler(const QString& channel) const;
    QStringList channels() const;

    // Raises PlatformException "channel-not-registered" when nobody serves the channel.
    QCoro::Task<QVariant> invoke(QString channel, QString method, QVariant arguments);

    // Starts a stream; the returned id cancels it.
    int listen(const QString& channel, const QVariant& arguments, EventSink events, ErrorSink errors);
    void cancel(int subscription);

Q_SIGNALS:
    void channelRegistered(const QString& channel);

private:
    std::map<QString, MethodHandler> m_methods;
    std::map<QString, StreamHandler> m_streams;
    std::map<int, QString> m_subscriptions;
    QStringList m_order;
    int m_nextSubscription = 1;
};

class MethodChannel {
public:
    MethodChannel(ChannelRegistry* registry, QString name)
        : m_registry(registry)
        , m_name(std::move(name))
    {}
    QCoro::Task<QVariant> invokeMethod(const QString& method, const QVariant& arguments = {}) const
    {
        return m_registry->invoke(m_name, method, arguments);
    }
    const QString& name() const { return m_name; }

private:
    ChannelRegistry* m_registry;
    QString m_name;
};

} // namespace tarnwell::platform
