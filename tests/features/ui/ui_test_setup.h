#pragma once
// Per-engine setup of the QML tests: the app's QML module, a container wired to a real sandbox
// and keyring, and a TestSupport singleton for the steps a broker cannot take through the UI.

#include <QObject>
#include <QQmlEngine>
#include <QTcpServer>
#include <QVariantMap>

namespace tarnwell::testing {

class TestSupport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE bool signIn();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void wipe();
    Q_INVOKABLE void setRememberedEmail(const QString& email);
    Q_INVOKABLE QString rememberedEmail();
    Q_INVOKABLE bool stopSandbox();
    Q_INVOKABLE bool startSandbox();
    Q_INVOKABLE bool addFault(const QVariantMap& fault);
    // Sets token lifetimes and sign-in answer forms, as the sandbox's config endpoint takes them.
    Q_INVOKABLE bool configureSandbox(const QVariantMap& config);
    Q_INVOKABLE int count(const QString& path);
    Q_INVOKABLE bool resetSandbox();
    Q_INVOKABLE bool setQuoteStatus(const QString& id, int status);
    // The container's product list is asked again on its next read.
    Q_INVOKABLE void forgetProducts();
    // As if the broker clicked a desktop notification about the quote.
    Q_INVOKABLE void openQuoteFromNotification(const QString& quoteId);
    Q_INVOKABLE bool logContains(const QString& text);
    Q_INVOKABLE void clearLog();
    // Called from initTestCase: the test runner replaces message handlers when it starts.
    Q_INVOKABLE void captureLog();
    Q_INVOKABLE QString demoEmail() const;
    Q_INVOKABLE QString demoPassword() const;
    Q_INVOKABLE QString demoName() const;
    // Whether this process has loaded the web engine's library.
    Q_INVOKABLE bool webEngineLoaded();
    // Every log line that holds an issued token or the demo password.
    Q_INVOKABLE QStringList leaks();
    // A plain HTTP server on loopback that only counts who calls it; gives its port.
    Q_INVOKABLE int startImageHost();
    Q_INVOKABLE int imageHostRequests() const;
    // App QML that could render markup or hard-codes a colour: "file:line: text" per finding.
    Q_INVOKABLE QStringList qmlTextAndColourFindings() const;

private:
    QTcpServer* m_imageHost = nullptr;
    int m_imageHostRequests = 0;
};

class UiTestSetup : public QObject {
    Q_OBJECT
public:
    UiTestSetup();

public Q_SLOTS:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);
    void cleanupTestCase();
};

} // namespace tarnwell::testing
