// The voice of the quote form on its own, over a recogniser driven by the test and a form that
// answers in memory: where speech is cut into chunks, spoken commands that never reach the
// extractor, and the one-call-at-a-time rule.

#include "core/platform/speech_recognizer.h"
#include "features/quotes/presentation/quote_form_voice.h"

#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace tarnwell;
using features::QuoteFormVoice;

namespace {

// The form: one field offered, extraction held until the test lets it finish.
class FakeForm : public QuoteFormVoice::Host {
public:
    // Borrowed: the test class owns the recogniser, and init() points this at the new one before
    // each test.
    platform::SpeechRecognizer* speech = nullptr;
    // While true, extract() does not finish, which keeps one call running for as long as a test
    // needs it.
    bool hold = false;
    QStringList extracted; // the chunks sent, in order
    int applied = 0;       // answers handed back to be applied
    std::vector<llm::LlmFieldSpec> appliedFields;

    platform::SpeechRecognizer* recognizer() const override { return speech; }
    bool answersPending() const override { return false; }
    std::optional<QuoteFormVoice::Offer> offer() const override
    {
        llm::LlmFieldSpec field;
        field.id = "company_name";
        field.label = QStringLiteral("Company name");
        field.type = QStringLiteral("text");
        return QuoteFormVoice::Offer{nullptr, {field}, {field}, std::nullopt, {}};
    }
    // The chunk is recorded before any holding, so a test can see that a call was made while its
    // answer is still outstanding. The single action echoes the chunk back as the value.
    QCoro::Task<std::vector<llm::LlmAction>> extract(QString chunk, std::vector<llm::LlmFieldSpec>,
                                                     std::optional<QStringList>) override
    {
        extracted.append(chunk);
        // Sleeping in 10 ms steps hands control back to the event loop, so the test can go on and
        // clear hold. The call then ends at the next wake-up.
        while (hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        llm::LlmAction action;
        action.field = "company_name";
        action.value = chunk.toStdString();
        co_return std::vector<llm::LlmAction>{action};
    }
    void applyActions(const std::vector<llm::LlmAction>& actions, const std::vector<llm::LlmFieldSpec>& fields,
                      const std::vector<forms::Country>&) override
    {
        // Counts actions, not calls. As extract() returns one action per chunk, the two numbers
        // agree here.
        applied += static_cast<int>(actions.size());
        appliedFields = fields;
    }
};

} // namespace

// Words go from heard() into the sink, through the real recogniser to the voice, and from there
// either to FakeForm::extract() and applyActions() or to a command. The channel handlers are
// registered once and serve the fresh recogniser, form and voice that init() builds for each data
// row.
class QuoteFormVoiceStateTest : public QObject {
    Q_OBJECT

    platform::ChannelRegistry registry;
    std::unique_ptr<platform::SpeechRecognizer> recognizer;
    // Filled when the event stream is opened and emptied when it is cancelled.
    platform::EventSink sink;
    FakeForm form;
    std::unique_ptr<QuoteFormVoice> voice;

    // Plays the host sending a recognition result. Unlike status(), it does not check for an empty
    // sink, so call it only while the event stream is open.
    void heard(const QString& words, bool final = false) const
    {
        sink(QVariantMap{{QStringLiteral("event"), QStringLiteral("result")},
                         {QStringLiteral("recognizedWords"), words},
                         {QStringLiteral("finalResult"), final}});
    }

    void status(const QString& status) const
    {
        if (sink)
            sink(QVariantMap{{QStringLiteral("event"), QStringLiteral("status")}, {QStringLiteral("status"), status}});
    }

