/*
 * Runs the sandbox server as a child process and steers it over HTTPS. start() launches it and
 * learns the port from its standard output; origin() builds on that port, so requests make sense
 * only after a successful start. The public control calls all go through control(), which turns an
 * asynchronous request into a blocking one and reports the HTTP status through a pointer. Port,
 * state folder and control token belong to the object, not the child, so they survive a stop and a
 * new start.
 */
#include "sandbox_process.h"

#include "config/environment.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

namespace tarnwell::testing {

SandboxProcess::SandboxProcess(QStringList extraArgs)
    : m_extraArgs(std::move(extraArgs))
{
    // Made once per object, so a restarted server accepts the same token. Base 36 gives only
    // digits and lower-case letters, which pass unchanged through both the command line and the
    // request header.
    m_controlToken = QByteArray::number(QRandomGenerator::system()->generate64(), 36);
}

SandboxProcess::~SandboxProcess()
{
    stop();
}

bool SandboxProcess::start()
{
    // Ends a child from an earlier start first, since the new one takes over the same port and
    // state folder.
    stop();
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(QStringLiteral(TARNWELL_SANDBOX_BIN));
    QStringList args{QStringLiteral("--port"), QString::number(m_port),           QStringLiteral("--state"),
                     m_state.path(),           QStringLiteral("--control-token"), QString::fromLatin1(m_controlToken)};
    m_process->setArguments(args + m_extraArgs);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start();
    if (!m_process->waitForStarted(5000)) {
        m_error = QStringLiteral("sandbox did not start: ") + m_process->errorString();
        return false;
    }
    static const QRegularExpression re(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QByteArray seen;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        // Waits at most 200 ms per round, so the 10 second limit and an early exit of the child
        // are noticed even when it prints nothing.
        m_process->waitForReadyRead(200);
        seen += m_process->readAllStandardOutput();
        const auto m = re.match(QString::fromUtf8(seen));
        if (m.hasMatch()) {
            m_port = m.captured(1).toInt();
            return true;
        }
        // Checked after the match, so output the child wrote just before exiting is still
        // examined.
        if (m_process->state() != QProcess::Running) break;
    }
    // Standard error is kept apart from the output searched for the port and is added only here,
    // where it can tell why the server gave up.
    m_error = QStringLiteral("sandbox gave no port: ") + QString::fromUtf8(seen + m_process->readAllStandardError());
    return false;
}

void SandboxProcess::stop()
{
    // Makes stop() harmless before the first start and when repeated, which start() and the
    // destructor rely on.
    if (!m_process) return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        // Asks politely first and kills only after 3 seconds, so the server normally has a chance
        // to shut down by itself.
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    m_process.reset();
}

bool SandboxProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString SandboxProcess::origin() const
{
    return QStringLiteral("https://localhost:%1").arg(m_port);
}

// The body is ignored for GET. While this waits, the local loop also delivers other events of this
// thread, so timers and slots of the code under test can run during the call.
QByteArray SandboxProcess::control(const QByteArray& method, const QString& path, const QJsonObject& body, int* status)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(origin() + path));
    request.setSslConfiguration(config::EnvironmentConfig::tlsConfiguration());
    request.setRawHeader("X-Sandbox-Control", m_controlToken);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply =
        method == "GET" ? nam.get(request) : nam.sendCustomRequest(request, method, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Bounds the wait to 10 seconds. With no HTTP response the status attribute is empty and
    // becomes 0, which the callers comparing with 200 report as a failure.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    reply->deleteLater();
    return data;
}

QJsonObject SandboxProcess::counts()
{
    int status = 0;
    return QJsonDocument::fromJson(control("GET", QStringLiteral("/__sandbox/counts"), {}, &status)).object();
}

int SandboxProcess::count(const QString& path)
{
    // Fetches all counts anew on each call; a path absent from the answer gives 0.
    return counts().value(path).toInt();
}

bool SandboxProcess::addFault(const QJsonObject& fault)
{
    int status = 0;
    control("POST", QStringLiteral("/__sandbox/faults"), fault, &status);
    return status == 200;
}

bool SandboxProcess::configure(const QJsonObject& config)
{
    int status = 0;
    control("POST", QStringLiteral("/__sandbox/config"), config, &status);
    return status == 200;
}

bool SandboxProcess::reset()
{
    int status = 0;
    control("POST", QStringLiteral("/__sandbox/reset"), {}, &status);
    return status == 200;
}

QStringList SandboxProcess::issuedSecrets()
{
    int status = 0;
    const auto doc = QJsonDocument::fromJson(control("GET", QStringLiteral("/__sandbox/issued"), {}, &status));
    QStringList out;
    for (const auto& v : doc.object().value(QStringLiteral("tokens")).toArray())
        out << v.toString();
    return out;
}

bool SandboxProcess::setQuoteStatus(const QString& id, int quoteStatus)
{
    int status = 0;
    control("POST", QStringLiteral("/__sandbox/quote-status"),
            {{QStringLiteral("id"), id}, {QStringLiteral("status"), quoteStatus}}, &status);
    return status == 200;
}

int SandboxProcess::sendPush(const QJsonObject& message)
{
    int status = 0;
    const auto doc = QJsonDocument::fromJson(control("POST", QStringLiteral("/__sandbox/push/send"), message, &status));
    // Keeps a refused push (-1) apart from an accepted one that reached no device (0).
    if (status != 200) return -1;
    return doc.object().value(QStringLiteral("result")).toObject().value(QStringLiteral("delivered")).toInt();
}

QJsonArray SandboxProcess::pushRegistrations()
{
    int status = 0;
    return QJsonDocument::fromJson(control("GET", QStringLiteral("/__sandbox/push/registrations"), {}, &status))
        .array();
}

QStringList SandboxProcess::voiceRequests()
{
    int status = 0;
    const auto doc = QJsonDocument::fromJson(control("GET", QStringLiteral("/__sandbox/voice/requests"), {}, &status));
    QStringList out;
    for (const auto& v : doc.array())
        out << v.toString();
    return out;
}

bool SandboxProcess::forgetPushTokens()
{
    int status = 0;
    control("POST", QStringLiteral("/__sandbox/push/forget-tokens"), {}, &status);
    return status == 200;
}

} // namespace tarnwell::testing
