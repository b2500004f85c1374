#pragma once
// A real tarnwell-sandbox for a test: started on a free loopback port with a private state
// folder, driven through its control endpoints, stopped with the test.

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tarnwell::testing {

class SandboxProcess {
public:
    explicit SandboxProcess(QStringList extraArgs = {});
    ~SandboxProcess();

    // Starts the server and waits for its port; false with a reason in error() otherwise.
    bool start();
    void stop();
    bool isRunning() const;

    int port() const { return m_port; }
    QString origin() const; // https://localhost:PORT
    QString baseUrl() const { return origin() + QStringLiteral("/api/v1"); }
    QString error() const { return m_error; }

    // Control endpoints; each blocks on a local event loop (tests only).
    QJsonObject counts();
    int count(const QString& path);
    bool addFault(const QJsonObject& fault);
    bool configure(const QJsonObject& config);
    bool reset();
    // Every access, refresh and push token the sandbox has issued, for the log audit.
    QStringList issuedSecrets();
    // Sets a quote's status, which pushes it to the office's registered devices.
    bool setQuoteStatus(const QString& id, int status);

    // Push relay: queues {messageId, notification, data} for {token} or {companyId} or every live
    // token, and gives how many devices got it (-1 when refused).
    int sendPush(const QJsonObject& message);
    // The stored device registrations, each {device_id, token, platform, device_name, broker, company_id}.
    QJsonArray pushRegistrations();
    // The relay forgets every token, as after a restart of the relay.
    bool forgetPushTokens();
    // The latest "/voice/extract" bodies exactly as they arrived, oldest first (at most 20; a
    // reset leaves them).
    QStringList voiceRequests();

    static inline const QString demoEmail = QStringLiteral("demo@tarnwell.test");
    static inline const QString demoPassword = QStringLiteral("Broker2026!");
    static inline const QString demoName = QStringLiteral("Dana Whitfield");

private:
    QByteArray control(const QByteArray& method, const QString& path, const QJsonObject& body, int* status);

    QStringList m_extraArgs;
    QTemporaryDir m_state;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_controlToken;
    int m_port = 0;
    QString m_error;
};

} // namespace tarnwell::testing
