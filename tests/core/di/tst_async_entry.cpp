// The container's cached asynchronous entries: one load for many readers, refresh keeping the
// previous value or error on show, and invalidation.

#include "core/di/async_entry.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using namespace tarnwell;
using namespace tarnwell::testing;
using di::AsyncEntry;

namespace {
// A loader whose answers the test releases one at a time.
struct ScriptedLoader {
    // Goes up when a load starts, not when it is answered, so a test can count loads that are
    // still waiting.
    int calls = 0;
    // Unanswered loads, oldest first: answer() and fail() settle the one that started earliest.
    std::vector<Deferred<int>> pending;

    // The returned loader captures this object's address, so a script has to outlive its entry.
    // The tests declare it first for that reason.
    AsyncEntry<int>::Loader loader()
    {
        return [this]() -> QCoro::Task<int> {
            ++calls;
            Deferred<int> answer;
            // The queue gets a copy while the coroutine awaits the local one, so this relies on
            // copies of a Deferred sharing one outcome.
            pending.push_back(answer);
            co_return co_await answer;
        };
    }
    void answer(int value) { take().complete(value); }
    void fail(const char* message) { take().fail(std::make_exception_ptr(std::runtime_error(message))); }
    // Needs at least one waiting load, since front() on an empty vector is undefined. The item
    // leaves the queue before it is completed, so a load started by that completion joins a queue
    // that is already up to date.
    Deferred<int> take()
    {
        auto d = pending.front();
        pending.erase(pending.begin());
        return d;
    }
};

void settle()
{
    // Handling one round of events can post further ones, so a single pass might stop before an
    // answer has reached the entry.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
} // namespace

// Most cases step an entry by hand: start a load, answer or fail the oldest one, then settle or
// await, checking the entry's state between the steps.
class AsyncEntryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manyReadersShareOneLoad()
    {
        ScriptedLoader script;
        AsyncEntry<int> entry(script.loader());
        auto a = entry.get();
        auto b = entry.get();
        QCOMPARE(script.calls, 1);
        QVERIFY(entry.isLoading());
        // Loading alone is not refreshing: that needs an earlier value or error that stays on show
        // meanwhile.
        QVERIFY(!entry.isRefreshing());
        script.answer(7);
        QCOMPARE(await(std::move(a)), 7);
        QCOMPARE(await(std::move(b)), 7);
        QCOMPARE(await(entry.get()), 7);
        QCOMPARE(script.calls, 1);
    }

    // Uses a vector because a value moved out to the first reader would leave it empty for the
    // second; an int would not show that.
    void readingNeverEmptiesTheCache()
    {
        AsyncEntry<std::vector<QString>> entry([]() -> QCoro::Task<std::vector<QString>> {
            co_return std::vector<QString>{QStringLiteral("cyber"), QStringLiteral("pi")};
        });
        QCOMPARE(await(entry.get()).size(), std::size_t(2));
        QCOMPARE(await(entry.get()).size(), std::size_t(2));
        QCOMPARE(entry.value().size(), std::size_t(2));
    }

    void refreshKeepsThePreviousValueOnShow()
    {
        ScriptedLoader script;
        AsyncEntry<int> entry(script.loader());
        // Attached before the first load, so the signal for its start is counted as well.
        QSignalSpy changed(entry.notifier(), &di::EntrySignals::changed);
        entry.ensureLoaded();
        script.answer(1);
        settle();
        entry.refresh();
        QVERIFY(entry.isRefreshing());
        QCOMPARE(entry.value(), 1);
        script.answer(2);
        settle();
        QVERIFY(!entry.isLoading());
        QCOMPARE(entry.value(), 2);
        QCOMPARE(changed.count(), 4); // load started, value, refresh started, new value
    }

    void failedRefreshReplacesTheValueWithTheError()
    {
        ScriptedLoader script;
        AsyncEntry<int> entry(script.loader());
        entry.ensureLoaded();
        script.answer(1);
        settle();
        entry.refresh();
        script.fail("Failed to load quotes: offline");
        settle();
        // The old value stays only while the refresh runs. Once that fails, the error takes its
        // place, and the two are never held together here.
        QVERIFY(!entry.hasValue());
        QVERIFY(entry.hasError());
        QCOMPARE(entry.errorText(), QStringLiteral("Failed to load quotes: offline"));
    }

