// The quote form filled by voice, against the sandbox's extractor and a recogniser driven by the
// test: chunks cut at pauses and final results, spoken commands, one call at a time, restarts,
// recogniser and extractor failures, and the form's answers, flashes and undo after a chunk.

#include "core/auth/auth_service.h"
#include "core/di/container.h"
#include "features/forms/presentation/dynamic_form_widget.h"
#include "features/quotes/presentation/quote_form_screen_state.h"
#include "test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>

using namespace tarnwell;
using namespace tarnwell::testing;
using features::QuoteFormScreenState;
using forms::Json;

namespace {

// The spoken phrases below have to match questions of this product's form, among them employees,
// mfa, revenue and patch_days.
const QString kProduct = QStringLiteral("cyber");
// Serves two purposes: requests to this path are counted, and the faults that delay, fail or
// replace an extraction are set on it.
const QString kExtract = QStringLiteral("/api/v1/voice/extract");

// The recogniser as the host would serve it on its two channels, played by the test: it answers
// the methods, records them, and sends the events the test asks for.
class FakeRecognizer {
public:
    // What "initialize" answers. False stands for a device without speech recognition, which is
    // not the same as an initialisation that throws.
    bool available = true;
    QString failing;       // the method that throws
    int listenDelayMs = 0; // a listen that reports "listening" at once but returns later
    QStringList calls;
    QVariantList listenArguments;
    QList<qint64> listenTimes; // on `clock`
    QElapsedTimer clock;
    // Empty as long as no one is subscribed to the event channel. The stream handler set in
    // initTestCase() fills it on subscription and empties it on cancellation.
    platform::EventSink sink;

    // Brings everything back to a recogniser that works, so a failure set by one test cannot reach
    // the next. The sink is left alone, as it belongs to the subscription. The clock starts again,
    // so the listen times count from here.
    void reset()
    {
        available = true;
        failing.clear();
        listenDelayMs = 0;
        calls.clear();
        listenArguments.clear();
        listenTimes.clear();
        clock.start();
    }

    int callsOf(const QString& method) const { return static_cast<int>(calls.count(method)); }

    void send(const QVariantMap& event) const
    {
        // An event with no subscriber is dropped, since calling an empty sink would fail.
        if (sink) sink(event);
    }
    void status(const QString& status) const
    {
        send({{QStringLiteral("event"), QStringLiteral("status")}, {QStringLiteral("status"), status}});
    }
    // `words` is everything heard in the current listening period, not just the latest word.
    // Finding out which part is new is the form's task, and several tests depend on that.
    void heard(const QString& words, bool final = false) const
    {
        send({{QStringLiteral("event"), QStringLiteral("result")},
              {QStringLiteral("recognizedWords"), words},
              {QStringLiteral("finalResult"), final}});
    }
    void error(const QString& message, bool permanent) const
    {
        send({{QStringLiteral("event"), QStringLiteral("error")},
              {QStringLiteral("errorMsg"), message},
              {QStringLiteral("permanent"), permanent}});
    }

    // The parameters are taken by value on purpose: this is a coroutine, and after the co_await in
    // "listen" references to the caller's arguments could be dangling.
    QCoro::Task<QVariant> handle(QString method, QVariant arguments)
    {
        // Recorded before the check for failure, so a call that throws is counted as well. The
        // tests use this to see that the call was made at all.
        calls.append(method);
        if (method == failing)
            throw platform::PlatformException(QStringLiteral("fake-failure"), QStringLiteral("recogniser broke"));
        if (method == QLatin1String("initialize")) co_return available;
        if (method == QLatin1String("listen")) {
            listenArguments.append(arguments);
            listenTimes.append(clock.elapsed());
            // The status goes out before the call returns. With a delay set, this creates the gap
            // in which the recogniser already hears but the screen does not count as listening.
            status(QStringLiteral("listening"));
            if (listenDelayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(listenDelayMs));
            co_return QVariant();
        }
        if (method == QLatin1String("stop")) {
            status(QStringLiteral("notListening"));
            status(QStringLiteral("done"));
            co_return QVariant();
        }
        if (method == QLatin1String("setVocabulary")) co_return QVariantMap{{QStringLiteral("words"), 40}};
        // A method the fake does not know throws with its name, so a new call made by the form is
        // noticed instead of getting an empty answer.
        throw platform::PlatformException(QStringLiteral("not-implemented"), method);
    }
};

// A body that is not JSON or has no transcript gives an empty string. It then shows up as a
// mismatch in the compared list.
QString transcriptOf(const QString& body)
{
    return QJsonDocument::fromJson(body.toUtf8()).object().value(QStringLiteral("transcript")).toString();
}

} // namespace

