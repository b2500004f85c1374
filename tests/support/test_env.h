#pragma once
// What every integration test needs: a sandbox, the environment pointed at it, the real secure
// store on the private session's keyring, and a way to wait for a coroutine.

#include "core/platform/channels.h"
#include "log_capture.h"
#include "sandbox_process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace tarnwell::testing {

// Points EnvironmentConfig at the sandbox (once per process).
void useSandbox(const SandboxProcess& sandbox);

// Registers the real secure store plugin (gnome-keyring over the private session bus).
void registerRealSecureStore(platform::ChannelRegistry& registry);

// Removes every credential key and the remembered e-mail from the keyring.
void wipeSecureStore(platform::ChannelRegistry& registry);

// Log lines holding a token the sandbox issued, the demo password or one of the extra secrets.
QStringList leakedSecrets(SandboxProcess& sandbox, const QStringList& extra = {});

// Runs the task to its end on a local event loop and hands back its value or its exception
// (tests only).
template<typename T> T await(QCoro::Task<T>&& task)
{
    [[maybe_unused]] std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    // A named closure: the coroutine reaches the captures through it after every resumption, so it
    // has to outlive the loop below (a temporary would be gone at the first suspension).
    const auto body = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await t;
            else
                value.emplace(co_await t);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto runner = body(std::move(task));
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

// Lets what is still pending end before a test program does: the end of calls that deleted
// objects had in flight (delivered from the event loop) and short timers, such as a screen's
// restart of listening 150 ms after a call. What never ends stays allocated and is reported as a
// leak by the sanitizer run.
inline void finishPendingWork()
{
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace tarnwell::testing

// Test main for tests that need an application object of the given type. Tests that read the log
// call LogCapture::install() in initTestCase, after the test framework has set up its own handler.
#define TARNWELL_TEST_MAIN(TestObject, AppType)                                                                        \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        AppType app(argc, argv);                                                                                       \
        int status = 0;                                                                                                \
        {                                                                                                              \
            TestObject tc;                                                                                             \
            status = QTest::qExec(&tc, argc, argv);                                                                    \
        }                                                                                                              \
        tarnwell::testing::finishPendingWork();                                                                        \
        return status;                                                                                                 \
    }
