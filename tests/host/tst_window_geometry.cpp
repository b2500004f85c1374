// The main window's size, position and maximised state survive a restart and stay on screen.

#include "window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using tarnwell::host::WindowGeometry;

using Areas = QList<QRect>;

// Tests WindowGeometry at three levels: the placement rule alone on made-up screens, a restore
// from prepared settings, and saving and restoring through real windows. Tests and keepers meet in
// a settings file: each opens its own QSettings on storePath, and init() picks a new path for each
// test and data row. A keeper lives as long as its window, so the raw pointer a test holds is good
// only until that window is destroyed.
class WindowGeometryTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Counts up before each test and data row, giving prefs-1.conf, prefs-2.conf and so on, so no
    // row sees values stored by an earlier one.
    int files = 0;
    QString storePath;

    // QSettings objects on the same path within one process see each other's changes, so a fresh
    // one shows what a keeper has stored while that keeper is still alive.
    std::unique_ptr<QSettings> store() const { return std::make_unique<QSettings>(storePath, QSettings::IniFormat); }

    // A window as the host makes it, with its keeper; the window owns the keeper.
    static std::unique_ptr<QWindow> makeWindow(std::unique_ptr<QSettings> settings, WindowGeometry** keeper)
    {
        auto window = std::make_unique<QWindow>();
        // The same minimum that placement() passes by hand; restore() below checks against it as
        // well.
        window->setMinimumSize(QSize(360, 560));
        // The size a window has when nothing usable is stored.
        window->resize(1200, 800);
        *keeper = new WindowGeometry(window.get(), std::move(settings));
        return window;
    }

    QRect screenArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