class QuoteFormVoiceTest : public QObject {
    Q_OBJECT

    SandboxProcess sandbox;
    platform::ChannelRegistry registry;
    std::unique_ptr<di::Container> container;
    FakeRecognizer fake;
    // Counted at the form's end, while extractCalls() counts what arrived at the sandbox. Tests
    // compare both, so a call that was started but never arrived, or arrived twice, is noticed.
    int callsStarted = 0; // extraction calls the open form started

    // A new quote's form, loaded, with the recogniser initialised.
    std::unique_ptr<QuoteFormScreenState> open()
    {
        auto state = std::make_unique<QuoteFormScreenState>();
        state->setProduct(kProduct);
        state->setContainer(container.get());
        state->componentComplete();
        // Counts only the change to waiting, not the change back. The raw pointer captured here is
        // safe to use because the connection ends together with the state that sends the signal.
        connect(state.get(), &QuoteFormScreenState::llmWaitingChanged, this, [this, s = state.get()] {
            if (s->llmWaiting()) ++callsStarted;
        });
        // Loading the form and initialising the recogniser run side by side, so both are waited
        // for. The count must be exactly 1: a second initialisation would keep this from becoming
        // true and the helper would return null.
        if (!QTest::qWaitFor([&] { return state->loaded() && fake.callsOf(QStringLiteral("initialize")) == 1; }, 10000))
            return nullptr;
        return state;
    }

    // Gives null when the recogniser is not available or listening does not start within 5 s, so
    // callers check the pointer before they speak.
    std::unique_ptr<QuoteFormScreenState> openListening()
    {
        auto state = open();
        if (!state || !state->speechAvailable()) return nullptr;
        state->toggleListening();
        if (!QTest::qWaitFor([&] { return state->isListening(); }, 5000)) return nullptr;
        return state;
    }

    // Partial results that add one word every 300 ms, as the recogniser reports them.
    void sayWordByWord(const QString& text)
    {
        const QStringList words = text.split(QLatin1Char(' '));
        for (qsizetype i = 1; i <= words.size(); ++i) {
            // Each result repeats all words so far: "scroll down" arrives as "scroll" and then as
            // "scroll down".
            fake.heard(words.first(i).join(QLatin1Char(' ')));
            // 300 ms is well below the pause that cuts a chunk, so the text stays in one piece.
            // There is no wait after the last word: the pause starts as this returns.
            if (i < words.size()) QTest::qWait(300);
        }
    }

    int extractCalls() { return sandbox.count(kExtract); }

    // What reached the extractor since the last reset, oldest first.
    QStringList sentTranscripts()
    {
        const QStringList bodies = sandbox.voiceRequests();
        QStringList transcripts;
        // The list of bodies may reach further back than the counter, so only as many as were
        // counted are taken from its end: with 5 bodies and 2 calls it starts at index 3. The
        // maximum keeps the start from going below 0.
        for (qsizetype i = std::max<qsizetype>(0, bodies.size() - extractCalls()); i < bodies.size(); ++i)
            transcripts << transcriptOf(bodies[i]);
        return transcripts;
    }

    static bool highlighted(QuoteFormScreenState& state, const QString& id)
    {
        auto* model = static_cast<forms::FormDisplayModel*>(state.displayModel());
        const int row = model->rowOfQuestion(id);
        // A question that is not shown has no row and counts as not highlighted, so the model is
        // not asked for an invalid index.
        return row >= 0 && model->index(row, 0).data(forms::FormDisplayModel::HighlightedRole).toBool();
    }