    // The call is a toggle, so it starts listening only if the voice is not listening yet. The
    // state changes through the channel's status event, hence the wait of up to 5 seconds.
    bool startListening()
    {
        voice->toggleListening();
        return QTest::qWaitFor([&] { return voice->isListening(); }, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString channel = QString::fromLatin1(platform::channel::speechRecognition);
        // Results only count while the host reports it is listening.
        registry.setMethodHandler(channel, [this](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
            if (method == QLatin1String("initialize")) co_return true;
            // The status event goes out from inside the call, before its reply. Without it
            // isListening() would not become true and init() would fail.
            if (method == QLatin1String("listen")) status(QStringLiteral("listening"));
            if (method == QLatin1String("stop")) status(QStringLiteral("notListening"));
            if (method == QLatin1String("setVocabulary")) co_return QVariantMap{{QStringLiteral("words"), 1}};
            co_return QVariant();
        });
        registry.setStreamHandler(
            channel + QStringLiteral("/events"),
            {[this](const QVariant&, platform::EventSink events, platform::ErrorSink) { sink = std::move(events); },
             [this] { sink = {}; }});
    }

    // The order matters: the form needs the recogniser before the voice is built over it.
    // Assigning a new FakeForm clears hold, the recorded chunks and the counters left by the
    // previous row.
    void init()
    {
        recognizer = std::make_unique<platform::SpeechRecognizer>(&registry);
        form = FakeForm();
        form.speech = recognizer.get();
        voice = std::make_unique<QuoteFormVoice>(form);
        QVERIFY(startListening());
    }

    // The voice goes before the recogniser it reaches through the form. The form's pointer then
    // dangles until init() sets it again.
    void cleanup()
    {
        voice->release();
        voice.reset();
        recognizer.reset();
    }

    void speechIsCutAtThePauseOrTheFinalResult_data()
    {
        QTest::addColumn<QStringList>("partials");
        QTest::addColumn<bool>("endsFinal");
        QTest::addColumn<QString>("chunk");
        QTest::newRow("partials, then a pause")
            << QStringList{QStringLiteral("the company"), QStringLiteral("the company is Acme")} << false
            << QStringLiteral("the company is Acme");
        QTest::newRow("a final result, no pause waited for")
            << QStringList{QStringLiteral("revenue"), QStringLiteral("revenue two million")} << true
            << QStringLiteral("revenue two million");
    }

    void speechIsCutAtThePauseOrTheFinalResult()
    {
        QFETCH(QStringList, partials);
        QFETCH(bool, endsFinal);
        QFETCH(QString, chunk);
        // Each partial repeats the words so far, and only the last can be final. The 300 ms gap
        // has to stay shorter than the speech pause, or "the company" would be sent as a chunk of
        // its own.
        for (qsizetype i = 0; i < partials.size(); ++i) {
            heard(partials[i], endsFinal && i == partials.size() - 1);
            if (i < partials.size() - 1) QTest::qWait(300);
        }
        if (!endsFinal) {
            // The words wait on screen until the pause has passed.
            QCOMPARE(voice->transcript(), partials.last());
            // Half the pause after the last partial, nothing may have been sent yet.
            QTest::qWait(QuoteFormVoice::kSpeechPauseMs / 2);
            QVERIFY(form.extracted.isEmpty());
        } else {
            QTest::qWait(50);
        }
        // Comparing the whole list shows that the words were sent once and that no earlier partial
        // went out by itself.
        QTRY_COMPARE_WITH_TIMEOUT(form.extracted, QStringList{chunk}, 3000);
        QVERIFY(voice->transcript().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(form.applied, 1, 3000);
        QCOMPARE(form.appliedFields.size(), std::size_t(1));
        QTRY_VERIFY(!voice->llmWaiting());
    }

    void commandsAreHandledWithoutACall_data()
    {
        QTest::addColumn<QString>("words");
        // Doubles as the expected signal count: 0.0 means no scroll signal, any other value
        // exactly one carrying that step.
        QTest::addColumn<double>("scroll"); // 0: none
        QTest::addColumn<bool>("listening");
        // The capital and the full stop are deliberate: recognised text can carry both, and the
        // command must still match.
        QTest::newRow("scroll down") << QStringLiteral("Scroll down.") << QuoteFormVoice::kScrollStep << true;
        QTest::newRow("scroll up") << QStringLiteral("scroll up") << -QuoteFormVoice::kScrollStep << true;
        QTest::newRow("stop") << QStringLiteral("stop listening") << 0.0 << false;
    }

    void commandsAreHandledWithoutACall()
    {
        QFETCH(QString, words);
        QFETCH(double, scroll);
        QFETCH(bool, listening);
        // Both spies are set up before the words are heard, so a signal sent at once is counted
        // too.
        QSignalSpy scrolls(voice.get(), &QuoteFormVoice::scrollRequested);
        QSignalSpy waiting(voice.get(), &QuoteFormVoice::llmWaitingChanged);
        heard(words, true);
        // Waits past the pause, so that a command wrongly kept as speech would have had time to
        // reach extract() before the checks for nothing sent.
        QTest::qWait(QuoteFormVoice::kSpeechPauseMs + 300);
        QVERIFY(form.extracted.isEmpty());
        QCOMPARE(waiting.size(), 0);
        QCOMPARE(voice->isListening(), listening);
        QCOMPARE(scrolls.size(), scroll == 0.0 ? 0 : 1);
        if (scroll != 0.0) QCOMPARE(scrolls.first().first().toDouble(), scroll);
        QVERIFY(voice->voiceOutcomes().isEmpty());
    }

    // A chunk that is ready while a call runs is not queued: the broker is told to repeat it,
    // and it is not sent once the call ends.
    void aChunkDuringACallIsDroppedAndShown()
    {
        // Must be set before the words are heard, otherwise the first call could finish before the
        // second chunk arrives.
        form.hold = true;
        heard(QStringLiteral("the company is Acme"), true);
        // The second chunk may only be spoken once the first call is known to be running.
        QTRY_VERIFY(voice->llmWaiting());
        heard(QStringLiteral("revenue two million"), true);
        QTRY_COMPARE(voice->voiceOutcomes(),
                     QStringList{QStringLiteral("\u201crevenue two million\u201d: not applied, please repeat")});
        form.hold = false;
        QTRY_VERIFY(!voice->llmWaiting());
        QTest::qWait(QuoteFormVoice::kSpeechPauseMs + 300);
        // After another full pause the list still holds the first chunk alone, and one action was
        // applied: the dropped words were not sent late.
        QCOMPARE(form.extracted, QStringList{QStringLiteral("the company is Acme")});
        QCOMPARE(form.applied, 1);
    }
};

// Creates a QCoreApplication, whose event loop the waits, timers and coroutines above run on.
QTEST_GUILESS_MAIN(QuoteFormVoiceStateTest)
#include "tst_quote_form_voice_state.moc"
