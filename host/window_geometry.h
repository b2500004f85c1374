#pragma once
// The main window opens with the size, position and maximised state it had when it last closed,
// moved onto the screens that exist now.

#include <QObject>
#include <QRect>
#include <QTimer>

#include <memory>

class QSettings;
class QWindow;

namespace tarnwell::host {

class WindowGeometry : public QObject {
    Q_OBJECT
public:
    // Follows the window from now on and saves to the store; the keeper is a child of the window.
    WindowGeometry(QWindow* window, std::unique_ptr<QSettings> store);
    ~WindowGeometry() override;

    // Applies the saved geometry; call before the window is shown.
    void restore();
    void save();

    // Where a saved normal geometry goes on screens with these available areas (the primary
    // first): kept where it is when it still shows, pulled fully onto the screen it overlaps most,
    // centred on the primary when it overlaps none, and never larger than that screen.
    static QRect placeOnScreens(const QRect& saved, const QList<QRect>& areas, const QSize& minimum);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWindow* m_window;
    std::unique_ptr<QSettings> m_store;
    QTimer m_saveTimer;
    QRect m_normal;
};

} // namespace tarnwell::host