private Q_SLOTS:
    void init() { storePath = dir.filePath(QStringLiteral("prefs-%1.conf").arg(++files)); }

    void placement_data()
    {
        // The second screen starts where the first ends, at x = 1920, and is a little lower.
        const QRect primary(0, 0, 1920, 1040);
        const QRect right(1920, 0, 1280, 1024);
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<Areas>("areas");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("still on the primary screen stays put")
            << QRect(100, 100, 1200, 800) << Areas{primary, right} << QRect(100, 100, 1200, 800);
        QTest::newRow("on the second screen stays there")
            << QRect(2000, 50, 1000, 700) << Areas{primary, right} << QRect(2000, 50, 1000, 700);
        // Centring gives x = (1920 - 1000) / 2 = 460 and y = (1040 - 700) / 2 = 170; the size is
        // kept.
        QTest::newRow("on a screen that is gone is centred on the primary")
            << QRect(2500, 200, 1000, 700) << Areas{primary} << QRect(460, 170, 1000, 700);
        // The right edge would be at 1500 + 800 = 2300, so x becomes 1920 - 800 = 1120 while y
        // stays.
        QTest::newRow("hanging off the right edge is pulled in")
            << QRect(1500, 100, 800, 600) << Areas{primary} << QRect(1120, 100, 800, 600);
        QTest::newRow("title bar above the screen is pulled down")
            << QRect(100, -300, 800, 600) << Areas{primary} << QRect(100, 0, 800, 600);
        // Width and height are cut to 1920 and 1040 separately, which leaves 0, 0 as the only
        // position that fits.
        QTest::newRow("larger than the screen shrinks to it")
            << QRect(-50, 0, 2500, 1400) << Areas{primary} << QRect(0, 0, 1920, 1040);
        QTest::newRow("smaller than the window allows grows to the minimum")
            << QRect(100, 100, 200, 300) << Areas{primary} << QRect(100, 100, 360, 560);
        // 220 of its 800 pixels lie on the primary screen and 580 on the second, so it moves right
        // to x = 1920 and no longer straddles the two.
        QTest::newRow("across two screens goes to the one it covers most")
            << QRect(1700, 100, 800, 600) << Areas{primary, right} << QRect(1920, 100, 800, 600);
        QTest::newRow("no screens at all leaves it alone")
            << QRect(100, 100, 800, 600) << Areas{} << QRect(100, 100, 800, 600);
    }
    void placement()
    {
        QFETCH(QRect, saved);
        QFETCH(Areas, areas);
        QFETCH(QRect, expected);
        QCOMPARE(WindowGeometry::placeOnScreens(saved, areas, QSize(360, 560)), expected);
    }

    void restore_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QRect>("expected"); // null: the default frame's size, placed by the window manager
        QTest::addColumn<bool>("maximized");
        // The numbers are taken as QVariant so that a row can store text in their place.
        const auto saved = [](QVariant x, QVariant y, QVariant w, QVariant h, bool max) {
            return QVariantMap{{QStringLiteral("mainWindow/x"), x},
                               {QStringLiteral("mainWindow/y"), y},
                               {QStringLiteral("mainWindow/width"), w},
                               {QStringLiteral("mainWindow/height"), h},
                               {QStringLiteral("mainWindow/maximized"), max}};
        };
        QTest::newRow("first start") << QVariantMap() << QRect() << false;
        // The exact frame comes back only where the screen has room for it, up to x = 540 and y =
        // 590.
        QTest::newRow("normal window") << saved(40, 30, 500, 560, false) << QRect(40, 30, 500, 560) << false;
        QTest::newRow("maximised window keeps the frame it returns to")
            << saved(40, 30, 500, 560, true) << QRect(40, 30, 500, 560) << true;
        // One unreadable value discards the whole stored frame, not just that coordinate.
        QTest::newRow("text where numbers belong")
            << saved(QStringLiteral("left"), 30, 500, 560, false) << QRect() << false;
        QTest::newRow("zero size") << saved(40, 30, 0, 580, false) << QRect() << false;
        QTest::newRow("off every screen") << saved(5000, 30, 500, 560, false) << QRect() << false;
    }
    void restore()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QRect, expected);
        QFETCH(bool, maximized);
        {
            // The scope ends this QSettings, which writes its values out, before the keeper opens
            // the same file. For the first start the map is empty and nothing is stored.
            auto settings = store();
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                settings->setValue(it.key(), it.value());
        }
        WindowGeometry* keeper = nullptr;
        auto window = makeWindow(store(), &keeper);
        keeper->restore();
        QCOMPARE(bool(window->windowStates() & Qt::WindowMaximized), maximized);
        const QRect area = screenArea();
        // A default QRect is not valid, which is how the rows mark that no stored frame is
        // expected back.
        if (expected.isValid()) {
            QCOMPARE(window->geometry(), expected);
        } else {
            // Only the size is judged here: laid at the area's corner it must fit. On a screen
            // smaller than 1200 by 800 the default size has to shrink for this to hold.
            QVERIFY(area.contains(QRect(area.topLeft(), window->size())));
            QVERIFY(window->width() >= 360 && window->height() >= 560);
        }
        // Picks out the off-screen row; a missing x or the text "left" converts to 0.
        if (stored.value(QStringLiteral("mainWindow/x")).toInt() == 5000)
            QVERIFY2(area.contains(window->geometry()), "a window left off screen comes back onto it");
    }

    void survivesRestart()
    {
        // Each makeWindow() call below sets this anew, since the keeper before it has gone with
        // its window.
        WindowGeometry* keeper = nullptr;
        {
            auto window = makeWindow(store(), &keeper);
            keeper->restore();
            window->show();
            // This is the normal frame that the rest of the test expects to find again, through
            // two maximised sessions.
            window->setGeometry(QRect(40, 30, 500, 560));
            // Dragging is saved once it stops, without waiting for the window to close.
            QTRY_COMPARE(store()->value(QStringLiteral("mainWindow/width")).toInt(), 500);
            // Maximising comes after the normal frame has been stored, so the checks below would
            // show a maximised frame written over it.
            window->showMaximized();
            QTRY_VERIFY(window->windowStates() & Qt::WindowMaximized);
            window->close();
        }
        // Read after the scope has destroyed the window, so whatever the keeper writes on closing
        // is included.
        const auto saved = store();
        QCOMPARE(saved->value(QStringLiteral("mainWindow/maximized")).toBool(), true);
        // The maximised frame is not what the window returns to.
        QCOMPARE(saved->value(QStringLiteral("mainWindow/x")).toInt(), 40);
        QCOMPARE(saved->value(QStringLiteral("mainWindow/y")).toInt(), 30);
        QCOMPARE(saved->value(QStringLiteral("mainWindow/height")).toInt(), 560);

        // Opened maximised and closed again, it still knows the frame it returns to.
        {
            auto window = makeWindow(store(), &keeper);
            keeper->restore();
            // As the host shows it: show() itself would make it a normal window.
            window->setVisible(true);
            QVERIFY(window->windowStates() & Qt::WindowMaximized);
            window->close();
        }
        auto again = makeWindow(store(), &keeper);
        keeper->restore();
        // The window is not shown here: its geometry is already the normal frame while its state
        // is maximised.
        QCOMPARE(again->geometry(), QRect(40, 30, 500, 560));
        QVERIFY(again->windowStates() & Qt::WindowMaximized);
    }
};

QTEST_MAIN(WindowGeometryTest)
#include "tst_window_geometry.moc"
