/*
 * Runs the QML tests against a live sandbox process and gives them a singleton through which they
 * act on it, on the secure store, on the log and on the app's container. applicationAvailable
 * starts the sandbox and builds the channel registry; qmlEngineAvailable then wipes the secure
 * store and wires a container to the engine it is given. The TestSupport methods reach these
 * through the file-level pointers, so they work only after both steps. A separate part reads the
 * app's QML sources as text, line by line, for labels that could render markup and for colours
 * written in place.
 */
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
#include <QSet>
#include <QTcpSocket>
#include <QtQuickTest>

#include <vector>

namespace tarnwell::testing {

namespace {
SandboxProcess* sandbox = nullptr;
platform::ChannelRegistry* registry = nullptr;
// Set anew by qmlEngineAvailable. As a QPointer it turns null when the container is destroyed,
// rather than keeping the address of a dead one.
QPointer<di::Container> current;
} // namespace

// Signs in through the container's own auth service, without the sign-in screen; await hands back
// the login's result, which becomes the answer to the test.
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
    // A missing entry comes back as an empty string, so a test cannot tell it from a stored empty
    // one.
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
    // findChild searches the container's whole object tree. Until a coordinator exists there, the
    // call does nothing.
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
    // Linux lists each library mapped into the process here by file path, so a substring is enough
    // whatever version suffix follows. Where the list cannot be opened the answer is false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

QStringList TestSupport::leaks()
{
    return leakedSecrets(*sandbox);
}

// The server is made on the first call and kept, so later calls give the same port and only start
// the count again at zero.
int TestSupport::startImageHost()
{
    if (!m_imageHost) {
        m_imageHost = new QTcpServer(this);
        connect(m_imageHost, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // drained each time.
            while (QTcpSocket* socket = m_imageHost->nextPendingConnection()) {
                // Connections are counted, not parsed requests: the 404 goes out without reading
                // what was asked, and "Connection: close" keeps a client from sending a second
                // request on the same socket.
                ++m_imageHostRequests;
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                // Closes only after the bytes written above have gone out, so the client gets the
                // whole answer.
                socket->disconnectFromHost();
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port; -1 tells the test that listening failed.
        if (!m_imageHost->listen(QHostAddress::LocalHost, 0)) return -1;
    }
    m_imageHostRequests = 0;
    return m_imageHost->serverPort();
}

int TestSupport::imageHostRequests() const
{
    return m_imageHostRequests;
}

namespace {

// Texts the app itself builds, shown by controls that would guess their format: tab labels, the
// slip's language codes, the picker's month names.
const QStringList appBuiltTexts{
    QStringLiteral("config/MainShell.qml: text: destination.modelData.label"),
    QStringLiteral("features/quotes/presentation/LanguageSegment.qml: text: language.toUpperCase()"),
    QStringLiteral("features/forms/presentation/fields/DatePickerDialog.qml: text: "
                   "root.enLocale.standaloneMonthName(root.shownMonth - 1) + \" \" + root.shownYear"),
};

// Accepts one quoted string, bare or in qsTr, or a choice between two of them: busy ? "Wait" :
// qsTr("Send") passes, while qsTr("Hi %1").arg(name) fails because text follows the literal. An
// empty value, as when a binding goes on in the next line, is no literal either.
bool isLiteralText(const QString& value)
{
    static const QString literal = QStringLiteral(R"((?:qsTr\("[^"\\]*"\)|"[^"\\]*"))");
    static const QRegularExpression plain(QStringLiteral("^%1$").arg(literal));
    // The condition may hold no quotes, so a comparison with a string before the question mark is
    // not accepted.
    static const QRegularExpression choice(QStringLiteral(R"(^[\w.!\s()=<>&|]+\?\s*%1\s*:\s*%1$)").arg(literal));
    const QString v = value.trimmed();
    return plain.match(v).hasMatch() || choice.match(v).hasMatch();
}

// Tooltips, dialogs, buttons, delegates and chips whose own label guesses the text format and so
// would render markup (and load the images it names) from a service or spoken text: such a text
// must be a literal, or the control must draw it itself (a contentItem, header or label, whose
// texts the plain-label rule covers). Tooltips go through PlainToolTip.
QStringList guessingLabelFindings(const QString& file, const QStringList& lines)
{
    static const QSet<QString> labelled{
        QStringLiteral("Button"),        QStringLiteral("ToolButton"),     QStringLiteral("RoundButton"),
        QStringLiteral("DelayButton"),   QStringLiteral("ItemDelegate"),   QStringLiteral("CheckBox"),
        QStringLiteral("CheckDelegate"), QStringLiteral("RadioButton"),    QStringLiteral("RadioDelegate"),
        QStringLiteral("Switch"),        QStringLiteral("SwitchDelegate"), QStringLiteral("TabButton"),
        QStringLiteral("MenuItem"),      QStringLiteral("Dialog"),         QStringLiteral("GroupBox"),
    };
    static const QRegularExpression strings(QStringLiteral(R"("(?:[^"\\]|\\.)*")"));
    // Captures the type name right before an opening brace: "Button {" gives Button, while
    // "onClicked: {" gives an empty name. Script blocks thus take a place on the stack too, which
    // keeps the closing braces paired.
    static const QRegularExpression braces(QStringLiteral(R"(([A-Z]\w*(?:\.[A-Z]\w*)?)?\s*\{|\})"));
    static const QRegularExpression textBinding(QStringLiteral(R"(^\s*(text|title)\s*:\s*(.*)$)"));
    static const QRegularExpression ownLabel(QStringLiteral(R"(^\s*(contentItem|header|label)\s*:)"));
    static const QRegularExpression attachedTip(QStringLiteral(R"(^\s*ToolTip\.text\s*:\s*(.*)$)"));
    // The character before ToolTip may not be a word character or a dot, so "PlainToolTip {" does
    // not match.
    static const QRegularExpression tipElement(QStringLiteral(R"((^|[^\w.])ToolTip\s*\{)"));
    // One open brace. Its texts are held back until it closes, because a contentItem that excuses
    // them may come after them.
    struct Element {
        QString type;
        bool ownLabel = false;
        QStringList texts; // "line: text" of non-literal texts
    };
    QStringList findings;
    std::vector<Element> stack;
    const bool plainTip = file.endsWith(QLatin1String("/PlainToolTip.qml"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i];
        // Strings are emptied first, so that a brace or a double slash inside one neither moves
        // the stack nor cuts the line. Checks that need the real value match against line instead.
        QString code = QString(line).replace(strings, QStringLiteral("\"\""));
        if (const qsizetype comment = code.indexOf(QLatin1String("//")); comment >= 0) code.truncate(comment);
        const QString where = QStringLiteral("%1:%2: %3").arg(file).arg(i + 1).arg(line.trimmed());
        if (const auto tip = attachedTip.match(line); tip.hasMatch() && !isLiteralText(tip.captured(1)))
            findings << where;
        if (!plainTip && tipElement.match(code).hasMatch()) findings << where;
        // Runs before this line's own braces are applied, so "contentItem: PlainLabel {" marks the
        // enclosing control and not the label it opens.
        if (!stack.empty()) {
            Element& top = stack.back();
            if (ownLabel.match(code).hasMatch()) top.ownLabel = true;
            // An exempt text must equal its appBuiltTexts entry in full, file and trimmed line. It
            // may move within the file, but any edit to it makes it a finding again.
            const auto text = textBinding.match(line);
            if (text.hasMatch() && labelled.contains(top.type) && !isLiteralText(text.captured(2))
                && !appBuiltTexts.contains(QStringLiteral("%1: %2").arg(file, line.trimmed())))
                top.texts << where;
        }
        for (auto it = braces.globalMatch(code); it.hasNext();) {
            const auto brace = it.next();
            if (brace.captured(0).trimmed() != QLatin1String("}")) {
                stack.push_back({brace.captured(1), false, {}});
                continue;
            }
            if (stack.empty()) continue;
            // The verdict falls when the element closes. For a Button with "text: quote.name" the
            // line is reported here, unless a contentItem, header or label was seen directly
            // inside that Button. Findings therefore follow the order of closing, not of lines.
            if (!stack.back().ownLabel) findings << stack.back().texts;
            stack.pop_back();
        }
    }
    return findings;
}

} // namespace

QStringList TestSupport::qmlTextAndColourFindings() const
{
    // Text elements other than the shared plain label, a text format set anywhere else, and
    // colours written in place instead of taken from the theme.
    static const QRegularExpression rawText(QStringLiteral(R"((^|[^A-Za-z.])(Label|Text|TextEdit|TextArea)\s*\{)"));
    static const QRegularExpression format(QStringLiteral(R"(\btextFormat\s*:)"));
    // Matches a quoted hex colour such as "#1A2B3C", and Qt.rgb or Qt.rgba whose first argument
    // starts as a number. Qt.rgba(base.r, ...) passes, since it derives from another colour.
    static const QRegularExpression colour(QStringLiteral(R"("#[0-9A-Fa-f]{3,8}"|Qt\.rgba?\(\s*[0-9.])"));
    // Reads the sources on disk, not the compiled resources, so the source tree must be present
    // when the tests run.
    const QDir app(QStringLiteral(QUICK_TEST_SOURCE_DIR "/../../../app"));
    QStringList findings;
    QDirIterator it(app.path(), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Counts as a finding, so that a file cannot pass without being read.
            findings << path + QStringLiteral(": unreadable");
            continue;
        }
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        findings << guessingLabelFindings(app.relativeFilePath(path), lines);
        for (int i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            // Each exemption covers one rule only: the two plain controls may hold raw text
            // elements and textFormat but no colours, and the theme file the reverse.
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
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    sandbox = new SandboxProcess();
    // Ends the whole run, since the tests work against this process.
    if (!sandbox->start()) qFatal("sandbox: %s", qPrintable(sandbox->error()));
    useSandbox(*sandbox);
    registry = new platform::ChannelRegistry();
    registerRealSecureStore(*registry);
    // The registry is passed as the QObject parent and so owns the singleton.
    qmlRegisterSingletonInstance("TarnwellTest", 1, 0, "TestSupport", new TestSupport(registry));
}

void UiTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    LogCapture::install();
    // Comes before the container is made, so that it starts without a session or remembered email
    // left by earlier tests.
    wipeSecureStore(*registry);
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->addImportPath(plugins::webViewImportPath());
    current = app::makeContainer(registry, false, engine);
    di::Container::attach(engine, current);
}

void UiTestSetup::cleanupTestCase()
{
    // Pending work is finished while the sandbox is still there to answer it; only then is the
    // process object deleted.
    finishPendingWork();
    delete sandbox;
    sandbox = nullptr;
}

} // namespace tarnwell::testing

// Expands to the program's main. Qt Quick Test finds the setup steps by slot name, so renaming one
// would silently stop it from being called.
QUICK_TEST_MAIN_WITH_SETUP(ui, tarnwell::testing::UiTestSetup)
