/*
 * Keeps a window's normal rectangle and maximised flag in a settings store and puts them back at
 * the next start. restore() reads the store, fits the rectangle to the current screens through
 * placeOnScreens() and applies it. From construction on, an event filter watches the window:
 * moves, resizes and state changes start a timer that ends in save(), while closing the window or
 * quitting the application saves at once. m_normal links the two directions, holding the last
 * known geometry outside the maximised, full-screen and minimised states.
 */
#include "window_geometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace tarnwell::host {

namespace {

// The main window passes in the same store that the preferences plugin opens, so these entries
// also show up in that plugin's list of keys.
const QString xKey = QStringLiteral("mainWindow/x");
const QString yKey = QStringLiteral("mainWindow/y");
const QString widthKey = QStringLiteral("mainWindow/width");
const QString heightKey = QStringLiteral("mainWindow/height");
const QString maximizedKey = QStringLiteral("mainWindow/maximized");

// Moves and resizes arrive in bursts while the broker drags; one write at the end is enough.
constexpr int saveDelayMs = 500;

// The stored number, or nothing when it is missing or not a number.
std::optional<int> readInt(const QSettings& store, const QString& key)
{
    bool ok = false;
    const int value = store.value(key).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The primary screen goes first because placeOnScreens() and the first-start branch of restore()
// fall back to the first entry.
QList<QRect> availableAreas()
{
    QList<QRect> areas;
    if (QScreen* primary = QGuiApplication::primaryScreen()) areas << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) areas << screen->availableGeometry();
    return areas;
}

// Shifts one axis of a window into an area. With start 1800, length 1200 and an area from 0 of
// length 1920, the highest allowed start is 720, so the result is 720. The early return also keeps
// the upper bound from falling below the lower one, which std::clamp does not allow.
int clampStart(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength) return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

} // namespace

WindowGeometry::WindowGeometry(QWindow* window, std::unique_ptr<QSettings> store)
    : QObject(window)
    , m_window(window)
    , m_store(std::move(store))
{
    // Starting a running single-shot timer restarts its countdown, so a burst of events leads to
    // one save after the last of them.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &WindowGeometry::save);
    // Quitting can come before the delay has run out; this writes the pending change.
    connect(qGuiApp, &QGuiApplication::aboutToQuit, this, &WindowGeometry::save);
    m_window->installEventFilter(this);
}

WindowGeometry::~WindowGeometry() = default;

QRect WindowGeometry::placeOnScreens(const QRect& saved, const QList<QRect>& areas, const QSize& minimum)
{
    if (areas.isEmpty()) return saved;
    const QRect* best = nullptr;
    qint64 bestOverlap = 0;
    // With areas 1920x1080 at x 0 and x 1920, a saved 1200x800 window at (1800, 100) covers
    // 120x800 of the first and 1080x800 of the second. The second wins, and the window moves to
    // (1920, 100).
    for (const QRect& area : areas) {
        const QRect overlap = area.intersected(saved);
        const qint64 size = overlap.isValid() ? qint64(overlap.width()) * overlap.height() : 0;
        // The strict comparison lets the earlier area win a tie.
        if (size > bestOverlap) {
            best = &area;
            bestOverlap = size;
        }
    }
    const QRect& area = best ? *best : areas.first();
    // The area bound is applied last, so on a screen smaller than the minimum size the screen
    // wins.
    const QSize size = saved.size().expandedTo(minimum).boundedTo(area.size());
    if (!best) {
        QRect centred(QPoint(), size);
        centred.moveCenter(area.center());
        return centred;
    }
    return QRect(clampStart(saved.x(), size.width(), area.x(), area.width()),
                 clampStart(saved.y(), size.height(), area.y(), area.height()), size.width(), size.height());
}

void WindowGeometry::restore()
{
    const auto x = readInt(*m_store, xKey);
    const auto y = readInt(*m_store, yKey);
    const auto width = readInt(*m_store, widthKey);
    const auto height = readInt(*m_store, heightKey);
    const QList<QRect> areas = availableAreas();
    // Negative x and y are accepted, since a screen may lie left of or above the primary one;
    // sizes must be positive.
    if (x && y && width && height && *width > 0 && *height > 0) {
        m_normal = placeOnScreens(QRect(*x, *y, *width, *height), areas, m_window->minimumSize());
        // The normal geometry is applied before maximising, and m_normal keeps it for any save()
        // made while the window is still maximised.
        m_window->setGeometry(m_normal);
        if (m_store->value(maximizedKey).toBool()) m_window->setWindowStates(Qt::WindowMaximized);
    } else if (!areas.isEmpty()) {
        // First start: the window manager places it; it only has to fit the primary screen.
        m_window->resize(m_window->size().expandedTo(m_window->minimumSize()).boundedTo(areas.first().size()));
    }
}

void WindowGeometry::save()
{
    m_saveTimer.stop();
    const Qt::WindowStates states = m_window->windowStates();
    // A maximised or full-screen window keeps the geometry it will return to.
    if (!(states & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) && m_window->isVisible())
        m_normal = m_window->geometry();
    // A default QRect is invalid, so nothing is written until a normal geometry is known.
    if (!m_normal.isValid()) return;
    m_store->setValue(xKey, m_normal.x());
    m_store->setValue(yKey, m_normal.y());
    m_store->setValue(widthKey, m_normal.width());
    m_store->setValue(heightKey, m_normal.height());
    m_store->setValue(maximizedKey, bool(states & Qt::WindowMaximized));
    m_store->sync();
}

bool WindowGeometry::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            m_saveTimer.start();
            break;
        case QEvent::Close:
            // The filter sees the event before the window does, so the window still counts as
            // visible in save().
            save();
            break;
        default:
            break;
        }
    }
    // The base version returns false, which lets the event travel on to the window.
    return QObject::eventFilter(watched, event);
}

} // namespace tarnwell::host
