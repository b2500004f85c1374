// The light or dark theme follows the desktop's color-scheme setting as a fake appearance portal
// on the test's private session bus publishes it.

#include "config/desktop_color_scheme.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

using tarnwell::config::DesktopColorScheme;

namespace {

// Checks both ways a preference arrives: as the reply to Read, when a DesktopColorScheme is
// created or the portal appears later, and as a SettingChanged signal after that. init() makes a
// fresh FakePortal for each row but leaves it off the bus, so a test first sets the value to
// answer and then calls start(). Everything travels over the session bus and arrives
// asynchronously. Expected changes are therefore polled with QTRY_COMPARE, while expected silence
// is checked after settle().
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// Each pass puts the previous result inside a new QDBusVariant, so wrapped(1u, 2) is a variant
// holding a variant holding 1. With `times` 0 the value comes back as it is.
QVariant wrapped(const QVariant& value, int times)
{
    QVariant v = value;
    for (int i = 0; i < times; ++i)
        v = QVariant::fromValue(QDBusVariant(v));
    return v;
}

// Sends SettingChanged from the given connection, as the portal (or an impostor) would.
void sendChange(QDBusConnection& from, const QString& nameSpace, const QString& key, const QVariant& value)
{
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
    // The value goes into one variant here, while the reply of Read carries it in two; the reader
    // has to cope with both depths.
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    // True means the message was queued, not that anyone received it. A failed QVERIFY returns
    // from this helper only, and the calling test runs on.
    QVERIFY(from.send(signal));
}

} // namespace

// The portal's Settings interface, on a bus connection of its own so that its answers travel
// through the bus daemon like a real portal's.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The connection name makes this a second connection beside sessionBus(), with a unique bus
    // name of its own. It also lets a test get hold of the same connection again through
    // QDBusConnection(name).
    explicit FakePortal(const QString& connectionName)
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {}
    ~FakePortal() override
    {
        m_bus.unregisterService(portalService);
        m_bus.unregisterObject(portalPath);
        // This drops the named entry only; the connection closes once the last QDBusConnection
        // that refers to it, m_bus included, is gone.
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    bool start()
    {
        // The object is registered before the service name is claimed, so a client that reacts to
        // the name appearing finds Read in place. If the first step fails, the name is not
        // claimed.
        return m_bus.registerObject(portalPath, this, QDBusConnection::ExportScriptableSlots)
               && m_bus.registerService(portalService);
    }
    // Sends the signal only; `value`, which Read answers, stays as it was, so the two can differ.
    void change(const QVariant& value) { sendChange(m_bus, appearance, colorScheme, value); }

    // What Read answers for color-scheme; invalid: the setting does not exist.
    QVariant value;
    // Counts refused calls too, so a test can tell that the query arrived whatever the answer was.
    int reads = 0;

public Q_SLOTS:
    // ExportScriptableSlots exports just the slots marked Q_SCRIPTABLE; without the mark callers
    // would find no such method. The interface name they use comes from the Q_CLASSINFO entry.
    Q_SCRIPTABLE QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        ++reads;
        if (nameSpace != appearance || key != colorScheme || !value.isValid()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            // Once an error reply is sent, Qt D-Bus ignores the slot's return value, so the caller
            // does not see this empty variant.
            return {};
        }
        // A real portal's Read wraps the value in one variant more than its signature says.
        return QDBusVariant(wrapped(value, 1));
    }

private:
    QDBusConnection m_bus;
};

class DesktopColorSchemeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePortal> portal;

    // Lets every call in flight reach its end: one round trip to the bus daemon behind them.
    static void settle()
    {
        // A blocking call: it returns when the daemon has answered. The steps after it deliver
        // what has arrived and leave 50 ms for replies that are still being handled.
        QDBusConnection::sessionBus().interface()->isServiceRegistered(portalService);
        QCoreApplication::processEvents();
        QTest::qWait(50);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        portal = std::make_unique<FakePortal>(QStringLiteral("fake-portal"));
    }
    void cleanup() { portal.reset(); }

    void portalValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<DesktopColorScheme::Preference>("expected");
        QTest::newRow("1 prefers dark") << QVariant(1u) << DesktopColorScheme::PreferDark;
        QTest::newRow("2 prefers light") << QVariant(2u) << DesktopColorScheme::PreferLight;
        QTest::newRow("0 is no preference") << QVariant(0u) << DesktopColorScheme::NoPreference;
        // Two layers are unwrapped down to 1, whereas the eight layers further down are given up
        // on.
        QTest::newRow("wrapped in two variants") << wrapped(1u, 2) << DesktopColorScheme::PreferDark;
        QTest::newRow("signed number") << QVariant(2) << DesktopColorScheme::PreferLight;
        QTest::newRow("out of range") << QVariant(7u) << DesktopColorScheme::NoPreference;
        QTest::newRow("negative") << QVariant(-1) << DesktopColorScheme::NoPreference;
        // QVariant would convert both the text "1" and the boolean true to the number 1, which
        // means dark. This row and the next hold only if the type is checked and not just the
        // converted number.
        QTest::newRow("text that reads as a number")
            << QVariant(QStringLiteral("1")) << DesktopColorScheme::NoPreference;
        QTest::newRow("boolean") << QVariant(true) << DesktopColorScheme::NoPreference;
        QTest::newRow("wrapped beyond any portal") << wrapped(1u, 8) << DesktopColorScheme::NoPreference;
        QTest::newRow("nothing") << QVariant() << DesktopColorScheme::NoPreference;
    }
    void portalValues()
    {
        QFETCH(QVariant, value);
        QFETCH(DesktopColorScheme::Preference, expected);
        QCOMPARE(DesktopColorScheme::fromPortalValue(value), expected);
    }

    void readsTheSettingAtStart_data()
    {
        QTest::addColumn<bool>("portalRuns");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<DesktopColorScheme::Preference>("expected");
        QTest::newRow("dark desktop") << true << QVariant(1u) << DesktopColorScheme::PreferDark;
        QTest::newRow("light desktop") << true << QVariant(2u) << DesktopColorScheme::PreferLight;
        // An invalid value makes Read answer NotFound, so this row covers an error reply; the last
        // row covers a bus without the service name.
        QTest::newRow("portal without the setting") << true << QVariant() << DesktopColorScheme::NoPreference;
        QTest::newRow("portal sends text")
            << true << QVariant(QStringLiteral("dark")) << DesktopColorScheme::NoPreference;
        QTest::newRow("no portal on the bus") << false << QVariant() << DesktopColorScheme::NoPreference;
    }
    void readsTheSettingAtStart()
    {
        QFETCH(bool, portalRuns);
        QFETCH(QVariant, value);
        QFETCH(DesktopColorScheme::Preference, expected);
        portal->value = value;
        if (portalRuns) QVERIFY(portal->start());
        DesktopColorScheme scheme;
        // NoPreference is also what a scheme shows without a portal, so a row that expects it
        // could pass before the answer is in. Waiting for the read and then settling puts the
        // comparison after the reply.
        if (portalRuns) QTRY_COMPARE(portal->reads, 1);
        settle();
        QTRY_COMPARE(scheme.preference(), expected);
    }

    void followsChanges()
    {
        portal->value = 2u;
        QVERIFY(portal->start());
        DesktopColorScheme scheme;
        QTRY_COMPARE(scheme.preference(), DesktopColorScheme::PreferLight);

        // `value` stays 2 throughout, so dark can only come from the signal itself; a fresh Read
        // would still say light. Each step also expects something other than the step before, so
        // polling cannot pass on the old state.
        portal->change(1u);
        QTRY_COMPARE(scheme.preference(), DesktopColorScheme::PreferDark);
        portal->change(0u);
        QTRY_COMPARE(scheme.preference(), DesktopColorScheme::NoPreference);
        portal->change(2u);
        QTRY_COMPARE(scheme.preference(), DesktopColorScheme::PreferLight);
        // A value that makes no sense drops back to the toolkit's own choice.
        portal->change(QStringLiteral("dark"));
        QTRY_COMPARE(scheme.preference(), DesktopColorScheme::NoPreference);
    }

    void ignoresOtherSettingsAndOtherSenders()
    {
        portal->value = 2u;
        QVERIFY(portal->start());
        DesktopColorScheme scheme;
        QTRY_COMPARE(scheme.preference(), DesktopColorScheme::PreferLight);

        // This connection does not own the portal's service name; apart from its sender, the
        // signal it sends is the same as a genuine one.
        QDBusConnection impostor =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
        // Picks up the connection FakePortal opened under this name, so these two signals have the
        // right sender and only the key or the namespace is wrong.
        QDBusConnection portalBus(QStringLiteral("fake-portal"));
        sendChange(impostor, appearance, colorScheme, 1u);
        sendChange(portalBus, appearance, QStringLiteral("accent-color"), 1u);
        sendChange(portalBus, QStringLiteral("org.gnome.desktop.interface"), colorScheme, 1u);
        // A round trip on each sender: the bus daemon has routed everything they sent before it.
        impostor.interface()->isServiceRegistered(portalService);
        portalBus.interface()->isServiceRegistered(portalService);
        settle();
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
        // Each of the three signals carried 1 and would have turned the preference dark, so light
        // shows that none was taken.
        QCOMPARE(scheme.preference(), DesktopColorScheme::PreferLight);

        // The same value from the right sender with the right key does get through, which proves
        // the subscription was alive during the silence above.
        portal->change(1u);
        QTRY_COMPARE(scheme.preference(), DesktopColorScheme::PreferDark);
    }

    void readsAPortalThatStartsLater()
    {
        DesktopColorScheme scheme;
        settle();
        QCOMPARE(scheme.preference(), DesktopColorScheme::NoPreference);
        portal->value = 1u;
        // No SettingChanged is sent here, so dark must come from a read set off by the service
        // name appearing. That read may follow at once, which is why `value` is set first.
        QVERIFY(portal->start());
        QTRY_COMPARE(scheme.preference(), DesktopColorScheme::PreferDark);
    }

    void appThemeFollowsTheDesktop()
    {
        portal->value = 1u;
        QVERIFY(portal->start());
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        // The item exposes the theme as a plain bool, so the test can read the outcome as a
        // property without Material's enum in C++.
        component.setData("import QtQuick\nimport QtQuick.Controls.Material\nimport Tarnwell\n"
                          "Item { Material.theme: AppTheme.materialTheme\n"
                          "       property bool dark: Material.theme === Material.Dark }",
                          QUrl());
        // create() returns null when the QML has errors, and the caller owns the object. Declared
        // last, `root` is destroyed before the component and the engine it depends on.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QTRY_COMPARE(root->property("dark").toBool(), true);
        portal->change(2u);
        QTRY_COMPARE(root->property("dark").toBool(), false);
        portal->change(1u);
        QTRY_COMPARE(root->property("dark").toBool(), true);
    }
};

QTEST_MAIN(DesktopColorSchemeTest)
#include "tst_desktop_color_scheme.moc"
