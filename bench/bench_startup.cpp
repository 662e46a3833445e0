// The real app's start-up on an X display: the time from launching quillet-inspectable to its first
// window shown, and its resident memory then and once it has settled.
//   signed out: until the welcome window "quillet-welcome" is shown;
//   signed in (a sign-in through the browser stand-in first, then relaunches in the same private
//   environment): until the overlay "quillet-main" is shown.
// "Shown" is read through the test build's inspection socket, polled every 2 ms: visible (show() done)
// and exposed (the display server has mapped it). The last signed-in launch of each series then starts
// listening (the session's PulseAudio, read speech playing into it) and reads the memory once more, with
// where it goes by mapping (/proc/<pid>/smaps).
// Usage: bench_startup [launches] [--app <another build's quillet-inspectable>]   (default 5 launches)
// Prints its details and "@row" lines for bench/run.sh's table.

#include "AppProcess.h"
#include "BenchSupport.h"
#include "TestEnvironment.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/StandardRoutes.h"

#include "SpeechRecordings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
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
    qint64 listeningKiB = -1;                                // after listening for `listenMs`, when asked to listen
    qint64 settledPrivateKiB = -1, listeningPrivateKiB = -1; // the private share of the same readings
    qint64 listeningWrittenKiB = -1;                         // of it the pages written (Private_Dirty)
    QString settledBreakdown, listeningBreakdown;
};

// Resident memory by what is mapped, in KiB, from /proc/<pid>/smaps.
QString breakdownOf(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) return QStringLiteral("unreadable");
    const auto kind = [](const QByteArray &path) -> QString {
        const QByteArray file = path.mid(path.lastIndexOf('/') + 1);
        if (path.isEmpty() || path == "[heap]") return QStringLiteral("heap and anonymous");
        if (path.startsWith('[')) return QStringLiteral("stacks and kernel");
        if (file.startsWith("libQt6Qml") || file.startsWith("libQt6Quick")) return QStringLiteral("Qt Quick and QML");
        if (file.startsWith("libQt6")) return QStringLiteral("other Qt libraries");
        if (file.startsWith("libLLVM") || file.startsWith("libgallium") || file.contains("_dri.so") ||
            file.startsWith("libGL") || file.startsWith("libEGL") || file.startsWith("libglapi") ||
            file.startsWith("libgbm") || file.startsWith("libdrm") || file.startsWith("libvulkan"))
            return QStringLiteral("Mesa and LLVM");
        if (file.startsWith("libonnxruntime")) return QStringLiteral("onnxruntime");
        if (file.startsWith("silero_vad")) return QStringLiteral("the voice model's file");
        if (file.startsWith("libicu")) return QStringLiteral("ICU");
        if (file.startsWith("quillet")) return QStringLiteral("our executable");
        // The inspectable build carries the cloud stand-in's speech recogniser; the shipped app does not.
        if (file.startsWith("libpocketsphinx") || file.startsWith("libsphinxbase") || file.startsWith("libblas") ||
            file.startsWith("liblapack") || file.startsWith("libgfortran") || file.startsWith("libquadmath") ||
            file.startsWith("libQt6Test"))
            return QStringLiteral("test build only");
        if (path.startsWith("/SYSV") || path.startsWith("/dev/shm") || path.startsWith("/memfd"))
            return QStringLiteral("shared images");
        if (file.contains(".so")) return QStringLiteral("other libraries");
        return QStringLiteral("fonts and other files");
    };
    QMap<QString, qint64> kib;
    QString current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        if (line.at(0) >= 'A' && line.at(0) <= 'Z' && line.contains(':')) {
            if (line.startsWith("Rss:")) kib[current] += line.mid(4).trimmed().split(' ').first().toLongLong();
            continue;
        }
        // A mapping's header: range, permissions, offset, device, inode, then the path if any.
        const QList<QByteArray> fields = line.simplified().split(' ');
        current = kind(fields.size() > 5 ? fields.mid(5).join(' ') : QByteArray());
        // The voice runtime by segment: its code, what it only reads, what it relocated or writes.
        if (current == u"onnxruntime" && fields.size() > 1)
            current += fields.at(1).contains('x')   ? QStringLiteral(" code")
                       : fields.at(1).contains('w') ? QStringLiteral(" data")
                                                    : QStringLiteral(" read-only");
    }
    QList<std::pair<qint64, QString>> sorted;
    for (auto it = kib.cbegin(); it != kib.cend(); ++it)
        sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    QStringList parts;
    for (const auto &[size, name] : sorted)
        parts << QStringLiteral("%1 %2 MB").arg(name).arg(double(size) / 1024.0, 0, 'f', 1);
    return parts.join(QStringLiteral(", "));
}

