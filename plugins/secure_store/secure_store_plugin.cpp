/*
 * Serves the secure store channel through QtKeychain. Each call becomes one handle coroutine,
 * which checks the key, builds a read, write or delete job, and lets run start it and wait for its
 * finished signal. Failures leave as PlatformException, except a missing entry, which counts as a
 * normal outcome.
 */
#include "secure_store_plugin.h"

#include "core/platform/channels.h"

#include <memory>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace tarnwell::plugins {

namespace {

using platform::PlatformException;

// Entries are filed under this name together with their key, so changing it would leave stored
// values out of reach.
const QString kService = QStringLiteral("Tarnwell");

QString errorCode(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::EntryNotFound:
        return QStringLiteral("not-found");
    case QKeychain::CouldNotDeleteEntry:
        return QStringLiteral("delete-failed");
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return QStringLiteral("access-denied");
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("no-keyring");
    case QKeychain::NotImplemented:
        return QStringLiteral("not-implemented");
    default:
        return QStringLiteral("keyring-error");
    }
}

// Runs one keychain job (owned by the caller) to its end; EntryNotFound is reported, any other failure raises.
QCoro::Task<QKeychain::Error> run(QKeychain::Job* job, const QString& what)
{
    // The caller's unique_ptr frees the job. Left to itself the job would delete itself after
    // finishing, and error() below would read freed memory.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto error = job->error();
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        throw PlatformException(errorCode(error),
                                QStringLiteral("The secure store could not %1: %2").arg(what, job->errorString()));
    co_return error;
}

QString keyOf(const QVariant& arguments)
{
    const QString key = arguments.toMap().value(QStringLiteral("key")).toString();
    if (key.isEmpty()) throw PlatformException(QStringLiteral("bad-arguments"), QStringLiteral("A key is required"));
    return key;
}

// Takes its arguments by value because the coroutine outlives the handler call that passed them as
// references.
QCoro::Task<QVariant> handle(QString method, QVariant arguments)
{
    // Checked before the method, so an unknown method without a key raises bad-arguments, not
    // not-implemented.
    const QString key = keyOf(arguments);
    if (method == QLatin1String("read")) {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(kService);
        job->setKey(key);
        // A missing entry gives an invalid QVariant, which is how the caller tells it from stored
        // text.
        if (co_await run(job.get(), QStringLiteral("read ") + key) == QKeychain::EntryNotFound) co_return QVariant();
        co_return QVariant(job->textData());
    }
    if (method == QLatin1String("write")) {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(kService);
        job->setKey(key);
        job->setTextData(arguments.toMap().value(QStringLiteral("value")).toString());
        co_await run(job.get(), QStringLiteral("write ") + key);
        co_return QVariant();
    }
    if (method == QLatin1String("delete")) {
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(kService);
        job->setKey(key);
        // The result is dropped on purpose: run lets EntryNotFound through, so deleting an absent
        // key succeeds.
        co_await run(job.get(), QStringLiteral("delete ") + key);
        co_return QVariant();
    }
    throw PlatformException(QStringLiteral("not-implemented"), QStringLiteral("Unknown secure store method ") + method);
}

} // namespace

void registerSecureStore(platform::ChannelRegistry& registry)
{
    registry.setMethodHandler(
        QString::fromLatin1(platform::channel::secureStore),
        [](const QString& method, const QVariant& arguments) { return handle(method, arguments); });
}

} // namespace tarnwell::plugins
