// The speech recogniser behind its channel: real PocketSphinx decoding of recorded and
// synthesised speech (fed through a test input in place of the microphone), the form's
// vocabulary, and every way it can be unavailable.

#include "core/platform/channels.h"
#include "core/platform/speech_recognizer.h"
#include "form_language_model.h"
#include "speech_recognition_plugin.h"
#include "test_env.h"
#include "word_errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tarnwell;
using namespace tarnwell::testing;
using platform::PlatformException;
using platform::SpeechRecognitionResult;
using platform::SpeechRecognizer;

namespace {

// Ends in a slash because file names are appended to it directly.
const QString kTestData = QStringLiteral("/usr/share/pocketsphinx/test/data/");

// Plays samples in 100 ms blocks, several blocks per event-loop turn, then reports the end.
class TestAudioInput : public plugins::AudioInput {
public:
    // Play runs faster than real time, and PlayInRealTime keeps a microphone's pace. FailToOpen is
    // refused in start(), while FailWhilePlaying delivers some audio first and then breaks.
    enum class Mode { Play, PlayInRealTime, FailToOpen, FailWhilePlaying };
    TestAudioInput(QByteArray pcm, Mode mode)
        : m_pcm(std::move(pcm))
        , m_mode(mode)
        , m_blocksPerTick(mode == Mode::PlayInRealTime ? 1 : 4)
    {
        // Play sends four 100 ms blocks every 5 ms, up to eighty times real time, which keeps the
        // tests short. Real time is one 100 ms block every 100 ms.
        m_timer.setInterval(mode == Mode::PlayInRealTime ? 100 : 5);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    // Fills in the error only when it returns false. On success no samples are sent from inside
    // the call: the first come with a later timer tick, once the caller is back in the event loop.
    bool start(QString* error) override
    {
        if (m_mode == Mode::FailToOpen) {
            *error = QStringLiteral("The audio input test could not be opened");
            return false;
        }
        m_timer.start();
        return true;
    }
    // Ends playback without reporting an end, and keeps the position.
    void stop() override { m_timer.stop(); }

private:
    // Sends the next blocks and, in the same tick as the last one, the end. Empty audio gives an
    // end on the first tick with no samples before it.
    void tick()
    {
        // 3200 bytes at 32 bytes a millisecond are 100 ms.
        constexpr qsizetype block = 3200;
        // The position is still zero on the first tick, so up to four blocks, 400 ms of sound, go
        // out before the second tick fails. The audio must be longer than that, or it ends
        // normally first.
        if (m_mode == Mode::FailWhilePlaying && m_offset > 0) {
            // The timer stops before the signal goes out, so the failure is reported once.
            m_timer.stop();
            Q_EMIT failed(QStringLiteral("The audio input stopped working"));
            return;
        }
        // The position moves by whole blocks and may pass the end, while mid() cuts the last block
        // short. With 5000 bytes the blocks are 3200 and 1800, and the position ends at 6400.
        for (int i = 0; i < m_blocksPerTick && m_offset < m_pcm.size(); ++i, m_offset += block)
            Q_EMIT samples(m_pcm.mid(m_offset, block));
        if (m_offset >= m_pcm.size()) {
            m_timer.stop();
            Q_EMIT ended();
        }
    }
    QByteArray m_pcm;
    Mode m_mode;
    int m_blocksPerTick;
    qsizetype m_offset = 0;
    QTimer m_timer;
};

// What the next opened input will play and how. A fixture and the functions from testInputs()
// share one of these, so a test can change it after the plugin is registered.
struct Inputs {
    QByteArray pcm;
    TestAudioInput::Mode mode = TestAudioInput::Mode::Play;
    bool present = true;
};

// The functions hold the shared pointer themselves, so the settings live as long as the plugin
// keeps the functions. An empty id means the default input, and any other id is treated as
// unknown.
plugins::AudioInputs testInputs(std::shared_ptr<Inputs> inputs)
{
    // Presence is looked up at the time of the call, which is how unavailable() can take the
    // microphone away after the fixture is built.
    return {[inputs](const QString& id) { return inputs->present && id.isEmpty(); },
            [inputs](const QString& id) -> std::unique_ptr<plugins::AudioInput> {
                if (!inputs->present || !id.isEmpty()) return nullptr;
                // The new input gets its own copy of the audio and mode, so later changes to the
                // settings affect the next input and not this one.
                return std::make_unique<TestAudioInput>(inputs->pcm, inputs->mode);
            },
            // Only the default input, which no listing names.
            {},
            {}};
}

// A file that cannot be opened looks the same as an empty one, and the tests check for empty audio
// before they use it.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// 16 kHz mono 16-bit samples of the file, with silence around the speech as a microphone has.
QByteArray toSamples(const QString& audio, const QString& dir)
{
    // Each call overwrites this file, but the samples are returned in memory, so audio made
    // earlier stays valid.
    const QString raw = dir + QStringLiteral("/samples.raw");
    QStringList args;
    // A raw file has no header, so sox must be told its format, and the options have to stand
    // before the file name they describe. Other files carry their own format.
    if (audio.endsWith(QLatin1String(".raw")))
        args << QStringLiteral("-r16000") << QStringLiteral("-c1") << QStringLiteral("-b16")
             << QStringLiteral("-esigned");
    // Pads 0.3 seconds before the speech and 1.0 after it, 9600 and 32000 bytes of silence.
    args << audio << QStringLiteral("-r16000") << QStringLiteral("-c1") << QStringLiteral("-b16")
         << QStringLiteral("-esigned") << raw << QStringLiteral("pad") << QStringLiteral("0.3")
         << QStringLiteral("1.0");
    // A sox that cannot be started also gives a non-zero result, so a missing tool ends here too.
    if (QProcess::execute(QStringLiteral("sox"), args) != 0) return {};
    return readFile(raw);
}

// Speech of the text by a synthetic voice: "slt", "rms", "awb", "kal" (flite) or "espeak".
QByteArray synthesise(const QString& voice, const QString& text, const QString& dir)
{
    // The voice's own sample rate does not matter, since toSamples() converts the file afterwards.
    const QString wav = dir + QStringLiteral("/speech.wav");
    const int rc =
        voice == QLatin1String("espeak")
            ? QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text})
            : QProcess::execute(QStringLiteral("flite"), {QStringLiteral("-voice"), voice, QStringLiteral("-t"), text,
                                                          QStringLiteral("-o"), wav});
    return rc == 0 ? toSamples(wav, dir) : QByteArray();
}

