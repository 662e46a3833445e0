// What listening costs on the real audio server: the real app (quillet-inspectable, signed in against the
// cloud stand-in) records the desktop's default output while paplay plays continuous speech into it. The
// row is the app's CPU plus the audio server's extra CPU over playing the same speech with nothing
// recording, both read from /proc in one run: first the speech plays while the app is signed in but not
// listening, then again while it listens.
//   bench_listening_cpu [seconds]      (default 30, at least 10; each of the two plays lasts this long)
// QUILLET_APP_BUILD=<build folder> runs that build's app instead (to compare two builds in one sitting);
// QUILLET_BENCH_PERF=<folder> also records the app and the audio server with `perf record -g` while
// the app listens. Needs an X display and PulseAudio: bench/run.sh runs it inside a test session.
// Prints its details and an "@row" line for bench/run.sh's table.

#include "AppProcess.h"
#include "BenchSupport.h"
#include "TestEnvironment.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/StandardRoutes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

const QString what = QStringLiteral("(b) CPU while listening, real app and audio server");
const QString goal = QStringLiteral("<= 3 %");

int skipped(const QString &reason)
{
    bench::tableRow(what, QStringLiteral("skipped"), goal, reason);
    return 0;
}

// User and system time of a whole process, ended threads included, in seconds; -1 when unreadable.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may hold spaces: state is the first, utime the 12th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Context switches of each live thread (voluntary ones are the wake-ups after a wait), by thread id.
struct Switches {
    QString name;
    qint64 voluntary = 0;
    qint64 involuntary = 0;
};
QHash<qint64, Switches> switchesOf(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    QHash<qint64, Switches> all;
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + QStringLiteral("/%1/status").arg(tid));
        if (!status.open(QIODevice::ReadOnly)) continue;
        Switches s;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Name:")) s.name = QString::fromUtf8(line.mid(5).trimmed());
            if (line.startsWith("voluntary_ctxt_switches:")) s.voluntary = line.mid(24).trimmed().toLongLong();
            if (line.startsWith("nonvoluntary_ctxt_switches:")) s.involuntary = line.mid(27).trimmed().toLongLong();
        }
        all.insert(tid.toLongLong(), s);
    }
    return all;
}

// One reading of everything the row needs.
struct Reading {
    QElapsedTimer wall;
    double app = 0;
    double server = 0;
    QHash<qint64, bench::ThreadTime> appThreads;
    QHash<qint64, bench::ThreadTime> serverThreads;
    QHash<qint64, Switches> appSwitches;

    Reading(qint64 appPid, qint64 serverPid)
        : app(processCpuSeconds(appPid))
        , server(processCpuSeconds(serverPid))
        , appThreads(bench::threadTimes(appPid))
        , serverThreads(bench::threadTimes(serverPid))
        , appSwitches(switchesOf(appPid))
    {
        wall.start();
    }
};

void printThreads(const char *who, const QHash<qint64, bench::ThreadTime> &before,
                  const QHash<qint64, bench::ThreadTime> &after, qint64 mainTid, double wallNs)
{
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const double ns = double(it->ns - before.value(it.key()).ns);
        const QString name = it.key() == mainTid ? QStringLiteral("main") : it->name;
        if (ns / wallNs >= 0.0002)
            std::printf("    %s thread %-18s %6.2f %%\n", who, qPrintable(name), ns / wallNs * 100.0);
    }
}

// Frames each shown window has drawn so far, by its objectName, read through the inspection socket.
QMap<QString, qint64> framesOf(const AppProcess &app)
{
    QMap<QString, qint64> frames;
    for (const QJsonValue window : app.state().value("windows").toArray())
        if (window["visible"].toBool()) frames.insert(window["objectName"].toString(), window["frames"].toInteger());
    return frames;
}

void printFrames(const char *phase, const QMap<QString, qint64> &before, const QMap<QString, qint64> &after,
                 double wallNs)
{
    std::printf("frames drawn per second, %s:", phase);
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        std::printf(" %s %.1f", qPrintable(it.key().isEmpty() ? QStringLiteral("(unnamed)") : it.key()),
                    double(it.value() - before.value(it.key())) / (wallNs / 1e9));
    std::printf("\n");
}

