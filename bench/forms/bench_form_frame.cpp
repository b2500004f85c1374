// The quote form screen with a generated 200-question questionnaire: time from creating the screen
// for "/quotes/new?product=bulk" to the first frame that shows the questionnaire's rows. The form
// is served by a real sandbox from a copy of its data folder with the generated product added, so
// the figure holds what a broker waits for: the definition, currencies and countries over HTTPS,
// the display model, and the rows' controls.
//
// Each run uses a fresh view that has already shown one empty frame, so window mapping and GL
// set-up are left out. "cold" runs use a fresh container (nothing cached: the definition and the
// reference lists are fetched); "warm" runs reopen the screen in one container, as a broker's
// second new quote of a run does. The very first run also pays for loading the QML types and is
// shown apart; the medians cover every run.
//
//   bench_form_frame [runs]   (default 11); run inside scripts/session.sh (keyring, display)

#include "../median.h"
#include "app_container.h"
#include "core/auth/auth_service.h"
#include "core/di/container.h"
#include "test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

using namespace tarnwell;
using namespace tarnwell::testing;

namespace {

constexpr int kQuestions = 200;
const QString kProduct = QStringLiteral("bulk");

QJsonArray options(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(
            QJsonObject{{"key", QStringLiteral("o%1").arg(i)}, {"title", QStringLiteral("Choice %1").arg(i + 1)}});
    return list;
}

// One question of a type taken in turn from every type the renderer knows; every tenth yes/no
// question has a child shown only on "yes", so the form holds 200 questions and shows fewer.
QJsonObject question(int n, int& made)
{
    static const char* const types[] = {"text",          "number",  "money",   "yesno",    "options",
                                        "options6",      "date",    "slider",  "textarea", "multi",
                                        "yesnonotknown", "yesnona", "confirm", "country",  "currency",
                                        "risk",          "email",   "address", "industry", "company"};
    const QString type = QString::fromLatin1(types[n % std::size(types)]);
    const QString id = QStringLiteral("q%1").arg(n, 3, 10, QLatin1Char('0'));
    QJsonObject def{{"title", QStringLiteral("Question %1 of the generated form, a %2 field").arg(n + 1).arg(type)}};
    if (type == QLatin1String("options6")) {
        def["type"] = "options";
        def["options"] = options(6);
    } else if (type == QLatin1String("multi")) {
        def["type"] = "options";
        def["multi"] = true;
        def["options"] = options(5);
    } else if (type == QLatin1String("options") || type == QLatin1String("risk")) {
        def["type"] = type;
        def["options"] = options(3);
    } else if (type == QLatin1String("slider")) {
        def["type"] = type;
        def["min"] = 0;
        def["max"] = 1000000;
        def["increment"] = 50000;
        def["currency"] = true;
    } else {
        def["type"] = type;
    }
    if (n % 5 == 0) def["tooltip"] = QStringLiteral("Help for question %1").arg(n + 1);
    QJsonObject q{{"id", id}, {"def", def}};
    ++made;
    if (type == QLatin1String("yesno") && n % 2 == 1 && made < kQuestions) {
        ++made;
        q["children"] = QJsonArray{QJsonObject{
            {"id", id + QStringLiteral("_detail")},
            {"def", QJsonObject{{"type", "textarea"}, {"title", QStringLiteral("Details for question %1").arg(n + 1)}}},
            {"visible",
             QJsonObject{{"if", QJsonArray{QJsonObject{{"question", id}, {"values", QJsonArray{"yes"}}}}}}}}};
    }
    return q;
}

// 200 questions: most in the required section, the rest in two underwriters' forms.
QJsonObject generatedForm()
{
    int made = 0;
    int n = 0;
    QJsonArray required;
    while (made < kQuestions - 40)
        required.append(question(n++, made));
    QJsonArray underwriterForms;
    for (int u = 0; u < 2; ++u) {
        QJsonArray questions;
        while (made < kQuestions - 20 * (1 - u))
            questions.append(question(n++, made));
        underwriterForms.append(QJsonObject{
            {"underwriter_id", 201 + u},
            {"underwriter_name", QStringLiteral("Underwriter %1").arg(u + 1)},
            {"sections", QJsonArray{QJsonObject{{"title", QStringLiteral("Underwriter %1 questions").arg(u + 1)},
                                                {"questions", questions}}}}});
    }
    return QJsonObject{{"product", QJsonObject{{"code", kProduct}, {"title", "Generated questionnaire"}}},
                       {"required", QJsonObject{{"section", QJsonObject{{"title", "Generated questions"},
                                                                        {"subtitle", "Every field type in turn"},
                                                                        {"questions", required}}}}},
                       {"underwriter_forms", underwriterForms},
                       {"limits", QJsonArray{1000000, 2000000, 5000000, 10000000}},
                       {"underwriterIDs", QJsonArray{201, 202}}};
}

bool writeJson(const QString& path, const QJsonDocument& doc)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(doc.toJson()) > 0;
}