    void refreshKeepsThePreviousErrorOnShowAndRecovers()
    {
        ScriptedLoader script;
        AsyncEntry<int> entry(script.loader());
        entry.ensureLoaded();
        script.fail("Failed to load quotes: offline");
        settle();
        QVERIFY(entry.hasError());
        QCOMPARE(entry.errorText(), QStringLiteral("Failed to load quotes: offline"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(entry.get()));
        QCOMPARE(script.calls, 1); // an error is cached too, until a refresh
        entry.refresh();
        QVERIFY(entry.isRefreshing());
        QVERIFY(entry.hasError());
        script.answer(5);
        settle();
        QVERIFY(!entry.hasError());
        QCOMPARE(entry.value(), 5);
    }

    void invalidateLoadsAfreshOnTheNextRead()
    {
        ScriptedLoader script;
        AsyncEntry<int> entry(script.loader());
        entry.ensureLoaded();
        script.answer(1);
        settle();
        entry.invalidate();
        QVERIFY(!entry.hasValue());
        auto read = entry.get();
        // The count is already 2 when get() returns: the read started a load and did not hand out
        // the dropped 1.
        QCOMPARE(script.calls, 2);
        script.answer(9);
        QCOMPARE(await(std::move(read)), 9);
    }

    // A bind during a pull-to-refresh: the pull's answer may predate the bind, so the entry
    // loads once more after it and only that answer is shown.
    void refreshDuringALoadLoadsAgainAfterIt()
    {
        ScriptedLoader script;
        AsyncEntry<int> entry(script.loader());
        entry.ensureLoaded();
        script.answer(1);
        settle();
        entry.refresh();
        // This reader joins while the second load runs, yet it must receive the 7 of the third
        // load, not the 1 that the second brings.
        auto read = entry.get();
        entry.refresh();
        // Two requests during one load merge into a single further load, so the count ends at 3
        // and not 4.
        entry.refresh();
        QCOMPARE(script.calls, 2); // never two loads at once
        script.answer(1);          // the pull's answer, from before the bind
        settle();
        QCOMPARE(script.calls, 3);
        QVERIFY(entry.isRefreshing());
        QCOMPARE(entry.value(), 1);
        script.answer(7);
        QCOMPARE(await(std::move(read)), 7);
        QCOMPARE(entry.value(), 7);
        QVERIFY(!entry.isLoading());
        QCOMPARE(script.calls, 3);
    }

    void invalidateDuringALoadDropsItsAnswer_data()
    {
        QTest::addColumn<bool>("staleFails");
        QTest::newRow("the dropped load answers a value") << false;
        QTest::newRow("the dropped load fails") << true;
    }
    // A sign-out during a slow load: what that load brings belongs to the previous broker.
    void invalidateDuringALoadDropsItsAnswer()
    {
        QFETCH(bool, staleFails);
        ScriptedLoader script;
        AsyncEntry<int> entry(script.loader());
        auto before = entry.get();
        entry.invalidate();
        // The first load's coroutine is still waiting, but the entry no longer counts it as its
        // own.
        QVERIFY(!entry.isLoading());
        QVERIFY(!entry.hasValue());
        // Unlike a refresh, a read after invalidate() does not wait for the running load: a second
        // one starts beside it.
        auto after = entry.get();
        QCOMPARE(script.calls, 2);
        if (staleFails)
            script.fail("Unauthorized");
        else
            script.answer(1);
        settle();
        QVERIFY(!entry.hasValue());
        QVERIFY(!entry.hasError());
        QVERIFY(entry.isLoading());
        script.answer(2);
        QCOMPARE(await(std::move(after)), 2);
        // The reader from before the invalidation is carried over to the new load. It gets neither
        // the dropped 1 nor the dropped error.
        QCOMPARE(await(std::move(before)), 2);
        QCOMPARE(script.calls, 2);
    }

    void destroyedWhileLoadingWakesReadersWithAnError()
    {
        ScriptedLoader script;
        auto entry = std::make_unique<AsyncEntry<int>>(script.loader());
        auto read = entry->get();
        entry.reset();
        // The load finishes after its entry is gone, so resuming it must not touch the entry. The
        // reader gets an error, not the 3, and is not left waiting.
        script.answer(3);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(std::move(read)));
    }
};

TARNWELL_TEST_MAIN(AsyncEntryTest, QCoreApplication)
#include "tst_async_entry.moc"
