// The quote detail screen's pricing with twelve underwriters: time from creating the table (wide
// windows) or the cards (narrow ones) to the first frame that shows it. Each run uses a fresh
// view that has already shown one empty frame, so window mapping and GL set-up are left out and
// the figure is the pricing's own. The first run also pays for loading the QML types; it is shown
// apart as "cold" and the median covers every run.
//
//   bench_detail_frame [runs]   (default 21)
// Prints the GL renderer, then one line per layout: medians of creation alone and of creation to
// the first frame, and the first run's creation to frame.

#include "../median.h"
#include "features/quotes/data/models/quote.h"
#include "features/quotes/presentation/quote_detail_screen_state.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutex>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using tarnwell::quotes::QuoteOption;

// Twelve underwriters as the service prices them: most with three options, some unpriced, one
// VRI, one declined with no limits at all, some with deductibles hidden.
QVariantList twelveOptions()
{
    QVariantList rows;
    for (int n = 0; n < 12; ++n) {
        QuoteOption o;
        o.underwriter = 100 + n;
        o.underwriterName = QStringLiteral("Underwriter %1 Insurance Company").arg(n + 1);
        o.status = 2 + n % 4;
        o.hideDeductible = n % 5 == 0;
        if (n != 11) {
            o.limit1 = 1000000;
            o.limit2 = 2000000;
            o.limit3 = n % 3 ? std::optional<std::int64_t>(5000000) : std::nullopt;
            o.premium1 = 2500 + 125 * n;
            o.premium2 = n % 4 ? std::optional<std::int64_t>(4100 + 150 * n) : std::nullopt;
            o.premium3 = o.limit3 ? std::optional<std::int64_t>(7900 + 200 * n) : std::nullopt;
            o.deductible1 = o.deductible2 = o.deductible3 = 10000;
        }
        rows.append(tarnwell::quotes::pricingRow(o));
    }
    return rows;
}

struct Layout {
    const char* name;
    const char* qml;
    int width;
};

struct Timing {
    double createMs;
    double frameMs;
};

QMutex rendererLock;
QString rendererName;

// One run: a fresh view shows an empty frame, then the pricing is created into it and timed to
// the next frame.
Timing runOnce(const Layout& layout, const QVariantList& options)
{
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setColor(Qt::white);
    view.resize(layout.width, 900);
    QObject::connect(
        &view, &QQuickWindow::sceneGraphInitialized, &view,
        [] {
            const QMutexLocker lock(&rendererLock);
            if (!rendererName.isEmpty()) return;
            if (auto* context = QOpenGLContext::currentContext())
                rendererName =
                    QString::fromLatin1(reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER)));
        },
        Qt::DirectConnection);

    QEventLoop loop; // the only loop running: this program has no other
    Timing timing{-1, -1};
    QElapsedTimer timer;
    bool created = false;
    std::unique_ptr<QQuickItem> pricing;

    QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
        if (!created) {
            created = true;
            // Created after the empty frame settles, so no frame already in flight is counted.
            QTimer::singleShot(0, &loop, [&] {
                timer.start();
                QQmlComponent component(view.engine(),
                                        QUrl(QStringLiteral("qrc:/qt/qml/Tarnwell/features/quotes/presentation/")
                                             + QLatin1String(layout.qml)));
                pricing.reset(qobject_cast<QQuickItem*>(
                    component.createWithInitialProperties({{QStringLiteral("options"), options}})));
                if (!pricing) {
                    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
                    loop.exit(1);
                    return;
                }
                pricing->setParentItem(view.contentItem());
                pricing->setWidth(layout.width);
                timing.createMs = timer.nsecsElapsed() / 1e6;
            });
            return;
        }
        if (pricing && timing.frameMs < 0) {
            timing.frameMs = timer.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    view.show();
    if (loop.exec() != 0) std::exit(1);
    pricing.reset();
    return timing;
}

} // namespace

int main(int argc, char** argv)
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 21);
    const QVariantList options = twelveOptions();
    const Layout layouts[] = {{"table", "PricingTable.qml", 1000}, {"cards", "PricingCards.qml", 500}};

    std::vector<std::pair<const Layout*, std::vector<Timing>>> results;
    for (const Layout& layout : layouts) {
        std::vector<Timing> timings;
        for (int i = 0; i < runs; ++i)
            timings.push_back(runOnce(layout, options));
        results.emplace_back(&layout, std::move(timings));
    }

    std::printf("renderer: %s, %d runs each, 12 underwriters\n", qPrintable(rendererName), runs);
    std::printf("%-14s %12s %16s %14s\n", "", "create ms", "to frame ms", "cold to frame");
    for (const auto& [layout, timings] : results) {
        std::vector<double> create, frame;
        for (const Timing& t : timings) {
            create.push_back(t.createMs);
            frame.push_back(t.frameMs);
        }
        char label[32];
        std::snprintf(label, sizeof label, "%s %dpx", layout->name, layout->width);
        std::printf("%-14s %12.2f %16.2f %14.2f\n", label, median(create), median(frame), timings.front().frameMs);
    }
    return 0;
}
