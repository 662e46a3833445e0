// The real app's start-up on an X display: the time from launching quillet-inspectable to its first
// window shown, and its resident memory then and once it has settled.
//   signed out: until the welcome window "quillet-welcome" is shown;
//   signed in (a sign-in through the browser stand-in first, then relaunches in the same private
//   environment): until the overlay "quillet-main" is shown.
// "Shown" is read through the test build's inspection socket, polled every 2 ms: visible (show() done)
// and exposed (the display server has mapped it). The last signed-in launch of each series then starts
// listening (the session's PulseAudio, nothing playing) and reads the memory once more.
// Usage: bench_startup [launches]   (default 5)
// Prints its details and "@row" lines for bench/run.sh's table.

#include "AppProcess.h"
#include "BenchSupport.h"
#include "TestEnvironment.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/StandardRoutes.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QThread>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

struct Launch {
    QString window;   // the first of the watched windows that was shown
    QString graphics; // what draws its scene, from the libraries it has loaded
    double visibleMs = -1;
    double exposedMs = -1;
    double cpuMs = 0; // the app's CPU time until then, its live threads summed
    qint64 shownKiB = -1;
    qint64 settledKiB = -1;
    qint64 listeningKiB = -1; // after listening for `settleMs`, when asked to listen
};

QJsonObject windowOf(const QJsonObject &state, const QString &name)
{
    for (const QJsonValue &window : state.value("windows").toArray())
        if (window.toObject().value("objectName").toString() == name) return window.toObject();
    return {};
}

QString graphicsOf(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
    const QByteArray loaded = maps.readAll();
    if (loaded.contains("swrast_dri") || loaded.contains("libgallium") || loaded.contains("libLLVM"))
        return QStringLiteral("OpenGL through Mesa's software rasteriser");
    if (loaded.contains("_dri.so")) return QStringLiteral("OpenGL (a hardware driver)");
    return QStringLiteral("the software scene graph, no OpenGL");
}

QString sceneGraph;
std::function<qsizetype()> refreshesAnswered; // token refreshes the stand-in has answered so far

void prepare(AppProcess &app)
{
    app.useDisplayAndTestBrowser();
    app.setEnvironment("QT_QUICK_BACKEND", sceneGraph);
}

bool listening(const AppProcess &app)
{
    const QJsonObject state = app.state().value("appState").toObject();
    return state.value("meetingListening").toBool() && state.value("systemAudioActive").toBool();
}

// Launches the app and waits until one of `windows` is exposed; `settleMs` later reads its memory again,
// and with `listen` starts listening and reads it after another `settleMs`.
std::optional<Launch> launch(AppProcess &app, const QString &cloudUrl, const QStringList &windows, int settleMs,
                             bool listen)
{
    prepare(app);
    QElapsedTimer clock;
    clock.start();
    const qsizetype refreshesBefore = refreshesAnswered();
    if (!app.start({QStringLiteral("--cloud-url"), cloudUrl})) return std::nullopt;
    Launch result;
    while (clock.elapsed() < 20000) {
        const QJsonObject state = app.state();
        for (const QString &name : windows) {
            const QJsonObject window = windowOf(state, name);
            if (!window.value("visible").toBool()) continue;
            result.window = name;
            if (result.visibleMs < 0) result.visibleMs = double(clock.nsecsElapsed()) / 1e6;
            if (window.value("exposed").toBool()) {
                result.exposedMs = double(clock.nsecsElapsed()) / 1e6;
                result.shownKiB = bench::residentKiB(app.process().processId());
                result.graphics = graphicsOf(app.process().processId());
                for (const bench::ThreadTime &thread : bench::threadTimes(app.process().processId()))
                    result.cpuMs += double(thread.ns) / 1e6;
                QThread::msleep(settleMs);
                result.settledKiB = bench::residentKiB(app.process().processId());
                if (listen && app.invoke("acknowledgeRecordingConsentAndStart")) {
                    QElapsedTimer waited;
                    waited.start();
                    while (waited.elapsed() < 10000 && !listening(app))
                        QThread::msleep(50);
                    if (listening(app)) {
                        QThread::msleep(settleMs);
                        result.listeningKiB = bench::residentKiB(app.process().processId());
                    }
                }
                // Quit only once the launch's token refresh has been answered and stored: a quit while it
                // is under way loses the new tokens, and the next launch comes up signed out.
                if (result.window == u"quillet-main") {
                    QElapsedTimer waited;
                    waited.start();
                    while (waited.elapsed() < 5000 && refreshesAnswered() == refreshesBefore)
                        QThread::msleep(20);
                    QThread::msleep(1000);
                }
                return result;
            }
        }
        QThread::msleep(2);
    }
    return std::nullopt;
}

bool signIn(const QString &cloudUrl, const TestEnvironment &environment)
{
    AppProcess app(environment);
    prepare(app);
    if (!app.start({QStringLiteral("--cloud-url"), cloudUrl})) return false;
    QElapsedTimer waited;
    waited.start();
    const auto until = [&](const std::function<bool()> &condition) {
        while (waited.elapsed() < 30000) {
            if (condition()) return true;
            QThread::msleep(50);
        }
        return false;
    };
    return until([&] { return windowOf(app.state(), "quillet-welcome").value("visible").toBool(); }) &&
           app.click("signInButton") && until([&] { return app.status().startsWith("Ready — Quillet Cloud"); });
}

struct Series {
    QList<double> visible, exposed, cpuMs;
    QList<double> shownMB, settledMB, listeningMB;
    QStringList windows;
    QString graphics;
};