// Read speech played into the session's default output, one recording after another, as long as
// keepPlaying() is called.
class SpeechPlayer {
public:
    SpeechPlayer()
        : m_paplay(QStandardPaths::findExecutable(QStringLiteral("paplay")))
        , m_files(QDir(SpeechRecordings::folder()).entryList({QStringLiteral("*.wav")}, QDir::Files))
    {
        keepPlaying();
    }
    ~SpeechPlayer()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool available() const { return !m_paplay.isEmpty() && !m_files.isEmpty(); }
    void keepPlaying()
    {
        if (!available() || m_process.state() != QProcess::NotRunning) return;
        m_process.start(m_paplay, {QStringLiteral("--latency-msec=20"), SpeechRecordings::folder() + QLatin1Char('/') +
                                                                            m_files.at(m_next++ % m_files.size())});
        m_process.waitForStarted(5000);
    }

private:
    QString m_paplay;
    QStringList m_files;
    qsizetype m_next = 0;
    QProcess m_process;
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

// How the scene graph is chosen in a series: by the app (nothing set), or by the user through Qt's
// environment.
struct Graph {
    QString variable; // empty: nothing set
    QString value;
};
Graph graph;
QString appExecutable;                        // another build's quillet-inspectable, when comparing builds
std::function<qsizetype()> refreshesAnswered; // token refreshes the stand-in has answered so far

void prepare(AppProcess &app)
{
    app.useDisplayAndTestBrowser();
    if (!appExecutable.isEmpty()) app.setExecutable(appExecutable);
    // An empty value is no choice, for Qt as for the app.
    for (const char *variable : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"})
        app.setEnvironment(QString::fromLatin1(variable),
                           graph.variable == QLatin1String(variable) ? graph.value : QString());
}

bool listening(const AppProcess &app)
{
    const QJsonObject state = app.state().value("appState").toObject();
    return state.value("meetingListening").toBool() && state.value("systemAudioActive").toBool();
}

// Launches the app and waits until one of `windows` is exposed; `settleMs` later reads its memory again,
// and with `listen` starts listening, plays speech and reads it after `listenMs`.
std::optional<Launch> launch(AppProcess &app, const QString &cloudUrl, const QStringList &windows, int settleMs,
                             int listenMs, bool listen)
{
    prepare(app);
    QElapsedTimer clock;
    clock.start();
    const qsizetype refreshesBefore = refreshesAnswered();
    if (!app.start({QStringLiteral("--cloud-url"), cloudUrl})) return std::nullopt;
    Launch result;
    const qint64 pid = app.process().processId();
    while (clock.elapsed() < 20000) {
        const QJsonObject state = app.state();
        for (const QString &name : windows) {
            const QJsonObject window = windowOf(state, name);
            if (!window.value("visible").toBool()) continue;
            result.window = name;
            if (result.visibleMs < 0) result.visibleMs = double(clock.nsecsElapsed()) / 1e6;
            if (window.value("exposed").toBool()) {
                result.exposedMs = double(clock.nsecsElapsed()) / 1e6;
                result.shownKiB = bench::residentKiB(pid);
                result.graphics = graphicsOf(pid);
                for (const bench::ThreadTime &thread : bench::threadTimes(pid))
                    result.cpuMs += double(thread.ns) / 1e6;
                QThread::msleep(settleMs);
                result.settledKiB = bench::residentKiB(pid);
                result.settledPrivateKiB = bench::privateKiB(pid);
                if (settleMs > 0) result.settledBreakdown = breakdownOf(pid);
                if (listen && app.invoke("startMeeting")) {
                    QElapsedTimer waited;
                    waited.start();
                    while (waited.elapsed() < 10000 && !listening(app))
                        QThread::msleep(50);
                    if (listening(app)) {
                        SpeechPlayer speech;
                        QElapsedTimer played;
                        played.start();
                        while (played.elapsed() < listenMs) {
                            speech.keepPlaying();
                            QThread::msleep(50);
                        }
                        result.listeningKiB = bench::residentKiB(pid);
                        result.listeningPrivateKiB = bench::privateKiB(pid);
                        result.listeningWrittenKiB = bench::privateKiB(pid, true);
                        result.listeningBreakdown = breakdownOf(pid);
                        result.graphics = graphicsOf(pid);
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
    QList<double> settledPrivateMB, listeningPrivateMB, listeningWrittenMB;
    QStringList windows;
    QString graphics;
    QString settledBreakdown, listeningBreakdown;
};

// Launches the app `launches` times after one launch that warms the disk cache; the last one settles and,
// with `listen`, listens.
Series launchSeries(const TestEnvironment &environment, const QString &url, const QStringList &windows, int launches,
                    int settleMs, int listenMs, bool listen)
{
    Series series;
    for (int n = 0; n <= launches; ++n) {
        AppProcess process(environment);
        const bool last = n == launches;
        const auto shown = launch(process, url, windows, last ? settleMs : 0, listenMs, last && listen);
        if (!shown) qFatal("no window was shown within 20 s");
        if (n == 0) continue;
        series.visible << shown->visibleMs;
        series.exposed << shown->exposedMs;
        series.cpuMs << shown->cpuMs;
        series.shownMB << double(shown->shownKiB) / 1024.0;
        if (settleMs > 0 && last) {
            series.settledMB << double(shown->settledKiB) / 1024.0;
            series.settledPrivateMB << double(shown->settledPrivateKiB) / 1024.0;
            series.settledBreakdown = shown->settledBreakdown;
        }
        if (shown->listeningKiB > 0) {
            series.listeningMB << double(shown->listeningKiB) / 1024.0;
            series.listeningPrivateMB << double(shown->listeningPrivateKiB) / 1024.0;
            series.listeningWrittenMB << double(shown->listeningWrittenKiB) / 1024.0;
            series.listeningBreakdown = shown->listeningBreakdown;
        }
        series.windows << shown->window;
        series.graphics = shown->graphics;
    }
    return series;
}

QString label()
{
    return graph.variable.isEmpty() ? QStringLiteral("default scene graph") : graph.variable + u'=' + graph.value;
}

void report(const char *what, const QString &expected, const Series &series, int settleMs)
{
    const bench::Spread visible = bench::spreadOf(series.visible);
    const bench::Spread exposed = bench::spreadOf(series.exposed);
    std::printf("%-26s %-10s %lld launches: visible %.0f ms (max %.0f), exposed %.0f ms (max %.0f); resident "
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
        QStringLiteral("%1 ms (max %2)").arg(exposed.median, 0, 'f', 0).arg(exposed.max, 0, 'f', 0), "<= 300 ms",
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
    QStringList arguments = app.arguments().mid(1);
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--app")); at >= 0 && at + 1 < arguments.size()) {
        appExecutable = QFileInfo(arguments.at(at + 1)).absoluteFilePath();
        arguments.remove(at, 2);
    }
    const int launches = arguments.isEmpty() ? 5 : std::max(1, arguments.first().toInt());
    const int settleMs = 3000;
    const int listenMs = 8000;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        bench::tableRow("(d) start-up to the window shown", "skipped", "<= 300 ms",
                        "no X display: run under scripts/lib/test-session.sh (bench/run.sh does)");
        bench::tableRow("(c) resident memory of the real app after start", "skipped", "<= 100 MB", "no X display");
        return 0;
    }
    if (!appExecutable.isEmpty()) std::printf("app: %s\n", qPrintable(appExecutable));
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

    // As the app runs by default, then with the scene graph named by the user: Qt's software one, and
    // OpenGL (here Mesa's software rasteriser). Signed out first: the session's keyring keeps the sign-in for
    // every later launch.
    const QList<Graph> graphs = {{},
                                 {QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software")},
                                 {QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl")}};
    TestEnvironment home;
    for (const Graph &chosen : graphs) {
        graph = chosen;
        report("signed out", "quillet-welcome",
               launchSeries(home, url, {"quillet-welcome", "quillet-main"}, launches, 0, 0, false), 0);
    }
    graph = {};
    if (!signIn(url, home)) {
        bench::tableRow("(d) start-up to quillet-main shown, signed in", "skipped", "<= 300 ms",
                        "the sign-in through the browser stand-in did not finish");
        return 0;
    }
    for (const Graph &chosen : graphs) {
        graph = chosen;
        const Series series =
            launchSeries(home, url, {"quillet-main", "quillet-welcome"}, launches, settleMs, listenMs, true);
        report("signed in", "quillet-main", series, settleMs);
        std::printf("  after %d s: %s\n", settleMs / 1000, qPrintable(series.settledBreakdown));
        if (!series.listeningBreakdown.isEmpty())
            std::printf("  listening: %s\n", qPrintable(series.listeningBreakdown));
        bench::tableRow(QStringLiteral("(c) resident memory of the real app after start (%1)").arg(label()),
                        QStringLiteral("%1 MB (%2 MB after %3 s, %4 MB of it private)")
                            .arg(bench::spreadOf(series.shownMB).median, 0, 'f', 1)
                            .arg(bench::spreadOf(series.settledMB).median, 0, 'f', 1)
                            .arg(settleMs / 1000)
                            .arg(bench::spreadOf(series.settledPrivateMB).median, 0, 'f', 1),
                        "",
                        QStringLiteral("quillet-inspectable signed in, %1 shown, not listening; VmRSS of the "
                                       "child; drawn with %2")
                            .arg(series.windows.value(0), series.graphics));
        bench::tableRow(
            QStringLiteral("(c) resident memory of the real app while listening (%1)").arg(label()),
            series.listeningMB.isEmpty() ? QStringLiteral("skipped")
                                         : QStringLiteral("%1 MB (%2 MB private, %3 MB of it written)")
                                               .arg(bench::spreadOf(series.listeningMB).median, 0, 'f', 1)
                                               .arg(bench::spreadOf(series.listeningPrivateMB).median, 0, 'f', 1)
                                               .arg(bench::spreadOf(series.listeningWrittenMB).median, 0, 'f', 1),
            "<= 100 MB",
            series.listeningMB.isEmpty()
                ? QStringLiteral("listening did not start (no PulseAudio in this session?)")
                : QStringLiteral("after %1 s of listening to read speech on the session's PulseAudio, voice model "
                                 "loaded; VmRSS of the child, and its private share (Private_Clean + "
                                 "Private_Dirty of smaps_rollup; written: Private_Dirty); drawn with %2")
                      .arg(listenMs / 1000)
                      .arg(series.graphics));
    }
    return 0;
}
