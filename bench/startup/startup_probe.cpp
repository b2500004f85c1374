// One cold start, measured from the kernel's record of the process start to the first frame
// that shows the login screen, with the resident memory at that frame. With --bare it starts a
// plain Qt Quick Material window instead: the floor any Qt Quick app pays (--bare FILE: that QML file).
//
// Prints one line: "<mode> <milliseconds> <resident KiB>".

#include "../common/resident.h"
#include "app_delegate.h"
#include "core/platform/channels.h"
#include "main_window.h"
#include "web_view_plugin.h"

#include <QFile>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Milliseconds since this process started, from /proc (start time in clock ticks since boot).
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    const auto fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 overall
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double nowMs = boot.tv_sec * 1000.0 + boot.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / sysconf(_SC_CLK_TCK);
}

QQuickItem* findByName(QQuickItem* item, const char* name)
{
    if (!item) return nullptr;
    if (item->objectName() == QLatin1String(name) && item->isVisible()) return item;
    for (QQuickItem* child : item->childItems())
        if (auto* found = findByName(child, name)) return found;
    return nullptr;
}

void reportOnFrame(QQuickWindow* window, const char* mode, const char* marker)
{
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [=] {
        if (!findByName(window->contentItem(), marker)) return;
        std::printf("%s %.1f %ld\n", mode, msSinceProcessStart(), tarnwell::bench::residentKiB());
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
}

} // namespace

int main(int argc, char** argv)
{
    const bool bare = argc > 1 && qstrcmp(argv[1], "--bare") == 0;
    QQuickStyle::setStyle(QStringLiteral("Material"));
    if (bare) {
        QGuiApplication app(argc, argv);
        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(view.engine());
        // A file instead of the plain window weighs one page's parts (its root is named "bare").
        if (argc > 2)
            component.loadUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])));
        else
            component.setData("import QtQuick\nimport QtQuick.Controls\nPane { objectName: \"bare\"; "
                              "Label { anchors.centerIn: parent; text: \"Tarnwell\" } }",
                              QUrl());
        auto* root = qobject_cast<QQuickItem*>(component.create());
        root->setParentItem(view.contentItem());
        root->setSize(QSizeF(1200, 800));
        view.resize(1200, 800);
        reportOnFrame(&view, "bare", "bare");
        view.show();
        return app.exec();
    }
    tarnwell::plugins::prepareWebEngine();
    tarnwell::host::AppDelegate app(argc, argv);
    tarnwell::platform::ChannelRegistry channels;
    tarnwell::host::MainWindow window(&channels);
    reportOnFrame(&window, "tarnwell", "loginScreen");
    window.show();
    return app.exec();
}