// A copy of the sandbox's data folder with the generated product added.
bool prepareData(const QString& target)
{
    const QDir source(QStringLiteral(TARNWELL_SANDBOX_DATA_DIR));
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = target + QLatin1Char('/') + source.relativeFilePath(from);
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(from, to)) return false;
    }
    QFile products(target + QStringLiteral("/products.json"));
    if (!products.open(QIODevice::ReadOnly)) return false;
    QJsonArray list = QJsonDocument::fromJson(products.readAll()).array();
    products.close();
    list.append(QJsonObject{{"code", kProduct}, {"title", "Generated questionnaire"}, {"icon", "shield"}});
    const QJsonArray demo{QJsonObject{{"q000", "Generated Holdings Ltd"}}, QJsonObject{{"q001", "42"}}};
    return writeJson(products.fileName(), QJsonDocument(list))
           && writeJson(target + QStringLiteral("/forms/bulk.json"), QJsonDocument(generatedForm()))
           && writeJson(target + QStringLiteral("/demo/bulk.json"), QJsonDocument(demo));
}

struct Timing {
    double createMs = -1;
    double frameMs = -1;
    int rows = 0;
};

// One run: a fresh view shows an empty frame, then the screen is created into it and timed to the
// first frame in which its questionnaire has rows.
Timing runOnce(platform::ChannelRegistry& registry, di::Container*& shared, bool fresh)
{
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setColor(Qt::white);
    view.resize(1000, 900);
    di::Container* container = shared;
    if (fresh || !container) {
        container = app::makeContainer(&registry, false, view.engine());
        if (!await(container->authServiceProvider()->login(SandboxProcess::demoEmail, SandboxProcess::demoPassword))) {
            std::fprintf(stderr, "sign-in failed\n");
            std::exit(1);
        }
        if (!fresh) {
            container->setParent(nullptr);
            shared = container;
        }
    }
    di::Container::attach(view.engine(), container);

    QEventLoop loop; // the only loop running besides the sign-in's: this program has no other
    Timing timing;
    QElapsedTimer timer;
    bool started = false;
    std::unique_ptr<QQuickItem> screen;
    QObject* formView = nullptr;

    QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
        if (!started) {
            started = true;
            QTimer::singleShot(0, &loop, [&] {
                timer.start();
                QQmlComponent component(view.engine(),
                                        QUrl(QStringLiteral("qrc:/qt/qml/Tarnwell/features/quotes/presentation/"
                                                            "QuoteFormScreen.qml")));
                screen.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
                    {{QStringLiteral("params"), QVariantMap{{QStringLiteral("product"), kProduct}}}})));
                if (!screen) {
                    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
                    loop.exit(1);
                    return;
                }
                screen->setParentItem(view.contentItem());
                screen->setSize(view.size());
                formView = screen->findChild<QObject*>(QStringLiteral("formView"));
                timing.createMs = timer.nsecsElapsed() / 1e6;
            });
            return;
        }
        if (!screen || timing.frameMs >= 0) return;
        if (!formView) formView = screen->findChild<QObject*>(QStringLiteral("formView"));
        const auto* list = qobject_cast<QQuickItem*>(formView);
        if (list && list->isVisible() && formView->property("count").toInt() > 0) {
            timing.frameMs = timer.nsecsElapsed() / 1e6;
            timing.rows = formView->property("count").toInt();
            loop.quit();
        }
    });
    QTimer::singleShot(30000, &loop, [&] {
        std::fprintf(stderr, "the questionnaire did not show within 30 s\n");
        loop.exit(1);
    });
    view.show();
    if (loop.exec() != 0) std::exit(1);
    screen.reset();
    return timing;
}

} // namespace

int main(int argc, char** argv)
{
    // Frames are swapped on this thread, so "the frame shows the rows" is read exactly.
    qputenv("QSG_RENDER_LOOP", "basic");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication app(argc, argv);
    const int runs = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 11);

    QTemporaryDir data;
    if (!data.isValid() || !prepareData(data.path())) {
        std::fprintf(stderr, "could not prepare the sandbox data folder\n");
        return 1;
    }
    SandboxProcess sandbox({QStringLiteral("--data"), data.path()});
    if (!sandbox.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(sandbox.error()));
        return 1;
    }
    useSandbox(sandbox);
    platform::ChannelRegistry registry;
    registerRealSecureStore(registry);
    wipeSecureStore(registry);

    di::Container* shared = nullptr;
    std::vector<Timing> cold, warm;
    for (int i = 0; i < runs; ++i) {
        cold.push_back(runOnce(registry, shared, true));
        std::fprintf(stderr, "cold run %d: %.2f ms\n", i + 1, cold.back().frameMs);
    }
    for (int i = 0; i < runs; ++i) {
        warm.push_back(runOnce(registry, shared, false));
        std::fprintf(stderr, "warm run %d: %.2f ms\n", i + 1, warm.back().frameMs);
    }

    std::printf("quote form, %d questions, %d runs each (first frame with %d display rows)\n", kQuestions, runs,
                cold.front().rows);
    std::printf("%-6s %12s %16s\n", "", "create ms", "to frame ms");
    for (const auto& [name, timings] : {std::pair{"cold", &cold}, std::pair{"warm", &warm}}) {
        std::vector<double> create, frame;
        for (const Timing& t : *timings) {
            create.push_back(t.createMs);
            frame.push_back(t.frameMs);
        }
        std::printf("%-6s %12.2f %16.2f\n", name, median(create), median(frame));
    }
    std::printf("very first run to frame: %.2f ms\n", cold.front().frameMs);
    std::fflush(stdout);
    // The shared container and its services live to the end of the run, as in the program.
    return 0;
}
