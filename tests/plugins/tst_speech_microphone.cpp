// The speech recogniser on the desktop's default input: a PulseAudio pipe source (started by
// speech_pulse_test.sh) plays a synthesised phrase in real time into QAudioSource.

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

#include <fcntl.h>
#include <unistd.h>

using namespace tarnwell;
using namespace tarnwell::testing;
using platform::SpeechRecognitionResult;

class SpeechMicrophoneTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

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
        await(speech.listen([&](const SpeechRecognitionResult& r) { results << r; }));
        QVERIFY(speech.isListening());

        const int mic = ::open(qPrintable(qEnvironmentVariable("TARNWELL_TEST_MIC")), O_WRONLY | O_NONBLOCK);
        QVERIFY(mic >= 0);
        qsizetype offset = 0;
        QTimer clock;
        clock.setInterval(50);
        connect(&clock, &QTimer::timeout, this, [&] {
            constexpr qsizetype block = 1600; // 50 ms
            if (offset >= audio.size()) return;
            const ssize_t n = ::write(mic, audio.constData() + offset, std::min(block, audio.size() - offset));
            if (n > 0) offset += n;
        });
        clock.start();
        const bool heard = QTest::qWaitFor([&] { return !results.isEmpty() && results.last().finalResult; },
                                           int(audio.size() / 32) + 10000);
        clock.stop();
        ::close(mic);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
        QVERIFY(heard);
        QVERIFY2(!results.first().finalResult, "partial results come while speaking");
        QCOMPARE(results.last().recognizedWords, QStringLiteral("the company has forty two employees"));
        await(speech.stop());
        QVERIFY(!speech.isListening());
    }
};

TARNWELL_TEST_MAIN(SpeechMicrophoneTest, QCoreApplication)
#include "tst_speech_microphone.moc"