    // Gives the JSON text of an answer, in which the type can be seen: a string keeps its quotes,
    // as in "42", a number has none, and a missing answer reads null.
    static QString answer(const QuoteFormScreenState& state, const char* id)
    {
        return QString::fromStdString(forms::answerValue(state.answers(), id).dump());
    }

private Q_SLOTS:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY2(sandbox.start(), qPrintable(sandbox.error()));
        useSandbox(sandbox);
        registerRealSecureStore(registry);
        wipeSecureStore(registry);
        const QString channel = QString::fromLatin1(platform::channel::speechRecognition);
        // Registered once for the whole class and before any form opens, because a form calls
        // "initialize" while it loads. The handlers use the one fake, which init() resets, so they
        // stay valid from test to test.
        registry.setMethodHandler(channel, [this](const QString& method, const QVariant& arguments) {
            return fake.handle(method, arguments);
        });
        // Events travel on a channel of their own, named after the method channel with /events
        // added. Both names have to match what the form's side subscribes to.
        registry.setStreamHandler(channel + QStringLiteral("/events"),
                                  {[this](const QVariant&, platform::EventSink events, platform::ErrorSink) {
                                       fake.sink = std::move(events);
                                   },
                                   [this] { fake.sink = {}; }});
    }

    // The fake is reset before the container is made, so the recogniser is in its working state
    // when the first form asks for it. The log is cleared last, which keeps lines from the login
    // out of the tests' searches.
    void init()
    {
        QVERIFY(sandbox.reset());
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/drafts"))
            .removeRecursively();
        fake.reset();
        callsStarted = 0;
        container = std::make_unique<di::Container>(&registry, false);
        QVERIFY(
            await(container->authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword)));
        LogCapture::clear();
    }

    // The test's form is already gone by now, as it is a local of the test function. The registry
    // with its two handlers stays for the next container.
    void cleanup() { container.reset(); }

    void cleanupTestCase()
    {
        // Covers what all tests of the class left behind, spoken text and login included, because
        // it runs once after the last of them.
        const QStringList leaks = leakedSecrets(sandbox);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    }

    // `stored` is compared as JSON text, so quotes matter: a count and an amount are kept as
    // strings, the slider as a plain number. "Two point five million" has to become "2500000", and
    // 43 spoken for the slider is stored as 45.
    void aPauseCutsOneChunkThatFillsTheForm_data()
    {
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a count") << "number of employees forty two"
                                 << "employees"
                                 << R"("42")";
        QTest::newRow("a yes/no statement") << "multi factor authentication is enforced"
                                            << "mfa"
                                            << R"("yes")";
        QTest::newRow("an amount in words") << "annual revenue two point five million"
                                            << "revenue"
                                            << R"("2500000")";
        QTest::newRow("a slider value snapped to its step") << "patch days forty three"
                                                            << "patch_days"
                                                            << "45";
    }
    void aPauseCutsOneChunkThatFillsTheForm()
    {
        QFETCH(QString, spoken);
        QFETCH(QString, field);
        QFETCH(QString, stored);
        auto state = openListening();
        QVERIFY(state);
        // Partial results have to be asked for. Without them the form would hear nothing before
        // the final result and could not notice a pause between words.
        QCOMPARE(fake.listenArguments.value(0).toMap().value(QStringLiteral("partialResults")), QVariant(true));

        QElapsedTimer sinceWord;
        qint64 sentAfter = -1;
        qint64 appliedAt = -1;
        // Keeps the time of the first call only. The timer is restarted with each word, so the
        // value is the length of the pause after the latest word, not the length of the whole
        // phrase.
        connect(state.get(), &QuoteFormScreenState::llmWaitingChanged, this, [&] {
            if (state->llmWaiting() && sentAfter < 0) sentAfter = sinceWord.elapsed();
        });
        connect(state.get(), &QuoteFormScreenState::answersChanged, this, [&] { appliedAt = fake.clock.elapsed(); });

        const QStringList words = spoken.split(QLatin1Char(' '));
        // Speaks at the same pace as sayWordByWord(), but written out here because the timer has
        // to be restarted after each word.
        for (qsizetype i = 1; i <= words.size(); ++i) {
            fake.heard(words.first(i).join(QLatin1Char(' ')));
            sinceWord.start();
            if (i < words.size()) QTest::qWait(300);
        }
        // Five words take 1200 ms with their four gaps, longer than the 800 ms lower limit below.
        // That nothing has gone out yet proves that the pause is measured from the latest word.
        QCOMPARE(sentAfter, -1); // not between two words
        QTRY_VERIFY(sentAfter >= 0);
        // The lower limit is the rule being tested. The upper one only leaves room for a slow
        // machine.
        QVERIFY2(sentAfter >= 800 && sentAfter < 3000, qPrintable(QString::number(sentAfter)));

        QTRY_VERIFY(appliedAt >= 0);
        QCOMPARE(answer(*state, field.toUtf8().constData()), stored);
        QVERIFY(highlighted(*state, field));
        // The highlight has to go out by itself. It is timed from the last change of the answers
        // and must have lasted at least 800 ms, so that the broker can notice which field was
        // filled.
        QTRY_VERIFY_WITH_TIMEOUT(!highlighted(*state, field), 5000);
        const qint64 flashed = fake.clock.elapsed() - appliedAt;
        QVERIFY2(flashed >= 800, qPrintable(QString::number(flashed)));

        // Listening went on in a new period, and nothing else was sent.
        QTRY_COMPARE(fake.callsOf(QStringLiteral("listen")), 2);
        QVERIFY(state->isListening());
        QCOMPARE(extractCalls(), 1);
        QCOMPARE(sentTranscripts(), QStringList{spoken});
        QVERIFY(LogCapture::contains(QStringLiteral("[SPEECH] Chunk ready: ") + spoken));
    }

    // What the recogniser reports after a cut, before listening restarts: only the words not yet
    // sent go out.
    void laterWordsAfterACut_data()
    {
        // `then` repeats the whole text of the period, as the recogniser does. `sent` lists each
        // transcript expected at the extractor, in order, the first chunk included.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("final");
        QTest::addColumn<QStringList>("sent");
        const QString employees = QStringLiteral("number of employees forty two");
        QTest::newRow("final result of the same words: nothing more")
            << employees << employees << true << QStringList{employees};
        // Five words were sent and seven are heard, so the sixth and seventh go out.
        QTest::newRow("two words more: those two") << employees << employees + QStringLiteral(" records held") << true
                                                   << QStringList{employees, QStringLiteral("records held")};
        // Comparing word by word, the first two agree and the third differs, so everything from
        // the third on is sent, including "forty two", which had already gone out once.
        QTest::newRow("third word revised: from there on")
            << employees << QStringLiteral("number of employed forty two") << true
            << QStringList{employees, QStringLiteral("employed forty two")};
        // The command itself never reaches the extractor but counts as dealt with. This result is
        // not final, so the two new words go out only after a pause.
        QTest::newRow("after a spoken command: the words after it")
            << QStringLiteral("scroll down") << QStringLiteral("scroll down employees twelve") << false
            << QStringList{QStringLiteral("employees twelve")};
    }
    void laterWordsAfterACut()
    {
        QFETCH(QString, first);
        QFETCH(QString, then);
        QFETCH(bool, final);
        QFETCH(QStringList, sent);
        auto state = openListening();
        QVERIFY(state);
        // The next words arrive as soon as the first chunk is dealt with: its call over (listening
        // restarts only 150 ms later) or its command done.
        bool reported = false;
        // Two signals can lead here, and one of them also fires when a call begins. The first
        // check skips that moment and makes sure the later words are spoken only once.
        const auto report = [&] {
            if (reported || state->llmWaiting()) return;
            reported = true;
            fake.heard(then, final);
        };
        // Queued, so the words arrive after the form has finished handling its own signal. A
        // direct connection would feed the next result into the form in the middle of that work.
        connect(state.get(), &QuoteFormScreenState::llmWaitingChanged, this, report, Qt::QueuedConnection);
        connect(state.get(), &QuoteFormScreenState::scrollRequested, this, report, Qt::QueuedConnection);
        sayWordByWord(first);
        QTRY_VERIFY(reported);
        QTRY_COMPARE(callsStarted, sent.size());
        QTRY_VERIFY(!state->llmWaiting());
        // A second call, if any, would have been made within a pause.
        QTest::qWait(1200);
        QCOMPARE(callsStarted, sent.size());
        // The form's own count and the sandbox's count have to agree with the expected list. This
        // rules out a call that was started but not sent.
        QCOMPARE(extractCalls(), sent.size());
        QCOMPARE(sentTranscripts(), sent);
    }

    void spokenCommands_data()
    {
        // Each row states what must happen, and by its other columns what must not. The test
        // checks all columns for each row, so a new command needs all of them filled in correctly.
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<bool>("stops");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<double>("scroll"); // 0: none
        QTest::newRow("Stop. stops listening") << "Stop." << true << false << 0.0;
        QTest::newRow("stop recording") << "stop recording" << true << false << 0.0;
        // A command has to be the whole chunk. This one merely contains the word "stop", so it
        // goes to the extractor and listening goes on.
        QTest::newRow("please stop is an answer") << "please stop" << false << true << 0.0;
        QTest::newRow("Scroll down! scrolls half a window down") << "Scroll down!" << false << false << 0.5;
        QTest::newRow("scroll up scrolls half a window up") << "scroll up" << false << false << -0.5;
    }
    void spokenCommands()
    {
        QFETCH(QString, spoken);
        QFETCH(bool, stops);
        QFETCH(bool, sent);
        QFETCH(double, scroll);
        auto state = openListening();
        QVERIFY(state);
        QSignalSpy scrolled(state.get(), &QuoteFormScreenState::scrollRequested);
        // A final result closes the chunk at once, without waiting for a pause. Case and
        // punctuation do not matter: "Stop." works like a plain stop.
        fake.heard(spoken, true);
        if (stops) {
            QTRY_VERIFY(!state->isListening());
            QCOMPARE(fake.callsOf(QStringLiteral("stop")), 1);
            QVERIFY(LogCapture::contains(QStringLiteral("[SPEECH] Voice command: stop listening")));
        } else if (sent) {
            QTRY_COMPARE(callsStarted, 1);
            QTRY_VERIFY(!state->llmWaiting());
            QCOMPARE(sentTranscripts(), QStringList{spoken});
        } else {
            QTRY_COMPARE(scrolled.size(), 1);
            // The signal carries a share of the window's height, positive for down and negative
            // for up.
            QCOMPARE(scrolled.at(0).at(0).toDouble(), scroll);
        }
        QTRY_VERIFY(!state->llmWaiting());
        QTest::qWait(300); // past a restart's delay
        QCOMPARE(extractCalls(), sent ? 1 : 0);
        QCOMPARE(state->isListening(), !stops);
        QCOMPARE(fake.callsOf(QStringLiteral("stop")), stops ? 1 : 0);
        if (!scroll) QCOMPARE(scrolled.size(), 0);
        // A command starts no call, so nothing restarts listening.
        if (!sent) QCOMPARE(fake.callsOf(QStringLiteral("listen")), 1);
    }

    // The recogniser already hears while its listen call has not returned: the screen is not
    // listening yet, so "stop" has nothing to stop.
    void stopWhileNotListeningDoesNothing()
    {
        auto state = open();
        QVERIFY(state);
        // Only "listen" looks at this delay, so it can be set after the form has opened and the
        // recogniser has been initialised.
        fake.listenDelayMs = 1500;
        state->toggleListening();
        QTRY_COMPARE(fake.callsOf(QStringLiteral("listen")), 1);
        // The call has been recorded, and the recogniser has reported "listening", but the call is
        // still waiting in its delay. The form goes by the return of the call and not by the
        // status event.
        QVERIFY(!state->isListening());
        fake.heard(QStringLiteral("stop"), true);
        // No wait is needed, as a final result is cut into a chunk while the event is being
        // handled. The line proves that the word was heard and not just lost.
        QVERIFY(LogCapture::contains(QStringLiteral("[SPEECH] Chunk ready: stop")));
        QTRY_VERIFY_WITH_TIMEOUT(state->isListening(), 5000);
        QCOMPARE(fake.callsOf(QStringLiteral("stop")), 0);
        QVERIFY(!LogCapture::contains(QStringLiteral("Voice command: stop listening")));
        // The command is also not passed on as an answer: it ends here without a request, and
        // listening starts as the broker asked.
        QCOMPARE(extractCalls(), 0);
    }

    // A final result that repeats a spoken command adds no words: no second scroll, no call and so
    // no restart.
    void aFinalResultWithoutNewWordsDoesNothing()
    {
        auto state = openListening();
        QVERIFY(state);
        QSignalSpy scrolled(state.get(), &QuoteFormScreenState::scrollRequested);
        sayWordByWord(QStringLiteral("scroll down"));
        // The pause after the second word triggers the command. The final result below then brings
        // the same two words for a second time.
        QTRY_COMPARE(scrolled.size(), 1);
        fake.heard(QStringLiteral("scroll down"), true);
        // Longer than the pause that cuts a chunk, so a chunk made from the repeated words would
        // have been dealt with by the time the counts are compared.
        QTest::qWait(1200);
        QCOMPARE(scrolled.size(), 1);
        QCOMPARE(extractCalls(), 0);
        QCOMPARE(fake.callsOf(QStringLiteral("listen")), 1);
        QVERIFY(state->isListening());
    }

    void aChunkCutDuringACallIsDropped()
    {
        // Two seconds are enough for the next words to arrive while the first call is certain to
        // be still running.
        QVERIFY(sandbox.addFault({{"path", kExtract}, {"mode", "delay"}, {"delayMs", 2000}, {"count", 1}}));
        auto state = openListening();
        QVERIFY(state);
        qint64 callEnded = -1;
        connect(state.get(), &QuoteFormScreenState::llmWaitingChanged, this, [&] {
            if (!state->llmWaiting()) callEnded = fake.clock.elapsed();
        });
        const QString first = QStringLiteral("number of employees forty two");
        sayWordByWord(first);
        QTRY_VERIFY(state->llmWaiting());
        // Seven words are heard and five are already on their way, so "records held" is the new
        // part. It arrives during the call.
        fake.heard(first + QStringLiteral(" records held"), true);
        QVERIFY(state->llmWaiting());
        // Dropped words are not queued for later. They are listed with a request to repeat them,
        // so the broker can see that they were not applied. The text uses curly quotes and has to
        // match exactly.
        QVERIFY2(
            state->voiceOutcomes().contains(QStringLiteral("\u201crecords held\u201d: not applied, please repeat")),
            qPrintable(state->voiceOutcomes().join(QLatin1Char('|'))));

        QTRY_VERIFY_WITH_TIMEOUT(callEnded >= 0, 10000);
        QCOMPARE(answer(*state, "employees"), QStringLiteral(R"("42")"));
        QTRY_COMPARE(fake.callsOf(QStringLiteral("listen")), 2);
        const qint64 restartDelay = fake.listenTimes.at(1) - callEnded;
        // The lower limit lies slightly under the 150 ms restart delay, so that a timer firing a
        // little early does not fail the test.
        QVERIFY2(restartDelay >= 140 && restartDelay < 2000, qPrintable(QString::number(restartDelay)));
        QTest::qWait(1200);
        // Still two after another second: the dropped chunk must not cause a restart of its own
        // beside the one that follows the call.
        QCOMPARE(fake.callsOf(QStringLiteral("listen")), 2);
        QCOMPARE(extractCalls(), 1);
        QCOMPARE(sentTranscripts(), QStringList{first});
        QVERIFY(state->isListening());
    }

    // The broker taps Stop while a chunk is on its way, or just after its answer: the answer is
    // applied and the microphone stays closed.
    void stopTappedDuringACall_data()
    {
        QTest::addColumn<bool>("duringTheCall");
        QTest::newRow("while the call runs") << true;
        QTest::newRow("after the call, before listening restarts") << false;
    }
    void stopTappedDuringACall()
    {
        QFETCH(bool, duringTheCall);
        if (duringTheCall)
            QVERIFY(sandbox.addFault({{"path", kExtract}, {"mode", "delay"}, {"delayMs", 1500}, {"count", 1}}));
        auto state = openListening();
        QVERIFY(state);
        // Once the call is over, the tap comes before the restart's delay ends.
        bool stopped = false;
        // The connection is made only for the second row. In the first the tap comes from the
        // test's main flow while the delayed call is running.
        if (!duringTheCall)
            connect(
                state.get(), &QuoteFormScreenState::llmWaitingChanged, this,
                [&] {
                    // The method is a toggle: a second run would open the microphone again, so
                    // this acts once. It also skips the signal that announces the start of the
                    // call.
                    if (stopped || state->llmWaiting()) return;
                    stopped = true;
                    state->toggleListening();
                },
                Qt::QueuedConnection);
        sayWordByWord(QStringLiteral("number of employees forty two"));
        if (duringTheCall) {
            QTRY_VERIFY(state->llmWaiting());
            state->toggleListening();
            QTRY_VERIFY(!state->isListening());
            // Stopping ends the listening but does not cancel the call, so the form still waits
            // for the answer and applies it below.
            QVERIFY(state->llmWaiting());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!state->llmWaiting(), 10000);
        QTRY_COMPARE(answer(*state, "employees"), QStringLiteral(R"("42")"));
        QTRY_COMPARE(fake.callsOf(QStringLiteral("stop")), 1);
        // Well past the restart delay. A restart that ignored the tap would have made a second
        // listen call by now.
        QTest::qWait(600);
        QCOMPARE(fake.callsOf(QStringLiteral("listen")), 1);
        QVERIFY(!state->isListening());
    }

    // An empty `logged` or `bar` means that the row expects none. Only failures to get the
    // recogniser ready are shown to the broker; those of listen, stop and the error event are just
    // logged.
    void recogniserFailures_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("errorEvent");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("bar");
        const QString notAvailable = QStringLiteral("Speech recognition not available");
        QTest::newRow("not available") << false << "" << false << "" << notAvailable;
        QTest::newRow("initialise throws")
            << true << "initialize" << false << "[SPEECH] Init exception: " << notAvailable;
        QTest::newRow("listen throws") << true << "listen" << false << "[SPEECH] Listen exception: "
                                       << "";
        QTest::newRow("stop throws") << true << "stop" << false << "[SPEECH] Stop exception: "
                                     << "";
        QTest::newRow("error event") << true << "" << true << "[SPEECH] Error: no match"
                                     << "";
    }
    void recogniserFailures()
    {
        QFETCH(bool, available);
        QFETCH(QString, failing);
        QFETCH(bool, errorEvent);
        QFETCH(QString, logged);
        QFETCH(QString, bar);
        // Has to be set before componentComplete(), because the form initialises the recogniser
        // while it loads.
        fake.available = available;
        fake.failing = failing;
        auto state = std::make_unique<QuoteFormScreenState>();
        state->setProduct(kProduct);
        state->setContainer(container.get());
        state->componentComplete();
        QTRY_VERIFY(state->loaded());
        QTRY_COMPARE(fake.callsOf(QStringLiteral("initialize")), 1);
        QSignalSpy messages(state.get(), &QuoteFormScreenState::message);
        state->toggleListening();
        // These two failures can only happen once listening is on. The other rows have already
        // failed at initialisation or fail at the tap above.
        if (failing == u"stop" || errorEvent) {
            QTRY_VERIFY(state->isListening());
            if (errorEvent)
                fake.error(QStringLiteral("no match"), false);
            else
                state->toggleListening();
        }
        // Waits for whatever the row can show: the log line if it names one, otherwise the
        // message. For a failed initialisation the log line is there before the tap.
        QTRY_VERIFY(!logged.isEmpty() ? LogCapture::contains(logged) : !messages.isEmpty());
        QTest::qWait(200);
        // Holds for all rows. Even when "stop" throws, the screen must not go on showing an open
        // microphone.
        QVERIFY(!state->isListening());
        if (bar.isEmpty()) {
            QCOMPARE(messages.size(), 0);
        } else {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.at(0).at(0).toString(), bar);
            QCOMPARE(messages.at(0).at(1).toInt(), 4000);
            QVERIFY(!messages.at(0).at(2).toBool());
            // With a recogniser that is not ready, the tap leads to the message only and "listen"
            // is not even tried.
            QCOMPARE(fake.callsOf(QStringLiteral("listen")), 0);
        }
    }

    void aFailedExtractionChangesNothing()
    {
        QVERIFY(sandbox.addFault({{"path", kExtract}, {"mode", "status"}, {"status", 500}, {"count", 1}}));
        auto state = openListening();
        QVERIFY(state);
        // Gives the form an answer of its own, so the comparison below would also notice a failed
        // call that emptied the form.
        state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Harbour Lane Bakery"));
        const Json before = state->answers();
        QSignalSpy messages(state.get(), &QuoteFormScreenState::message);
        sayWordByWord(QStringLiteral("number of employees forty two"));
        QTRY_VERIFY(LogCapture::contains(QStringLiteral("[LLM] Failed after ")));
        QCOMPARE(extractCalls(), 1);
        QVERIFY(!state->llmWaiting());
        QCOMPARE(state->answers().dump(), before.dump());
        // The failure stays in the log. No message interrupts the broker, who can simply say the
        // words again.
        QCOMPARE(messages.size(), 0);
        // Listening restarts as after any call.
        QTRY_COMPARE(fake.callsOf(QStringLiteral("listen")), 2);
        QVERIFY(state->isListening());
    }

    void oneChunkIsOneUndoStep()
    {
        auto state = openListening();
        QVERIFY(state);
        state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Harbour Lane Bakery"));
        const Json before = state->answers();
        // One final result with two statements makes one chunk and so one request, whose answer
        // sets two fields.
        fake.heard(QStringLiteral("number of employees forty two and multi factor authentication is enforced"), true);
        QTRY_VERIFY(!forms::answerValue(state->answers(), "mfa").is_null());
        QCOMPARE(answer(*state, "employees"), QStringLiteral(R"("42")"));
        QCOMPARE(answer(*state, "mfa"), QStringLiteral(R"("yes")"));
        QVERIFY(state->canUndo());
        // Takes back both fields together. The second undo then removes the typed name, after
        // which nothing is left to undo: two steps in all.
        state->undo();
        QCOMPARE(state->answers().dump(), before.dump());
        state->undo();
        QVERIFY(!state->canUndo());
    }

    // An answer with far more actions than a chunk can hold is applied up to the cap (200), in one
    // update and one undo step.
    void anOversizedAnswerIsCappedAndAppliedAtOnce()
    {
        QJsonArray actions;
        // All actions set the same field to a rising number, so the value that remains tells how
        // many were applied: "200" means the first 200 and none after them.
        for (int i = 1; i <= 1000; ++i)
            actions.append(QJsonObject{
                {"action", "set"}, {"field", "employees"}, {"value", QString::number(i)}, {"message", "employees"}});
        // This mode makes the sandbox answer with the given result instead of working one out from
        // the transcript, so the words spoken below do not matter.
        QVERIFY(sandbox.addFault(
            {{"path", kExtract}, {"mode", "result"}, {"result", QJsonObject{{"actions", actions}}}, {"count", 1}}));
        auto state = openListening();
        QVERIFY(state);
        state->answerChanged(QStringLiteral("company_name"), QStringLiteral("Harbour Lane Bakery"));
        const Json before = state->answers();
        QSignalSpy changes(state.get(), &QuoteFormScreenState::answersChanged);
        fake.heard(QStringLiteral("number of employees forty two"), true);
        QTRY_COMPARE(answer(*state, "employees"), QStringLiteral(R"("200")"));
        // Exactly one signal for 200 actions. One signal per action would redraw the form 200
        // times and could leave as many undo steps.
        QCOMPARE(changes.size(), 1);
        state->undo();
        QCOMPARE(state->answers().dump(), before.dump());
    }

    // A spoken company name was not screened under the broker's earlier decision on a listed match.
    void aSpokenCompanyNameResetsTheSanctionsDecision()
    {
        const QJsonArray actions{
            QJsonObject{{"action", "set"}, {"field", "company_name"}, {"value", "Spoken Co"}, {"message", "company"}}};
        QVERIFY(sandbox.addFault(
            {{"path", kExtract}, {"mode", "result"}, {"result", QJsonObject{{"actions", actions}}}, {"count", 1}}));
        auto state = openListening();
        QVERIFY(state);
        // Sets the name and the decision together, the way the control does when the broker
        // selects a listed match.
        state->answerChanged(QStringLiteral("company_name"),
                             QVariantMap{{QStringLiteral("name"), QStringLiteral("Listed Co")},
                                         {QStringLiteral("sanctions-declined"), QStringLiteral("1")}});
        const Json before = state->answers();
        fake.heard(QStringLiteral("the company is spoken co"), true);
        QTRY_COMPARE(answer(*state, "company_name"), QStringLiteral(R"("Spoken Co")"));
        // The flag is set to "0" and not removed, so the stored answers say openly that no
        // decision applies to the new name.
        QCOMPARE(answer(*state, "sanctions-declined"), QStringLiteral(R"("0")"));
        state->undo();
        QCOMPARE(state->answers().dump(), before.dump());
    }
};

// The test class is defined in this .cpp, so its moc file has to be included after it; without
// that the signals and slots machinery of the class is not linked in.
TARNWELL_TEST_MAIN(QuoteFormVoiceTest, QGuiApplication)
#include "tst_quote_form_voice.moc"