// Plays `file` into the default output for `seconds` after one second of settling, calling `during`
// with the readings taken at the start and the end of the measured stretch.
template <typename Measure> bool play(const QString &file, int seconds, Measure measure)
{
    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=20"), file});
    if (!player.waitForStarted(10000)) return false;
    QTest::qWait(1000);
    const bool whole = measure(seconds) && player.state() == QProcess::Running;
    player.kill();
    player.waitForFinished(5000);
    return whole;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 30;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return skipped(QStringLiteral("no X display"));
    if (QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty() ||
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) != 0)
        return skipped(QStringLiteral("no PulseAudio server or paplay"));
    QFile pidFile(qEnvironmentVariable("PULSE_RUNTIME_PATH") + QStringLiteral("/pid"));
    const qint64 serverPid = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
    if (serverPid <= 0) return skipped(QStringLiteral("the audio server's process is unknown (no PULSE_RUNTIME_PATH)"));

    // Continuous speech as a desktop player sends it: 48 kHz stereo, longer than a play.
    QTemporaryDir folder;
    const QString spoken = folder.filePath(QStringLiteral("spoken.wav"));
    const QString speech = folder.filePath(QStringLiteral("speech.wav"));
    QString text;
    for (int i = 0; i < seconds / 2 + 2; ++i)
        text += QStringLiteral("Tell me about a project you are proud of, and what you would do differently today. ");
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), spoken, text}) != 0 ||
        QProcess::execute(QStringLiteral("sox"), {spoken, QStringLiteral("-r"), QStringLiteral("48000"),
                                                  QStringLiteral("-c"), QStringLiteral("2"), speech}) != 0)
        return skipped(QStringLiteral("espeak-ng or sox is missing"));

    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    auto *stt = cloud.findChild<devcloud::STTStreamState *>();
    stt->lines = {QStringLiteral("We ship every week and review every change."),
                  QStringLiteral("The team is small and works across time zones.")};
    if (!cloud.listen()) return skipped(QStringLiteral("the stand-in cannot listen"));

    TestEnvironment environment;
    AppProcess app(environment);
    app.useDisplayAndTestBrowser();
    bench::useAppBuildFromEnvironment(app);
    if (!app.start({QStringLiteral("--cloud-url"), cloud.baseUrl()}) || !app.signInThroughBrowser())
        return skipped(QStringLiteral("the sign-in did not finish"));
    const qint64 appPid = app.process().processId();
    QTest::qWait(2000); // the first frames drawn, lazy loads done

    // Nothing recording: the server plays the speech for itself.
    double serverAlone = 0;
    double appIdle = 0;
    QHash<qint64, bench::ThreadTime> serverThreads0;
    QHash<qint64, bench::ThreadTime> serverThreads1;
    double aloneWallNs = 0;
    const bool baseline = play(speech, seconds, [&](int s) {
        const QMap<QString, qint64> frames0 = framesOf(app);
        const Reading start(appPid, serverPid);
        QTest::qWait(s * 1000);
        aloneWallNs = double(start.wall.nsecsElapsed());
        printFrames("signed in, not listening", frames0, framesOf(app), aloneWallNs);
        serverAlone = (processCpuSeconds(serverPid) - start.server) / (aloneWallNs / 1e9);
        appIdle = (processCpuSeconds(appPid) - start.app) / (aloneWallNs / 1e9);
        serverThreads0 = start.serverThreads;
        serverThreads1 = bench::threadTimes(serverPid);
        return true;
    });
    if (!baseline) return skipped(QStringLiteral("paplay ended early"));

    app.invoke("startMeeting");
    if (!QTest::qWaitFor([&] { return !stt->connections.isEmpty(); }, 20000))
        return skipped(QStringLiteral("listening did not start"));
    QTest::qWait(3000); // the monitor's first data comes 1 to 2 s after the stream connects

    const QString perfFolder = qEnvironmentVariable("QUILLET_BENCH_PERF");
    double appShare = 0;
    double serverListening = 0;
    qsizetype frames = 0;
    const bool listened = play(speech, seconds, [&](int s) {
        QList<QProcess *> recorders;
        if (!perfFolder.isEmpty())
            for (const auto &[name, pid] :
                 {std::pair{QStringLiteral("app"), appPid}, {QStringLiteral("server"), serverPid}}) {
                auto *perf = new QProcess;
                perf->start(QStringLiteral("perf"),
                            {QStringLiteral("record"), QStringLiteral("-g"), QStringLiteral("-F"),
                             QStringLiteral("999"), QStringLiteral("-o"),
                             perfFolder + QStringLiteral("/%1.data").arg(name), QStringLiteral("-p"),
                             QString::number(pid), QStringLiteral("--"), QStringLiteral("sleep"), QString::number(s)});
                recorders << perf;
            }
        const qsizetype frames0 = stt->allFrames().size();
        const QMap<QString, qint64> drawn0 = framesOf(app);
        const Reading start(appPid, serverPid);
        QTest::qWait(s * 1000);
        const double wallNs = double(start.wall.nsecsElapsed());
        printFrames("listening", drawn0, framesOf(app), wallNs);
        appShare = (processCpuSeconds(appPid) - start.app) / (wallNs / 1e9);
        serverListening = (processCpuSeconds(serverPid) - start.server) / (wallNs / 1e9);
        frames = stt->allFrames().size() - frames0;
        std::printf("app while listening, by thread:\n");
        printThreads("app", start.appThreads, bench::threadTimes(appPid), appPid, wallNs);
        std::printf("audio server, by thread (nothing recording -> the app recording):\n");
        printThreads("alone", serverThreads0, serverThreads1, serverPid, aloneWallNs);
        printThreads("recorded", start.serverThreads, bench::threadTimes(serverPid), serverPid, wallNs);
        const QHash<qint64, Switches> switches = switchesOf(appPid);
        qint64 voluntary = 0;
        qint64 involuntary = 0;
        std::printf("app wake-ups (voluntary context switches) per second, by thread:\n");
        for (auto it = switches.cbegin(); it != switches.cend(); ++it) {
            const Switches before = start.appSwitches.value(it.key());
            const qint64 v = it->voluntary - before.voluntary;
            voluntary += v;
            involuntary += it->involuntary - before.involuntary;
            if (double(v) / (wallNs / 1e9) >= 0.5)
                std::printf("    %-24s %7.1f\n", qPrintable(it.key() == appPid ? QStringLiteral("main") : it->name),
                            double(v) / (wallNs / 1e9));
        }
        std::printf("    %-24s %7.1f (involuntary %.1f)\n", "all threads", double(voluntary) / (wallNs / 1e9),
                    double(involuntary) / (wallNs / 1e9));
        for (QProcess *perf : recorders) {
            perf->waitForFinished(30000);
            delete perf;
        }
        return true;
    });
    if (!listened) return skipped(QStringLiteral("paplay ended early"));
    app.invoke("auth.signOut");
    if (!QTest::qWaitFor([&] { return app.status() == AppProcess::signedOutStatus; }, 20000))
        std::printf("the sign-out did not finish\n");

    const double extra = serverListening - serverAlone;
    const double total = appShare + extra;
    std::printf("audio server: %.2f %% of one core playing alone, %.2f %% while the app records (extra %.2f %%)\n",
                serverAlone * 100, serverListening * 100, extra * 100);
    std::printf("app: %.2f %% while listening (%.2f %% signed in, not listening); %lld speech frames reached the "
                "stand-in (%.1f a second)\n",
                appShare * 100, appIdle * 100, qlonglong(frames), double(frames) / seconds);
    bench::tableRow(what,
                    QStringLiteral("%1 % of one core (app %2 + server's extra %3)")
                        .arg(total * 100, 0, 'f', 2)
                        .arg(appShare * 100, 0, 'f', 2)
                        .arg(extra * 100, 0, 'f', 2),
                    goal,
                    QStringLiteral("%1 s of continuous speech (48 kHz stereo, paplay --latency-msec=20) into the test "
                                   "session's PulseAudio null sink; app = quillet-inspectable signed in and listening, "
                                   "all its threads; server's extra = its CPU while the app records less its CPU "
                                   "playing the same speech with nothing recording (%2 %); /proc utime+stime")
                        .arg(seconds)
                        .arg(serverAlone * 100, 0, 'f', 2));
    return 0;
}