// Launches the app `launches` times after one launch that warms the disk cache.
Series launchSeries(const TestEnvironment &environment, const QString &url, const QStringList &windows, int launches,
                    int settleMs, bool listen)
{
    Series series;
    for (int n = 0; n <= launches; ++n) {
        AppProcess process(environment);
        const bool last = n == launches;
        const auto shown = launch(process, url, windows, last ? settleMs : 0, last && listen);
        if (!shown) qFatal("no window was shown within 20 s");
        if (n == 0) continue;
        series.visible << shown->visibleMs;
        series.exposed << shown->exposedMs;
        series.cpuMs << shown->cpuMs;
        series.shownMB << double(shown->shownKiB) / 1024.0;
        if (settleMs > 0 && last) series.settledMB << double(shown->settledKiB) / 1024.0;
        if (shown->listeningKiB > 0) series.listeningMB << double(shown->listeningKiB) / 1024.0;
        series.windows << shown->window;
        series.graphics = shown->graphics;
    }
    return series;
}

QString label()
{
    return sceneGraph.isEmpty() ? QStringLiteral("default scene graph")
                                : QStringLiteral("QT_QUICK_BACKEND=") + sceneGraph;
}

void report(const char *what, const QString &expected, const Series &series, int settleMs)
{
    const bench::Spread visible = bench::spreadOf(series.visible);
    const bench::Spread exposed = bench::spreadOf(series.exposed);
    std::printf("%-22s %-10s %lld launches: visible %.0f ms (max %.0f), exposed %.0f ms (max %.0f); resident "
                "%.1f MB",
                qPrintable(label()), what, qlonglong(exposed.count), visible.median, visible.max, exposed.median,
                exposed.max, bench::spreadOf(series.shownMB).median);
    if (!series.settledMB.isEmpty())
        std::printf(", %.1f MB after %d ms", bench::spreadOf(series.settledMB).median, settleMs);
    std::printf("; CPU until shown %.0f ms; shown: %s; drawn with %s\n", bench::spreadOf(series.cpuMs).median,
                qPrintable(series.windows.join(',')), qPrintable(series.graphics));
    const bool asExpected = series.windows.count(expected) == series.windows.size();
    bench::tableRow(
        QStringLiteral("(d) start-up to %1 shown, %2 (%3)").arg(expected, QLatin1String(what), label()),
        QStringLiteral("%1 ms (max %2)").arg(exposed.median, 0, 'f', 0).arg(exposed.max, 0, 'f', 0), "< 500 ms",
        (asExpected ? QString() : QStringLiteral("NOT the expected window: %1; ").arg(series.windows.join(','))) +
            QStringLiteral("launch -> window exposed on X (visible after %1 ms; the app's CPU time until then %2 "
                           "ms); median of %3; drawn with %4")
                .arg(visible.median, 0, 'f', 0)
                .arg(bench::spreadOf(series.cpuMs).median, 0, 'f', 0)
                .arg(exposed.count)
                .arg(series.graphics));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int launches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int settleMs = 3000;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        bench::tableRow("(d) start-up to the window shown", "skipped", "< 500 ms",
                        "no X display: run under scripts/lib/test-session.sh (bench/run.sh does)");
        bench::tableRow("(c) resident memory of the real app after start", "skipped", "< 100 MB", "no X display");
        return 0;
    }
    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    if (!cloud.listen()) qFatal("the stand-in did not listen");
    const QString url = cloud.baseUrl();
    bench::OwnThread standIn(cloud); // answers the app while this thread polls
    refreshesAnswered = [&] {
        qsizetype count = 0;
        standIn.run([&] { count = cloud.requests("POST", QStringLiteral("/v1/auth/refresh")).size(); });
        return count;
    };

    // As the app runs by default, then with the software scene graph for comparison. Signed out first:
    // the session's keyring keeps the sign-in for every later launch.
    const QList<QString> graphs = {QString(), QStringLiteral("software")};
    TestEnvironment home;
    for (const QString &graph : graphs) {
        sceneGraph = graph;
        report("signed out", "quillet-welcome",
               launchSeries(home, url, {"quillet-welcome", "quillet-main"}, launches, 0, false), 0);
    }
    sceneGraph.clear();
    if (!signIn(url, home)) {
        bench::tableRow("(d) start-up to quillet-main shown, signed in", "skipped", "< 500 ms",
                        "the sign-in through the browser stand-in did not finish");
        return 0;
    }
    for (const QString &graph : graphs) {
        sceneGraph = graph;
        const Series series = launchSeries(home, url, {"quillet-main", "quillet-welcome"}, launches, settleMs, true);
        report("signed in", "quillet-main", series, settleMs);
        bench::tableRow(QStringLiteral("(c) resident memory of the real app after start (%1)").arg(label()),
                        QStringLiteral("%1 MB (%2 MB after %3 s)")
                            .arg(bench::spreadOf(series.shownMB).median, 0, 'f', 1)
                            .arg(bench::spreadOf(series.settledMB).median, 0, 'f', 1)
                            .arg(settleMs / 1000),
                        "< 100 MB",
                        QStringLiteral("quillet-inspectable signed in, %1 shown, not listening; VmRSS of the "
                                       "child; drawn with %2")
                            .arg(series.windows.value(0), series.graphics));
        bench::tableRow(
            QStringLiteral("(c) resident memory of the real app while listening (%1)").arg(label()),
            series.listeningMB.isEmpty()
                ? QStringLiteral("skipped")
                : QStringLiteral("%1 MB").arg(bench::spreadOf(series.listeningMB).median, 0, 'f', 1),
            "< 100 MB",
            series.listeningMB.isEmpty()
                ? QStringLiteral("listening did not start (no PulseAudio in this session?)")
                : QStringLiteral("%1 s after listening started on the session's PulseAudio (nothing playing), voice "
                                 "model loaded; VmRSS of the child; drawn with %2")
                      .arg(settleMs / 1000)
                      .arg(series.graphics));
    }
    return 0;
}
