#pragma once

#include <QCoreApplication>
#include <QNetworkReply>

#include <coroutine>

namespace tarnwell::api {

// Waits for a reply to finish. A reply deleted before that (its client went: at exit, or with a
// client made for one call) ends the wait too: Qt sends no finished() then, and every call waiting
// on it, up to whoever asked, would stay suspended and allocated for good. That wait ends from the
// event loop, once the deletion is over, never inside the destructor that deleted the reply: the
// owners up the chain may be half destroyed there, and they check whether they still exist only
// after their wait.
class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply* reply)
        : m_reply(reply)
    {}
    bool await_ready() const noexcept { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // Nothing here is touched after resume(): the wait lives in the frame it resumes.
        auto done = [this, waiting](bool gone) {
            QObject::disconnect(m_finished);
            QObject::disconnect(m_destroyed);
            m_gone = gone;
            waiting.resume();
        };
        m_finished = QObject::connect(m_reply, &QNetworkReply::finished, [done] { done(false); });
        m_destroyed = QObject::connect(
            m_reply, &QObject::destroyed, QCoreApplication::instance(), [done] { done(true); }, Qt::QueuedConnection);
    }
    // False when the reply was deleted unfinished.
    bool await_resume() const noexcept { return !m_gone; }

private:
    QNetworkReply* m_reply;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
    bool m_gone = false;
};

} // namespace tarnwell::api
