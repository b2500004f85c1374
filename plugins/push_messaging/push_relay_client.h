#pragma once
// The device's side of the push relay: one push token for the run, and a long-poll receive loop
// that reconnects with backoff and fetches a new token when the relay no longer knows the old one.

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkReply;

namespace tarnwell::plugins {

class PushRelayClient : public QObject {
    Q_OBJECT
public:
    explicit PushRelayClient(QString configResource, QObject* parent = nullptr);
    ~PushRelayClient() override;

    // The current token, asking the relay for one when there is none; raises PlatformException.
    QCoro::Task<QString> token();

    // Starts the receive loop unless it runs; stopReceiving ends it and drops the open poll.
    void startReceiving();
    void stopReceiving();
    bool isReceiving() const { return _receiving; }
    // Drops the token and whatever still waits for it at the relay.
    void forgetToken();

    std::function<void(const QVariantMap& message)> onMessage;
    std::function<void(const QString& token)> onTokenRefresh;

Q_SIGNALS:
    void tokenSettled();

private:
    QCoro::Task<QString> _fetchToken();
    QCoro::Task<> _receiveLoop(quint64 run);
    QString _endpoint(const QString& path);
    void _deliver(const QByteArray& body);

    QString _configResource;
    std::optional<QVariantMap> _config;
    QNetworkAccessManager _network;
    std::optional<QString> _token;
    bool _fetching = false;
    bool _receiving = false;
    quint64 _run = 0;
    qint64 _cursor = 0;
    QPointer<QNetworkReply> _poll;
};

} // namespace tarnwell::plugins
