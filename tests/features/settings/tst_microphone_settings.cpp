// The microphone choice: the list of inputs with "System default" first, following plugging; the
// choice kept in the real preference store and set on the shared recogniser, at start-up too; a
// kept input that is gone; the level meter's stream; and failures shown as messages. The speech
// service is a fake on its channels.

#include "app_container.h"
#include "core/di/container.h"
#include "core/platform/channels.h"
#include "core/platform/preferences.h"
#include "core/platform/speech_recognizer.h"
#include "features/settings/data/microphone_choice.h"
#include "features/settings/presentation/microphone_settings_state.h"
#include "preferences_plugin.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace tarnwell;
using namespace tarnwell::testing;
using features::MicrophoneChoice;
using features::MicrophoneListModel;
using features::MicrophoneSettingsState;
using platform::PlatformException;

namespace {

// One entry as the speech service sends it. The list model reads the id and description, and the
// flag marks which input the system default stands for.
QVariantMap device(const QString& id, const QString& description, bool isDefault = false)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("description"), description},
            {QStringLiteral("isDefault"), isDefault}};
}

// The method channel's name. The device list and the level meter are streams whose names add
// "/devices" and "/level" to it.
const QString speechChannel = QString::fromLatin1(platform::channel::speechRecognition);

// The speech service as far as the microphone choice meets it.
struct FakeSpeech {
    // The list a new listener is sent at once; plug() replaces it.
    QVariantList devices;
    // Empty while nobody listens to the device list, which is why plug() checks it first.
    platform::EventSink devicesSink;
    // The arguments of each "listen" call, oldest first.
    QList<QVariantMap> listens;
    // The id of each meter start, including starts that fail. An empty id means the system
    // default.
    QStringList meteredDevices;
    // Set only while a meter is running, so the cases use it both to send levels and to see
    // whether the meter has stopped.
    platform::EventSink levelSink;
    std::function<bool(const QString&)> meterFails; // answers "no-device" when true
    int meterCancels = 0;

    // The handlers capture this object's address, so it has to stay in place for as long as the
    // registry may call them.
    void install(platform::ChannelRegistry& registry)
    {
        registry.setMethodHandler(speechChannel,
                                  [this](const QString& method, const QVariant& args) { return handle(method, args); });
        // The current list is sent within the subscription itself, so a screen can show its inputs
        // as soon as it is open, without waiting for a change.
        registry.setStreamHandler(speechChannel + QStringLiteral("/devices"),
                                  {[this](const QVariant&, platform::EventSink events, platform::ErrorSink) {
                                       devicesSink = events;
                                       events(devices);
                                   },
                                   [this] { devicesSink = nullptr; }});
        registry.setStreamHandler(
            speechChannel + QStringLiteral("/level"),
            {[this](const QVariant& args, platform::EventSink events, platform::ErrorSink errors) {
                 const QString id = args.toMap().value(QStringLiteral("deviceId")).toString();
                 meteredDevices << id;
                 if (meterFails && meterFails(id)) {
                     // The failure goes out through the error sink and levelSink is left alone,
                     // since no meter was started for this input.
                     errors(PlatformException(QStringLiteral("no-device"), QStringLiteral("No audio input ") + id));
                     return;
                 }
                 levelSink = events;
             },
             [this] {
                 levelSink = nullptr;
                 ++meterCancels;
             }});
    }
    // The parameters are taken by value because a coroutine may outlive the caller's arguments;
    // its frame then holds its own copies. Methods other than "listen" are also answered with an
    // empty value.
    QCoro::Task<QVariant> handle(QString method, QVariant args)
    {
        if (method == QLatin1String("listen")) listens << args.toMap();
        co_return QVariant();
    }
    // Stores the list before sending it, so that a listener arriving later gets the same one.
    // Without a listener it is only stored.
    void plug(const QVariantList& now)
    {
        devices = now;
        if (devicesSink) devicesSink(devices);
    }
};

// Reads the names through the model's role in row order, so comparisons also check that "System
// default" stays first.
QStringList names(const QAbstractItemModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, 0).data(MicrophoneListModel::NameRole).toString();
    return out;
}

} // namespace

class MicrophoneSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<platform::ChannelRegistry> registry;
    FakeSpeech speech;

    // Reads the preference directly, past the choice object, to see what was really kept. A
    // missing value also reads as an empty string, so a case that needs to tell the two apart has
    // to check isValid().
    QString storedChoice()
    {
        return await(platform::Preferences(registry.get()).value(MicrophoneChoice::preferenceKey)).toString();
    }
    // Puts a choice in place before any container exists, as if an earlier run had kept it.
    void storeChoice(const QString& id)
    {
        await(platform::Preferences(registry.get()).setValue(MicrophoneChoice::preferenceKey, id));
    }
    // Stands for a new run of the program: the registry and the kept preferences carry over, but
    // the objects a container caches are built afresh.
    std::unique_ptr<di::Container> newContainer()
    {
        return std::unique_ptr<di::Container>(app::makeContainer(registry.get(), false));
    }
    // Does by hand what the QML engine does for an element, calling classBegin() and then
    // componentComplete(), with the container already set. The state keeps using the container, so
    // callers declare the container first and it is destroyed last.
    std::unique_ptr<MicrophoneSettingsState> openScreen(di::Container& container)
    {
        auto state = std::make_unique<MicrophoneSettingsState>();
        state->setContainer(&container);
        state->classBegin();
        state->componentComplete();
        return state;
    }

