#include "desktop_color_scheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace tarnwell::config {

namespace {

Q_LOGGING_CATEGORY(lcTheme, "tarnwell.theme")

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Read answers a variant inside a variant; a few levels are plenty for any honest portal.
constexpr int maxVariantDepth = 4;

} // namespace

DesktopColorScheme::DesktopColorScheme(QObject* parent)
    : DesktopColorScheme(QDBusConnection::sessionBus(), parent)
{}

DesktopColorScheme::DesktopColorScheme(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected()) return;
    // Subscribing by the portal's well-known name makes the bus deliver only what its owner sends.
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // A portal that starts (or restarts) after us is read again.
    m_portalWatcher = new QDBusServiceWatcher(portalService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_portalWatcher, &QDBusServiceWatcher::serviceRegistered, this, &DesktopColorScheme::read);
    read();
}

DesktopColorScheme::Preference DesktopColorScheme::fromPortalValue(const QVariant& value)
{
    QVariant v = value;
    for (int depth = 0; depth < maxVariantDepth && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = qvariant_cast<QDBusVariant>(v).variant();
    bool ok = false;
    uint number = 0;
    switch (v.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        number = v.toUInt(&ok);
        break;
    default:
        break;
    }
    if (!ok || number > PreferLight) {
        qCWarning(lcTheme).noquote() << "Ignoring an unexpected desktop colour scheme value:"
                                     << QString::fromLatin1(v.typeName() ? v.typeName() : "invalid");
        return NoPreference;
    }
    return static_cast<Preference>(number);
}

void DesktopColorScheme::read()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    // Only the newest read counts; an older answer may describe an earlier setting.
    delete m_pendingRead;
    m_pendingRead = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(m_pendingRead, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        if (watcher != m_pendingRead) return;
        m_pendingRead = nullptr;
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // No portal, or one without the appearance namespace: the toolkit's own guess stays.
        if (reply.isError()) return;
        setPreference(fromPortalValue(QVariant::fromValue(reply.value())));
    });
}

void DesktopColorScheme::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    if (nameSpace != appearanceNamespace || key != colorSchemeKey) return;
    // A change that overtakes a read in flight is newer than the read's answer.
    if (m_pendingRead) {
        m_pendingRead->deleteLater();
        m_pendingRead = nullptr;
    }
    setPreference(fromPortalValue(value.variant()));
}

void DesktopColorScheme::setPreference(Preference preference)
{
    if (preference == m_preference) return;
    m_preference = preference;
    Q_EMIT preferenceChanged();
}

} // namespace tarnwell::config
