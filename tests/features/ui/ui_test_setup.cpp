#include "ui_test_setup.h"

#include "core/auth/auth_service.h"
#include "core/auth/token_manager.h"
#include "core/di/container.h"
#include "core/platform/secure_storage.h"
#include "features/forms/data/models/reference_records.h"
#include "test_env.h"
#include "web_view_plugin.h"

#include <QFile>
#include <QJsonObject>
#include <QQuickStyle>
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
    current->availableProductsProvider().invalidate();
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
    current = new di::Container(registry, false, engine);
    di::Container::attach(engine, current);
}

void UiTestSetup::cleanupTestCase()
{
    delete sandbox;
    sandbox = nullptr;
}

} // namespace tarnwell::testing

QUICK_TEST_MAIN_WITH_SETUP(ui, tarnwell::testing::UiTestSetup)