private Q_SLOTS:
    void initTestCase() { LogCapture::install(); }

    // The preference store is real and outlives a case, so the kept choice is removed before any
    // container can read it.
    void init()
    {
        registry = std::make_unique<platform::ChannelRegistry>();
        plugins::registerPreferences(*registry);
        await(platform::Preferences(registry.get()).remove(MicrophoneChoice::preferenceKey));
        speech = FakeSpeech();
        // With "System default" in row 0, the headset is row 1 and the built-in input row 2. The
        // cases choose by these numbers.
        speech.devices = {device(QStringLiteral("alsa_input.usb-headset"), QStringLiteral("USB Headset")),
                          device(QStringLiteral("alsa_input.pci-analog"), QStringLiteral("Built-in Audio"), true)};
        speech.install(*registry);
        LogCapture::clear();
    }

    // The registry goes first, because its handlers point into the fake.
    void cleanup()
    {
        registry.reset();
        speech = FakeSpeech();
    }

    void listFollowsPluggingWithoutAReset()
    {
        auto container = newContainer();
        auto screen = openScreen(*container);
        auto* model = screen->devices();
        // Checks the model's consistency on every change it signals and reports a violation as a
        // test failure.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(names(*model), (QStringList{"System default", "USB Headset", "Built-in Audio"}));
        // An empty id stands for the system default throughout: in the model, the recogniser and
        // the meter.
        QCOMPARE(model->index(0, 0).data(MicrophoneListModel::DeviceIdRole).toString(), QString());
        QCOMPARE(screen->defaultInputName(), QStringLiteral("Built-in Audio"));
        QCOMPARE(screen->currentIndex(), 0);

        // A reset would make a view drop its selection and scroll position, so changes must arrive
        // as inserted and removed rows.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        // A webcam is plugged in and the headset pulled out; what the service sends that is not an
        // input (no id, an id that is not text, a repeated id, not a map) is left out.
        speech.plug({device(QStringLiteral("alsa_input.pci-analog"), QStringLiteral("Built-in Audio"), true),
                     device(QStringLiteral("alsa_input.usb-webcam"), QStringLiteral("Webcam")),
                     QVariantMap{{QStringLiteral("description"), QStringLiteral("No id")}},
                     QVariantMap{{QStringLiteral("id"), 42}, {QStringLiteral("description"), QStringLiteral("Number")}},
                     device(QStringLiteral("alsa_input.usb-webcam"), QStringLiteral("Webcam again")),
                     QStringLiteral("alsa_input.text")});
        // Six entries come in and two inputs remain. Of the two with the webcam's id the first
        // wins, so the name is "Webcam" and not "Webcam again".
        QCOMPARE(names(*model), (QStringList{"System default", "Built-in Audio", "Webcam"}));
        QCOMPARE(resets.count(), 0);
        // The built-in input was in row 2 and is now in row 1 only because the headset above it
        // was removed; its own row is neither removed nor inserted again.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(removed.count(), 1);

        // Every input pulled out: only the system default is left to choose.
        speech.plug({});
        QCOMPARE(names(*model), QStringList{"System default"});
        QCOMPARE(screen->defaultInputName(), QString());
        QCOMPARE(resets.count(), 0);
    }

    // Choosing has to take effect in three places: the screen's row, the shared recogniser and the
    // kept preference. The inner scope ends the first run, so the second can learn of the choice
    // only from the preference.
    void choiceIsKeptAndShownNextTime()
    {
        {
            auto container = newContainer();
            auto screen = openScreen(*container);
            screen->choose(1);
            QCOMPARE(screen->currentIndex(), 1);
            QCOMPARE(screen->error(), QString());
            QCOMPARE(platform::speechRecognizerProvider(*container)->inputDevice(),
                     QStringLiteral("alsa_input.usb-headset"));
            QCOMPARE(storedChoice(), QStringLiteral("alsa_input.usb-headset"));
        }
        // The next run: the recogniser listens to the headset before settings are ever opened.
        auto container = newContainer();
        auto* recognizer = platform::speechRecognizerProvider(*container);
        // Polled, because the kept choice is read asynchronously and may reach the recogniser
        // after it has been created.
        QTRY_COMPARE(recognizer->inputDevice(), QStringLiteral("alsa_input.usb-headset"));
        await(recognizer->listen([](const platform::SpeechRecognitionResult&) {}, false));
        QCOMPARE(speech.listens.last().value(QStringLiteral("deviceId")).toString(),
                 QStringLiteral("alsa_input.usb-headset"));
        auto screen = openScreen(*container);
        QCOMPARE(screen->currentIndex(), 1);
        QCOMPARE(screen->notice(), QString());

        // Back to the system default: nothing is kept.
        screen->choose(0);
        QCOMPARE(screen->currentIndex(), 0);
        QCOMPARE(recognizer->inputDevice(), QString());
        // Checks isValid() since storedChoice() would give an empty string for a kept empty id as
        // well as for no value at all.
        QVERIFY(!await(platform::Preferences(registry.get()).value(MicrophoneChoice::preferenceKey)).isValid());
    }

    void listenSendsTheChosenDevice_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<bool>("partialResults");
        QTest::newRow("a chosen input") << QStringLiteral("alsa_input.usb-headset") << true;
        QTest::newRow("the default input") << QString() << false;
    }
    // Uses a recogniser of its own without a container, so no kept choice can set the device.
    void listenSendsTheChosenDevice()
    {
        QFETCH(QString, deviceId);
        QFETCH(bool, partialResults);
        platform::SpeechRecognizer recognizer(registry.get());
        recognizer.setInputDevice(deviceId);
        QCOMPARE(recognizer.inputDevice(), deviceId);
        await(recognizer.listen([](const platform::SpeechRecognitionResult&) {}, partialResults));
        QCOMPARE(speech.listens.size(), 1);
        const QVariantMap args = speech.listens.first();
        // The key must be sent even for the default input. Its presence is checked separately
        // because value() gives an empty string for a missing key too, which would equal the
        // default row's id.
        QVERIFY(args.contains(QStringLiteral("deviceId")));
        QCOMPARE(args.value(QStringLiteral("deviceId")).toString(), deviceId);
        QCOMPARE(args.value(QStringLiteral("partialResults")).toBool(), partialResults);
    }

    // A kept input that is absent changes what is listened to, not what is kept. That is what
    // allows the choice to come back by itself when the device does.
    void aGoneInputFallsBackToTheDefaultUntilItIsBack()
    {
        storeChoice(QStringLiteral("alsa_input.usb-dictaphone"));
        auto container = newContainer();
        auto* recognizer = platform::speechRecognizerProvider(*container);
        QCOMPARE(recognizer->inputDevice(), QString());
        auto screen = openScreen(*container);
        QCOMPARE(screen->currentIndex(), 0);
        QVERIFY(screen->notice().contains(QStringLiteral("not connected")));
        QVERIFY(LogCapture::lines().contains(
            QStringLiteral("[SPEECH] The chosen microphone is not connected; listening to the default input")));
        // The choice stays kept: the broker did not give it up.
        QCOMPARE(storedChoice(), QStringLiteral("alsa_input.usb-dictaphone"));

        // The dictaphone is added after the two existing inputs, so it becomes row 3 behind
        // "System default", headset and built-in audio.
        QVariantList withDictaphone = speech.devices;
        withDictaphone << device(QStringLiteral("alsa_input.usb-dictaphone"), QStringLiteral("Dictaphone"));
        speech.plug(withDictaphone);
        QCOMPARE(recognizer->inputDevice(), QStringLiteral("alsa_input.usb-dictaphone"));
        QCOMPARE(screen->currentIndex(), 3);
        QCOMPARE(screen->notice(), QString());

        // Drops the dictaphone again. mid() returns a new list, so plug() can overwrite devices
        // while reading from its argument.
        speech.plug(speech.devices.mid(0, 2));
        QCOMPARE(recognizer->inputDevice(), QString());
        QCOMPARE(screen->currentIndex(), 0);
        QVERIFY(!screen->notice().isEmpty());
    }

    void meterRunsOnTheActiveInputWhileShown()
    {
        auto container = newContainer();
        auto screen = openScreen(*container);
        // Opening the screen does not start a meter; only setMetering(true) does.
        QVERIFY(speech.meteredDevices.isEmpty());
        screen->setMetering(true);
        // One start with an empty id: the meter follows the system default while no input is
        // chosen.
        QCOMPARE(speech.meteredDevices, QStringList{QString()});
        QVERIFY(speech.levelSink);

        QSignalSpy levels(screen.get(), &MicrophoneSettingsState::levelChanged);
        speech.levelSink(QVariantMap{{QStringLiteral("level"), 0.42}});
        QCOMPARE(screen->level(), 0.42);
        // What is not a level leaves it as it was; what is out of range is held to 0..1.
        speech.levelSink(QVariantMap{{QStringLiteral("level"), QStringLiteral("loud")}});
        speech.levelSink(QVariantMap{{QStringLiteral("level"), std::nan("")}});
        speech.levelSink(QStringLiteral("0.9"));
        QCOMPARE(screen->level(), 0.42);
        speech.levelSink(QVariantMap{{QStringLiteral("level"), 7.5}});
        QCOMPARE(screen->level(), 1.0);
        // Two changes for five messages: 0.42, and 7.5 held to 1.0. The text level, the NaN and
        // the bare string signal nothing.
        QCOMPARE(levels.count(), 2);

        // A new choice moves the meter to that input.
        screen->choose(2);
        QCOMPARE(speech.meteredDevices.last(), QStringLiteral("alsa_input.pci-analog"));
        // The last level belonged to the previous input, so it goes back to 0 until the new one
        // sends its own.
        QCOMPARE(screen->level(), 0.0);

        // Leaving the screen stops it.
        const int cancels = speech.meterCancels;
        screen->setMetering(false);
        QCOMPARE(speech.meterCancels, cancels + 1);
        QVERIFY(!speech.levelSink);
        QCOMPARE(screen->level(), 0.0);
    }

    void aFailingInputIsAMessage()
    {
        // Only the headset fails. Metering therefore starts normally on the default input and
        // breaks when row 1 is chosen.
        speech.meterFails = [](const QString& id) { return id == QLatin1String("alsa_input.usb-headset"); };
        auto container = newContainer();
        auto screen = openScreen(*container);
        screen->setMetering(true);
        screen->choose(1);
        // The service's own text must be part of the message, so it names the input that failed.
        QVERIFY(screen->levelError().contains(QStringLiteral("No audio input alsa_input.usb-headset")));
        QCOMPARE(screen->level(), 0.0);
        // Another input meters again and the message goes.
        screen->choose(0);
        QCOMPARE(screen->levelError(), QString());
        // The sink is set again only by a new, successful start, so the meter really runs and the
        // message was not merely cleared.
        QVERIFY(speech.levelSink);
    }

    void missingServicesAreMessages()
    {
        // A desktop without the speech service, and preferences that cannot be written.
        registry = std::make_unique<platform::ChannelRegistry>();
        registry->setMethodHandler(QString::fromLatin1(platform::channel::preferences),
                                   [](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
                                       // Reading works and finds no kept choice, while every other
                                       // method fails, so start-up succeeds and only saving can go
                                       // wrong.
                                       if (method != QLatin1String("get"))
                                           throw PlatformException(QStringLiteral("write-failed"),
                                                                   QStringLiteral("Preferences could not be saved"));
                                       co_return QVariant();
                                   });
        auto container = newContainer();
        auto screen = openScreen(*container);
        screen->setMetering(true);
        // The system default stays on offer even when the inputs cannot be listed.
        QCOMPARE(names(*screen->devices()), QStringList{"System default"});
        QVERIFY(screen->error().startsWith(QStringLiteral("Microphones could not be listed: ")));
        QVERIFY(screen->levelError().startsWith(QStringLiteral("No sound from this microphone: ")));

        // With the service back but preferences failing, the choice holds for this run and says
        // that it was not kept.
        speech.install(*registry);
        auto container2 = newContainer();
        auto screen2 = openScreen(*container2);
        screen2->choose(1);
        // Polled, because the choice is applied first and the failure to save it may arrive after
        // choose() has returned.
        QTRY_COMPARE(screen2->error(),
                     QStringLiteral("The microphone choice could not be kept: Preferences could not be saved"));
        // The failed save does not undo the choice: the recogniser and the screen both keep the
        // headset.
        QCOMPARE(platform::speechRecognizerProvider(*container2)->inputDevice(),
                 QStringLiteral("alsa_input.usb-headset"));
        QCOMPARE(screen2->currentIndex(), 1);
    }
};

TARNWELL_TEST_MAIN(MicrophoneSettingsTest, QGuiApplication)
#include "tst_microphone_settings.moc"
