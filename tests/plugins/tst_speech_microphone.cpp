// The speech recogniser on the desktop's default input: a PulseAudio pipe source (started by
// speech_pulse_test.sh) plays a synthesised phrase in real time into QAudioSource. The same
// server gives the inputs a broker chooses from, plugged in and out, and the level meter's audio.

#include "core/platform/audio_inputs.h"
#include "core/platform/channels.h"
#include "core/platform/speech_recognizer.h"
#include "speech_recognition_plugin.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

#include <fcntl.h>
#include <unistd.h>

using namespace tarnwell;
using namespace tarnwell::testing;
using platform::SpeechRecognitionResult;

// Writes the samples into the pipe at the pace a microphone delivers them; calls tick after each
// 50 ms block with the time written so far.
void play(const QString& pipe, const QByteArray& audio, const std::function<void(int ms)>& tick)
{
    // On a pipe, a non-blocking open for writing fails at once when nobody has the other end open,
    // so a missing reader shows here and not as a hang.
    const int mic = ::open(qPrintable(pipe), O_WRONLY | O_NONBLOCK);
    QVERIFY(mic >= 0);
    // At 16 kHz, mono and two bytes a sample, one millisecond is 32 bytes, so 50 ms is 1600.
    constexpr qsizetype block = 1600; // 50 ms
    // The offset moves by what the pipe took. After a short write the rest follows in the next
    // round, and a full pipe means the same bytes are tried again, so no sample is dropped.
    for (qsizetype offset = 0; offset < audio.size();) {
        const ssize_t n = ::write(mic, audio.constData() + offset, std::min(block, audio.size() - offset));
        if (n > 0) offset += n;
        // Waiting through QTest keeps the event loop running, without which the code under test
        // could not handle its audio between blocks.
        QTest::qWait(50);
        tick(int(offset / 32));
    }
    ::close(mic);
}

// A 440 Hz sine as 16 kHz mono 16-bit samples. The amplitude is a share of full scale from 0 to 1:
// 0.5 peaks near 16383, 0.003 near 98, and 0 gives plain silence.
QByteArray tone(double amplitude, int ms)
{
    // Sixteen samples of two bytes make a millisecond, so 1000 ms is 32000 bytes, and the loop
    // below fills 16000 samples.
    QByteArray pcm(ms * 32, '\0');
    auto* samples = reinterpret_cast<int16_t*>(pcm.data());
    for (int i = 0; i < ms * 16; ++i)
        samples[i] = int16_t(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 440 * i / 16000.0)));
    return pcm;
}

// Takes the ids as they are at this moment. The waiting checks call it again on each try, so they
// see devices come and go.
QStringList inputIds(const platform::AudioInputWatch& watch)
{
    QStringList ids;
    for (const auto& device : watch.devices())
        ids << device.id;
    return ids;
}