// Share of the reference's words the hypothesis gets wrong (word error rate).
double wordErrors(const QString& reference, const QString& hypothesis)
{
    // Counts the word edits between the two texts and divides by the length of the reference. One
    // wrong word in "the company has forty two employees" is 1/6, about 0.17, which passes a limit
    // of 0.2, while two give 0.33 and fail.
    const QStringList ref = reference.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList hyp = hypothesis.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // An empty reference counts as no errors, which avoids dividing by zero.
    return ref.isEmpty() ? 0 : double(tarnwell::testing::wordEditDistance(ref, hyp)) / ref.size();
}

// What the recogniser's callbacks have reported to a fixture so far.
struct Session {
    QList<SpeechRecognitionResult> results;
    QStringList statuses;
    QStringList errors;
    // An error also counts as the end, so a wait stops early when something breaks and does not
    // run to its time limit.
    bool done() const { return statuses.contains(QStringLiteral("done")) || !errors.isEmpty(); }
};

} // namespace

// Most tests build a Fixture, which joins the real plugin and decoder to the test input. Audio
// placed in the shared settings is picked up when listening opens an input, and the results,
// statuses and errors come back through callbacks into the fixture's session, where the test reads
// them.
class SpeechRecognitionTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // The registry is declared before the recogniser that points to it, so it is destroyed after
    // it. The callbacks capture this fixture's address, so it must stay in place while they can be
    // called.
    struct Fixture {
        platform::ChannelRegistry registry;
        std::shared_ptr<Inputs> inputs = std::make_shared<Inputs>();
        std::unique_ptr<SpeechRecognizer> speech;
        Session session;

        explicit Fixture(plugins::SpeechModel model = plugins::SpeechModel::installed())
        {
            // The plugin is registered before the recogniser is made on the same registry, with a
            // model a test may have altered and the test inputs in place of real devices.
            plugins::registerSpeechRecognition(registry, {model, testInputs(inputs)});
            speech = std::make_unique<SpeechRecognizer>(&registry);
        }
        // The callbacks given here stay in use for later listening periods too, so statuses and
        // errors of all periods land in the same session.
        bool initialize()
        {
            return await(
                speech->initialize([this](const platform::SpeechRecognitionError& e) { session.errors << e.errorMsg; },
                                   [this](const QString& status) { session.statuses << status; }));
        }
        // Listens until the input runs dry; false when it took too long.
        bool listenToEnd(QByteArray pcm)
        {
            // The audio has to be set before listen, because a test input copies it when it is
            // created.
            inputs->pcm = std::move(pcm);
            session.results.clear();
            // A "done" left from an earlier period would end the wait below at once. Errors are
            // kept, so one from an earlier step still shows.
            session.statuses.clear();
            await(speech->listen([this](const SpeechRecognitionResult& r) { session.results << r; }));
            return QTest::qWaitFor([this] { return session.done(); }, 60000);
        }
        // Searches from the newest result back, so after several periods the last final one
        // counts. Without a final result the text is empty.
        QString finalWords() const
        {
            for (auto it = session.results.crbegin(); it != session.results.crend(); ++it)
                if (it->finalResult) return it->recognizedWords;
            return {};
        }
    };

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void recognisesSpeech_data()
    {
        QTest::addColumn<QString>("voice");    // empty: a recording
        QTest::addColumn<QString>("audio");    // recording file or text to synthesise
        QTest::addColumn<QStringList>("form"); // texts to bias recognition to
        QTest::addColumn<QString>("expected");
        QTest::addColumn<double>("maxErrors");
        QTest::newRow("recorded command") << QString() << kTestData + QStringLiteral("goforward.raw") << QStringList()
                                          << QStringLiteral("go forward ten meters") << 0.0;
        // The reference has eight words, so 0.4 allows three wrong words (0.375) but not four
        // (0.5).
        QTest::newRow("recorded reading")
            << QString() << kTestData + QStringLiteral("librivox/sense_and_sensibility_01_austen_64kb-0880.wav")
            << QStringList() << QStringLiteral("he was not an ill disposed young man") << 0.4;
        QTest::newRow("male flite voice")
            << QStringLiteral("rms") << QStringLiteral("The company has forty two employees.") << QStringList()
            << QStringLiteral("the company has forty two employees") << 0.0;
        // The stock model alone hears "far the tempo" in this voice.
        QTest::newRow("female flite voice, form vocabulary")
            << QStringLiteral("slt") << QStringLiteral("The company has forty two employees.")
            << QStringList{QStringLiteral("Number of employees"), QStringLiteral("Annual revenue")}
            << QStringLiteral("the company has forty two employees") << 0.2;
    }
    void recognisesSpeech()
    {
        QFETCH(QString, voice);
        QFETCH(QString, audio);
        QFETCH(QStringList, form);
        QFETCH(QString, expected);
        QFETCH(double, maxErrors);
        // The voice decides what the audio column means: a file to convert when it is empty,
        // otherwise a sentence to speak.
        const QByteArray pcm = voice.isEmpty() ? toSamples(audio, dir.path()) : synthesise(voice, audio, dir.path());
        QVERIFY(!pcm.isEmpty());
        Fixture f;
        QVERIFY(f.initialize());
        // The vocabulary is set after the recogniser is ready and before any audio is played, so
        // it applies to the whole phrase.
        if (!form.isEmpty()) QVERIFY(await(f.speech->setVocabulary(form)) > 0);
        QVERIFY(f.listenToEnd(pcm));
        QVERIFY2(f.session.errors.isEmpty(), qPrintable(f.session.errors.join(u'\n')));
        // The whole list is compared, so a status that is repeated, missing or out of order fails
        // the test.
        QCOMPARE(f.session.statuses,
                 (QStringList{QStringLiteral("listening"), QStringLiteral("notListening"), QStringLiteral("done")}));
        QVERIFY(!f.session.results.isEmpty());
        QVERIFY2(!f.session.results.first().finalResult, "partial results come before the final one");
        QVERIFY(f.session.results.last().finalResult);
        const QString heard = f.finalWords();
        QVERIFY2(wordErrors(expected, heard) <= maxErrors, qPrintable(QStringLiteral("heard: ") + heard));
    }

    // The form's words, even ones no dictionary has, become sayable.
    void formVocabularyBiasesRecognition()
    {
        const QString phrase = QStringLiteral("The insured is Brackenfold Marine");
        const QByteArray pcm = synthesise(QStringLiteral("slt"), phrase, dir.path());
        QVERIFY(!pcm.isEmpty());
        Fixture f;
        QVERIFY(f.initialize());
        QVERIFY(f.listenToEnd(pcm));
        // This first pass is the control: if the stock model already heard the name, the later
        // success would prove nothing about the form.
        QVERIFY2(!f.finalWords().contains(QLatin1String("brackenfold")), qPrintable(f.finalWords()));

        const QStringList form{QStringLiteral("Applicant's legal name"), QStringLiteral("Brackenfold Marine"),
                               QStringLiteral("Number of employees"), QStringLiteral("United Kingdom")};
        // The recogniser and the audio stay the same from here on, so a different result can come
        // only from the vocabulary.
        QVERIFY(await(f.speech->setVocabulary(form)) > 0);
        QVERIFY(f.listenToEnd(pcm));
        QCOMPARE(f.finalWords(), QStringLiteral("the insured is brackenfold marine"));

        // Back to the stock model.
        await(f.speech->setVocabulary({}));
        // An empty list must remove the earlier words as well, or one form's names would leak into
        // the next.
        QVERIFY(f.listenToEnd(pcm));
        QVERIFY(!f.finalWords().contains(QLatin1String("brackenfold")));
    }

    // A form opens while the recogniser is still being created: its words must not be lost.
    void vocabularySentWhileStarting()
    {
        const QString phrase = QStringLiteral("The insured is Brackenfold Marine");
        const QByteArray pcm = synthesise(QStringLiteral("slt"), phrase, dir.path());
        QVERIFY(!pcm.isEmpty());
        Fixture f;
        platform::SpeechRecognizer::ErrorCallback onError = [&f](const platform::SpeechRecognitionError& e) {
            f.session.errors << e.errorMsg;
        };
        platform::SpeechRecognizer::StatusCallback onStatus = [&f](const QString& status) {
            f.session.statuses << status;
        };
        // Called directly because the fixture's initialize() waits for the answer. Here the
        // pending start is kept, and the vocabulary is sent before it has been awaited.
        auto starting = f.speech->initialize(std::move(onError), std::move(onStatus));
        const QStringList form{QStringLiteral("Applicant's legal name"), QStringLiteral("Brackenfold Marine")};
        QVERIFY(await(f.speech->setVocabulary(form)) > 0);
        // Awaited after the vocabulary call, so the words have to survive the rest of the start-up
        // to be recognised below.
        QVERIFY(await(std::move(starting)));
        QVERIFY(f.listenToEnd(pcm));
        QCOMPARE(f.finalWords(), QStringLiteral("the insured is brackenfold marine"));
    }

    void formTextsBecomeSpokenWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        QTest::newRow("punctuation and case")
            << QStringLiteral("Applicant's legal name?") << QStringLiteral("applicant's legal name");
        // The currency sign is dropped and the grouping commas do not split the amount, so it is
        // read as one number.
        QTest::newRow("grouped amount") << QStringLiteral("Revenue over $1,250,000")
                                        << QStringLiteral("revenue over one million two hundred fifty thousand");
        QTest::newRow("decimal and percent")
            << QStringLiteral("2.5% share") << QStringLiteral("two point five percent share");
        QTest::newRow("accents and ampersand")
            << QStringLiteral("Curaçao & Aruba") << QStringLiteral("curacao and aruba");
        // Thirteen digits in a row are spoken one by one, as an identifier would be read out.
        QTest::newRow("digit run too long to say as a number")
            << QStringLiteral("id 1234567890123")
            << QStringLiteral("id one two three four five six seven eight "
                              "nine zero one two three");
        // Text without letters or digits gives no words at all, not one empty word.
        QTest::newRow("nothing sayable") << QStringLiteral("-- ?") << QString();
    }
    void formTextsBecomeSpokenWords()
    {
        QFETCH(QString, text);
        QFETCH(QString, words);
        QStringList out;
        for (const auto& w : plugins::spokenWords(text))
            out << QString::fromStdString(w);
        QCOMPARE(out.join(u' '), words);
    }

    void unavailable_data()
    {
        QTest::addColumn<bool>("modelPresent");
        QTest::addColumn<bool>("inputPresent");
        QTest::addColumn<QString>("error");
        // The text is only the start of the message, since the name of the missing file follows
        // it.
        QTest::newRow("no model") << false << true << QStringLiteral("Speech model file missing: ");
        QTest::newRow("no microphone") << true << false << QStringLiteral("No audio input");
    }
    void unavailable()
    {
        QFETCH(bool, modelPresent);
        QFETCH(bool, inputPresent);
        QFETCH(QString, error);
        plugins::SpeechModel model = plugins::SpeechModel::installed();
        // Points into the temporary directory at a name that is never created, leaving the
        // installed model untouched.
        if (!modelPresent) model.acousticModel = dir.filePath(QStringLiteral("no-such-model"));
        Fixture f(model);
        f.inputs->present = inputPresent;
        // A recogniser that cannot work answers false and reports exactly one error. It does not
        // throw, unlike the listen call below.
        QVERIFY(!f.initialize());
        QCOMPARE(f.session.errors.size(), 1);
        QVERIFY2(f.session.errors.first().startsWith(error), qPrintable(f.session.errors.first()));
        if (!modelPresent) {
            try {
                await(f.speech->listen([](const SpeechRecognitionResult&) {}));
                QFAIL("listening without a model");
            } catch (const PlatformException& e) {
                QCOMPARE(e.code(), QStringLiteral("not-initialized"));
            }
        }
    }

    void failingInput_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<int>("mode");
        // The first two rows fail inside the listen call with this code. In the third the call
        // succeeds and the trouble comes later, as an event.
        QTest::addColumn<QString>("code"); // empty: an error event instead
        QTest::newRow("unknown device") << QStringLiteral("no-such-device") << int(TestAudioInput::Mode::Play)
                                        << QStringLiteral("no-device");
        QTest::newRow("device that does not open")
            << QString() << int(TestAudioInput::Mode::FailToOpen) << QStringLiteral("audio-failed");
        QTest::newRow("device that fails while listening")
            << QString() << int(TestAudioInput::Mode::FailWhilePlaying) << QString();
    }
    void failingInput()
    {
        QFETCH(QString, deviceId);
        QFETCH(int, mode);
        QFETCH(QString, code);
        Fixture f;
        QVERIFY(f.initialize());
        // Mode and audio are set after the recogniser is ready and before listen, so the failure
        // belongs to listening and not to the start-up.
        f.inputs->mode = TestAudioInput::Mode(mode);
        f.inputs->pcm = toSamples(kTestData + QStringLiteral("goforward.raw"), dir.path());
        // Calls the channel directly in order to pass a device id and to see the error code that
        // comes back.
        platform::MethodChannel channel(&f.registry, QString::fromLatin1(platform::channel::speechRecognition));
        const QVariantMap args{{QStringLiteral("deviceId"), deviceId}};
        try {
            await(channel.invokeMethod(QStringLiteral("listen"), args));
            // Getting past the call is right only for the row without a code.
            QVERIFY2(code.isEmpty(), "listen succeeded");
        } catch (const PlatformException& e) {
            QCOMPARE(e.code(), code);
            // A refused call opened no period, so there is no later event to wait for.
            return;
        }
        // The error arrives through the callback given at initialize, although listening was
        // started on the channel directly.
        QVERIFY(QTest::qWaitFor([&] { return !f.session.errors.isEmpty(); }, 10000));
        QCOMPARE(f.session.errors, QStringList{QStringLiteral("The audio input stopped working")});
        QVERIFY(!f.speech->isListening());
    }

    // Listening again while listening starts a new period: what was heard before is not repeated.
    void listenAgainStartsANewPeriod()
    {
        const QByteArray first = synthesise(QStringLiteral("rms"), QStringLiteral("Go forward."), dir.path());
        const QByteArray second = synthesise(QStringLiteral("rms"), QStringLiteral("Scroll down."), dir.path());
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        Fixture f;
        QVERIFY(f.initialize());
        // Real time matters here: at full speed the second phrase would already be delivered
        // before the test could react to the first result and listen again.
        f.inputs->mode = TestAudioInput::Mode::PlayInRealTime;
        // The padding of the two phrases adds up to 1.3 seconds of silence between them, in which
        // the first phrase can be finished.
        f.inputs->pcm = first + second;
        QList<SpeechRecognitionResult>& results = f.session.results;
        const auto onResult = [&](const SpeechRecognitionResult& r) { results << r; };
        await(f.speech->listen(onResult));
        QVERIFY(QTest::qWaitFor([&] { return !results.isEmpty() && results.last().finalResult; }, 20000));
        QCOMPARE(results.last().recognizedWords, QStringLiteral("go forward"));
        // Marks where the second period's results begin in the shared list.
        const qsizetype firstPeriod = results.size();
        await(f.speech->listen(onResult));
        QVERIFY(QTest::qWaitFor([&] { return f.session.done(); }, 20000));
        QVERIFY(results.size() > firstPeriod);
        // Partial results are checked as well as the final one, since leftovers of the first
        // phrase could show up in either.
        for (qsizetype i = firstPeriod; i < results.size(); ++i)
            QVERIFY2(!results[i].recognizedWords.contains(QLatin1String("forward")),
                     qPrintable(results[i].recognizedWords));
        QCOMPARE(f.finalWords(), QStringLiteral("scroll down"));
    }

    // After stop nothing more arrives, and listening starts again cleanly.
    void stopEndsReporting()
    {
        const QByteArray pcm = toSamples(kTestData + QStringLiteral("goforward.raw"), dir.path());
        Fixture f;
        QVERIFY(f.initialize());
        f.inputs->pcm = pcm;
        await(f.speech->listen([&](const SpeechRecognitionResult& r) { f.session.results << r; }));
        // Waits for a first result so that stop interrupts a period that is really under way.
        QVERIFY(QTest::qWaitFor([&] { return !f.session.results.isEmpty(); }, 30000));
        await(f.speech->stop());
        QVERIFY(!f.speech->isListening());
        const qsizetype heard = f.session.results.size();
        // The event loop keeps running during this pause, so a late result would be delivered and
        // change the count.
        QTest::qWait(1500);
        QCOMPARE(f.session.results.size(), heard);
        // Only the last two statuses are compared, which leaves out the ones from the start of the
        // period.
        QCOMPARE(f.session.statuses.mid(f.session.statuses.size() - 2),
                 (QStringList{QStringLiteral("notListening"), QStringLiteral("done")}));

        // A complete, correct result from the same recogniser shows that nothing of the
        // interrupted period was left in the decoder.
        QVERIFY(f.listenToEnd(pcm));
        QCOMPARE(f.finalWords(), QStringLiteral("go forward ten meters"));
    }
};

TARNWELL_TEST_MAIN(SpeechRecognitionTest, QCoreApplication)
#include "tst_speech_recognition.moc"
