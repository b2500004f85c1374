#include "ui_test_setup.h"

#include "app_container.h"
#include "core/auth/auth_service.h"
#include "core/auth/token_manager.h"
#include "core/di/container.h"
#include "core/platform/secure_storage.h"
#include "features/forms/data/form_providers.h"
#include "features/forms/data/models/reference_records.h"
#include "features/quotes/presentation/quote_notification_coordinator.h"
#include "test_env.h"
#include "web_view_plugin.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtQuickTest>

namespace tarnwell::testing {

namespace {
SandboxProcess* sandbox = nullptr;
platform::ChannelRegistry* registry = nullptr;
QPointer<di::Container> current;
} // namespace

bool TestSupport::signIn()
{
    return await(current->authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword));
}

void TestSupport::signOut()
{
    await(current->authServiceProvider()->logout());
}

void TestSupport::wipe()
{
    wipeSecureStore(*registry);
}

void TestSupport::setRememberedEmail(const QString& email)
{
    await(platform::SecureStorage(registry).write(auth::keys::rememberEmail, email));
}

QString TestSupport::rememberedEmail()
{
    return await(platform::SecureStorage(registry).read(auth::keys::rememberEmail)).value_or(QString());
}

bool TestSupport::stopSandbox()
{
    sandbox->stop();
    return true;
}

bool TestSupport::startSandbox()
{
    return sandbox->start();
}

bool TestSupport::addFault(const QVariantMap& fault)
{
    return sandbox->addFault(QJsonObject::fromVariantMap(fault));
}

bool TestSupport::configureSandbox(const QVariantMap& config)
{
    return sandbox->configure(QJsonObject::fromVariantMap(config));
}

int TestSupport::count(const QString& path)
{
    return sandbox->count(path);
}

bool TestSupport::resetSandbox()
{
    return sandbox->reset();
}

bool TestSupport::setQuoteStatus(const QString& id, int status)
{
    return sandbox->setQuoteStatus(id, status);
}

void TestSupport::forgetProducts()
{
    forms::availableProductsProvider(*current).invalidate();
}

void TestSupport::openQuoteFromNotification(const QString& quoteId)
{
    if (auto* coordinator = current->findChild<quotes::QuoteNotificationCoordinator*>())
        coordinator->openQuote(quoteId);
}

bool TestSupport::logContains(const QString& text)
{
    return LogCapture::contains(text);
}

void TestSupport::captureLog()
{
    LogCapture::install();
}

void TestSupport::clearLog()
{
    LogCapture::clear();
}

QString TestSupport::demoEmail() const
{
    return SandboxProcess::demoEmail;
}

QString TestSupport::demoPassword() const
{
    return SandboxProcess::demoPassword;
}

QString TestSupport::demoName() const
{
    return SandboxProcess::demoName;
}

bool TestSupport::webEngineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

QStringList TestSupport::leaks()
{
    return leakedSecrets(*sandbox);
}

int TestSupport::startImageHost()
{
    if (!m_imageHost) {
        m_imageHost = new QTcpServer(this);
        connect(m_imageHost, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_imageHost->nextPendingConnection()) {
                ++m_imageHostRequests;
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        if (!m_imageHost->listen(QHostAddress::LocalHost, 0)) return -1;
    }
    m_imageHostRequests = 0;
    return m_imageHost->serverPort();
}

int TestSupport::imageHostRequests() const
{
    return m_imageHostRequests;
}

QStringList TestSupport::qmlTextAndColourFindings() const
{
    // Text elements other than the shared plain label, a text format set anywhere else, and
    // colours written in place instead of taken from the theme.
    static const QRegularExpression rawText(QStringLiteral(R"((^|[^A-Za-z.])(Label|Text|TextEdit|TextArea)\s*\{)"));
    static const QRegularExpression format(QStringLiteral(R"(\btextFormat\s*:)"));
    static const QRegularExpression colour(QStringLiteral(R"("#[0-9A-Fa-f]{3,8}"|Qt\.rgba?\(\s*[0-9.])"));
    const QDir app(QStringLiteral(QUICK_TEST_SOURCE_DIR "/../../../app"));
    QStringList findings;
    QDirIterator it(app.path(), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            findings << path + QStringLiteral(": unreadable");
            continue;
        }
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            const bool plainLabel =
                name == QLatin1String("PlainLabel.qml") || name == QLatin1String("PlainTextArea.qml");
            const bool theme = name == QLatin1String("AppTheme.qml");
            if ((!plainLabel && (rawText.match(line).hasMatch() || format.match(line).hasMatch()))
                || (!theme && colour.match(line).hasMatch()))
                findings << QStringLiteral("%1:%2: %3").arg(app.relativeFilePath(path)).arg(i + 1).arg(line.trimmed());
        }
    }
    return findings;
}

UiTestSetup::UiTestSetup()
{
    // Before the application object exists, as the host does it.
    plugins::prepareWebEngine();
}

void UiTestSetup::applicationAvailable()
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    sandbox = new SandboxProcess();
    if (!sandbox->start()) qFatal("sandbox: %s", qPrintable(sandbox->error()));
    useSandbox(*sandbox);
    registry = new platform::ChannelRegistry();
    registerRealSecureStore(*registry);
    qmlRegisterSingletonInstance("TarnwellTest", 1, 0, "TestSupport", new TestSupport(registry));
}

void UiTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    LogCapture::install();
    wipeSecureStore(*registry);
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->addImportPath(plugins::webViewImportPath());
    current = app::makeContainer(registry, false, engine);
    di::Container::attach(engine, current);
}

void UiTestSetup::cleanupTestCase()
{
    finishPendingWork();
    delete sandbox;
    sandbox = nullptr;
}

} // namespace tarnwell::testing

QUICK_TEST_MAIN_WITH_SETUP(ui, tarnwell::testing::UiTestSetup)