// Each test registers the real plugin in a registry of its own and drives it with the test
// server's devices. Sound goes in through the pipe named by TARNWELL_TEST_MIC, and the temporary
// directory holds the rendered phrase and the pipe of the second input.
class SpeechMicrophoneTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Speaks the text with flite and lets sox turn the result into headerless samples in the
    // format the pipe takes. A tool that is missing or fails gives an empty array, which the
    // caller must check.
    QByteArray render(const QString& text)
    {
        const QString wav = dir.filePath(QStringLiteral("phrase.wav"));
        const QString raw = dir.filePath(QStringLiteral("phrase.raw"));
        if (QProcess::execute(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("rms"),
                                                        QStringLiteral("-t"), text, QStringLiteral("-o"), wav})
            != 0)
            return {};
        if (QProcess::execute(QStringLiteral("sox"), {wav, QStringLiteral("-r16000"), QStringLiteral("-c1"),
                                                      QStringLiteral("-b16"), QStringLiteral("-esigned"), raw})
            != 0)
            return {};
        QFile f(raw);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skipping in initTestCase skips the whole class, so a plain run without the server does
        // not fail.
        if (qEnvironmentVariableIsEmpty("TARNWELL_TEST_MIC")) QSKIP("needs speech_pulse_test.sh's audio server");
        QVERIFY(dir.isValid());
    }

    void hearsTheDefaultInput()
    {
        const QByteArray phrase = render(QStringLiteral("The company has forty two employees."));
        QVERIFY(!phrase.isEmpty());
        // Silence before and after, as a microphone gives, then speech at its own pace.
        const QByteArray audio = QByteArray(16000, '\0') + phrase + QByteArray(64000, '\0');

        platform::ChannelRegistry registry;
        plugins::registerSpeechRecognition(registry);
        platform::SpeechRecognizer speech(&registry);
        QStringList errors;
        QVERIFY(await(speech.initialize([&](const platform::SpeechRecognitionError& e) { errors << e.errorMsg; },
                                        [](const QString&) {})));
        QList<SpeechRecognitionResult> results;
        // Listening begins before the first byte is written, so the start of the phrase cannot be
        // missed.
        await(speech.listen([&](const SpeechRecognitionResult& r) { results << r; }));
        QVERIFY(speech.isListening());

        const int mic = ::open(qPrintable(qEnvironmentVariable("TARNWELL_TEST_MIC")), O_WRONLY | O_NONBLOCK);
        QVERIFY(mic >= 0);
        qsizetype offset = 0;
        QTimer clock;
        clock.setInterval(50);
        // A timer feeds the pipe here, not play(), so that writing goes on inside the wait below
        // and the wait can end as soon as the final result is in.
        connect(&clock, &QTimer::timeout, this, [&] {
            constexpr qsizetype block = 1600; // 50 ms
            if (offset >= audio.size()) return;
            const ssize_t n = ::write(mic, audio.constData() + offset, std::min(block, audio.size() - offset));
            if (n > 0) offset += n;
        });
        clock.start();
        // The limit is the playing time plus ten seconds. The padding alone is 80000 bytes, or
        // 2500 ms, so the wait is at least 12.5 seconds.
        const bool heard = QTest::qWaitFor([&] { return !results.isEmpty() && results.last().finalResult; },
                                           int(audio.size() / 32) + 10000);
        // The timer stops before the pipe is closed, or a late tick would write to a closed
        // descriptor.
        clock.stop();
        ::close(mic);
        // Errors are checked before the outcome, so a failure shows the recogniser's own message.
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QVERIFY(heard);
        QVERIFY2(!results.first().finalResult, "partial results come while speaking");
        QCOMPARE(results.last().recognizedWords, QStringLiteral("the company has forty two employees"));
        await(speech.stop());
        QVERIFY(!speech.isListening());
    }

    // A tone and then silence: the meter shows the tone's loudness, then falls to nothing.
    void levelFollowsTheInput_data()
    {
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("atLeast");
        QTest::addColumn<double>("atMost");
        // The bounds ask for a scale that lifts quiet sound: a plain peak value would read 0.5 and
        // 0.003 for these rows and miss both lower limits.
        QTest::newRow("a tone at half scale") << 0.5 << 0.7 << 1.0;
        QTest::newRow("a faint tone") << 0.003 << 0.05 << 0.3;
    }
    void levelFollowsTheInput()
    {
        QFETCH(double, amplitude);
        QFETCH(double, atLeast);
        QFETCH(double, atMost);
        platform::ChannelRegistry registry;
        plugins::registerSpeechRecognition(registry);
        platform::InputLevelMeter meter(&registry);
        QString failure;
        connect(&meter, &platform::InputLevelMeter::failed, this, [&](const QString& m) { failure = m; });
        QList<double> duringTone;
        QList<double> duringSilence;
        meter.start(QString());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // With the tone ending at 1000 ms, levels count as tone from 650 to 1000 ms and as silence
        // from 1650 ms on. The gap between gives the meter time to fall.
        play(qEnvironmentVariable("TARNWELL_TEST_MIC"), tone(amplitude, 1000) + tone(0, 1500), [&](int ms) {
            // Audio reaches the meter a little after it was written.
            if (ms > 600 && ms <= 1000) duringTone << meter.level();
            if (ms > 1600) duringSilence << meter.level();
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(!duringTone.isEmpty(), "the meter moves while the tone comes in");
        for (double level : duringTone)
            QVERIFY2(level >= atLeast && level <= atMost, qPrintable(QString::number(level)));
        for (double level : duringSilence)
            QVERIFY2(level <= 0.02, qPrintable(QString::number(level)));
        QVERIFY2(meter.level() <= 0.02, qPrintable(QString::number(meter.level())));
        meter.stop();
        // Stopping puts the level at zero itself, not just near it.
        QCOMPARE(meter.level(), 0.0);
    }

    void inputsFollowPlugging()
    {
        platform::ChannelRegistry registry;
        plugins::registerSpeechRecognition(registry);
        platform::AudioInputWatch watch(&registry);
        watch.start();
        // The list arrives some time after start, so its contents mean nothing until the watch
        // says it is known.
        QTRY_VERIFY(watch.isKnown());
        QVERIFY2(inputIds(watch).contains(QStringLiteral("test_mic")), qPrintable(inputIds(watch).join(u' ')));

        const QString pipe = dir.filePath(QStringLiteral("second_mic"));
        QProcess load;
        load.start(QStringLiteral("pactl"),
                   {QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                    QStringLiteral("source_name=second_mic"), QStringLiteral("file=") + pipe,
                    QStringLiteral("format=s16le"), QStringLiteral("rate=16000"), QStringLiteral("channels=1")});
        QVERIFY(load.waitForFinished());
        QCOMPARE(load.exitCode(), 0);
        // pactl prints the new module's index, which is needed to unload it again. Trimming
        // removes the line end so that it can be passed as an argument.
        const QString module = QString::fromUtf8(load.readAllStandardOutput()).trimmed();
        QTRY_VERIFY_WITH_TIMEOUT(inputIds(watch).contains(QStringLiteral("second_mic")), 5000);

        // The plugged-in input can be metered by its id, as the broker's choice is.
        platform::InputLevelMeter meter(&registry);
        // One string serves both starts below: it must still be empty after the first and hold the
        // message after the second.
        QString failure;
        connect(&meter, &platform::InputLevelMeter::failed, this, [&](const QString& m) { failure = m; });
        meter.start(QStringLiteral("second_mic"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        meter.stop();

        QCOMPARE(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module}), 0);
        // Removal reaches the watch through the event loop, hence the wait. The first input must
        // stay listed.
        QTRY_VERIFY_WITH_TIMEOUT(!inputIds(watch).contains(QStringLiteral("second_mic")), 5000);
        QVERIFY(inputIds(watch).contains(QStringLiteral("test_mic")));

        // Gone: the meter says so instead of listening to something else.
        meter.start(QStringLiteral("second_mic"));
        // There is no wait before this check, so the failure has to be reported before start
        // returns.
        QCOMPARE(failure, QStringLiteral("No audio input second_mic"));
    }
};

TARNWELL_TEST_MAIN(SpeechMicrophoneTest, QCoreApplication)
#include "tst_speech_microphone.moc"
