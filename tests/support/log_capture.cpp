/*
 * Taps Qt's global message handler and stores a copy of each message before passing it on. Two
 * lists share one mutex: one that can be emptied between checks, and one that only grows and
 * serves the search for secrets. Messages logged before install() are not in either.
 */
#include "log_capture.h"

#include <QMutex>
#include <QtGlobal>

namespace tarnwell::testing {

namespace {
QMutex mutex;
QStringList recent;
QStringList everything;
QtMessageHandler previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The inner scope frees this non-recursive mutex before the previous handler runs, so that
        // handler can take its time or read the captured lines without a deadlock.
        QMutexLocker lock(&mutex);
        recent << message;
        everything << message;
    }
    if (previous) previous(type, context, message);
}
} // namespace

void LogCapture::install()
{
    const QtMessageHandler was = qInstallMessageHandler(handler);
    // On a second install Qt hands back this same handler; storing it as previous would make
    // handler() call itself without end.
    if (was != handler) previous = was;
}

QStringList LogCapture::lines()
{
    QMutexLocker lock(&mutex);
    return recent;
}

void LogCapture::clear()
{
    QMutexLocker lock(&mutex);
    recent.clear();
}

QStringList LogCapture::linesContaining(const QString& text)
{
    QMutexLocker lock(&mutex);
    QStringList out;
    for (const auto& l : recent)
        if (l.contains(text)) out << l;
    return out;
}

QStringList LogCapture::leaks(const QStringList& secrets)
{
    QMutexLocker lock(&mutex);
    QStringList out;
    for (const auto& s : secrets) {
        if (s.size() < 6) continue; // too short to mean anything
        // Searches the full history, so a clear() between steps hides nothing. A line holding two
        // of the secrets is listed twice.
        for (const auto& l : everything)
            if (l.contains(s)) out << l;
    }
    return out;
}

} // namespace tarnwell::testing
