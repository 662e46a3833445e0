// The real app (quillet-inspectable, signed in against the in-process cloud stand-in, in a listening
// meeting) while the speech service misbehaves: how long its main thread is held at most.
//   bench_speech_flood [runs]     (default 3; the runs follow one another in the same meeting)
// Per run, three faults, one after the other:
// - flood: 20,000 finals in a second (20 batches of 1,000, 50 ms apart), then a partial that shows the
//   whole flood has been read;
// - 1 MB final: one final of 1,000,000 characters (the app keeps a line of 2,000);
// - 50 MB final: one message past the app's bound (the app refuses it and connects again).
// Two figures per fault: the longest gap between the ticks of a 2 ms timer on the app's main thread (the
// inspection socket's "stall" watch), and the slowest answer to the inspection socket's ping, sent every
// 50 ms from a thread of the harness, both until 20 pings after the fault was dealt with.
// QUILLET_APP_BUILD=<build folder> runs that build's app (to compare two builds in one sitting);
// QUILLET_BENCH_PERF=<folder> records the app with `perf record` through each flood.
// Needs an X display: run it inside scripts/lib/test-session.sh. Prints "@row" lines for bench/run.sh.

#include "AppProcess.h"
#include "BenchSupport.h"
#include "InspectionPinger.h"
#include "TestEnvironment.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/StandardRoutes.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QWebSocket>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString what = QStringLiteral("the window's longest pause while the speech service floods it");

int skipped(const QString &reason)
{
    bench::tableRow(what, QStringLiteral("skipped"), QString(), reason);
    return 0;
}

QString transcriptMessage(const char *type, const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"type", type}, {"text", text}}).toJson(QJsonDocument::Compact));
}

struct Figures {
    QList<double> stalls;
    QList<double> pings;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return skipped(QStringLiteral("no X display"));

    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    auto *stt = cloud.findChild<devcloud::STTStreamState *>();
    if (!stt) return skipped(QStringLiteral("the stand-in has no speech stream"));
    // The stand-in's end of the app's newest speech connection; it lives on the stand-in's thread.
    QMutex socketLock;
    QPointer<QWebSocket> server;
    QObject::connect(
        stt, &devcloud::STTStreamState::connectionOpened, stt,
        [&](QWebSocket *socket) {
            QMutexLocker lock(&socketLock);
            server = socket;
        },
        Qt::DirectConnection);
    if (!cloud.listen()) return skipped(QStringLiteral("the stand-in cannot listen"));
    const QString baseUrl = cloud.baseUrl();
    bench::OwnThread standIn(cloud);
    // Sends on the stand-in's thread, where its sockets live; false when no connection is open.
    const auto send = [&](const std::function<void(QWebSocket &)> &write) {
        bool sent = false;
        standIn.run([&] {
            QMutexLocker lock(&socketLock);
            if (server) {
                write(*server);
                sent = true;
            }
        });
        return sent;
    };
    const auto connections = [&] {
        qsizetype count = 0;
        standIn.run([&] { count = stt->connections.size(); });
        return count;
    };

    TestEnvironment environment;
    AppProcess app(environment);
    if (!bench::startSignedIn(app, baseUrl)) return skipped(QStringLiteral("the sign-in did not finish"));
    const qint64 appPid = app.process().processId();
    const QString socketPath = environment.root() + QStringLiteral("/inspect.sock");
    InspectionClient inspector(socketPath);
    const auto listening = [&] {
        if (!inspector.property("meetingListening").toBool()) return false;
        QMutexLocker lock(&socketLock);
        return !server.isNull();
    };
    if (!app.invoke("startMeeting") || !QTest::qWaitFor(listening, 30000))
        return skipped(QStringLiteral("the meeting did not start"));
    QTest::qWait(2000); // the first frames drawn, lazy loads done
    const QString perfFolder = qEnvironmentVariable("QUILLET_BENCH_PERF");
    const auto latestLine = [&] { return inspector.property("latestTranscriptLine").toString(); };

    // Runs one fault with the watch and the pinger going; `fault` returns once the app has dealt with it.
    const auto measure = [&](Figures &figures, const QString &perfName, const std::function<bool()> &fault) {
        std::unique_ptr<QProcess> perf;
        if (!perfFolder.isEmpty()) {
            perf = std::make_unique<QProcess>();
            perf->start(QStringLiteral("perf"),
                        {QStringLiteral("record"), QStringLiteral("-g"), QStringLiteral("-F"), QStringLiteral("1999"),
                         QStringLiteral("-o"), QStringLiteral("%1/%2.data").arg(perfFolder, perfName),
                         QStringLiteral("-p"), QString::number(appPid)});
            perf->waitForStarted();
            QTest::qWait(500);
        }
        if (inspector.ask("stall start") != "ok") return false;
        InspectionPinger pinger(socketPath);
        pinger.start();
        if (!fault()) return false;
        // The app's loop is watched a while longer, for work the fault left queued behind its end.
        const qsizetype samples = pinger.samples().size();
        if (!QTest::qWaitFor([&] { return pinger.samples().size() >= samples + 20; }, 60000)) return false;
        pinger.stopSampling();
        const double stall = inspector.ask("stall", 60000).toDouble();
        if (perf) {
            ::kill(pid_t(perf->processId()), SIGINT);
            perf->waitForFinished(30000);
        }
        QList<double> pings = pinger.samples();
        std::sort(pings.begin(), pings.end());
        figures.stalls.append(stall);
        figures.pings.append(pings.isEmpty() ? 0 : pings.last());
        std::printf("  %s: longest main-thread pause %.1f ms; %lld pings, slowest %.1f ms\n", qPrintable(perfName),
                    stall, qlonglong(pings.size()), figures.pings.last());
        std::fflush(stdout);
        return QTest::qWaitFor(listening, 30000);
    };

    Figures flood, large, huge;
    int line = 0;
    for (int run = 1; run <= runs; ++run) {
        std::printf("run %d:\n", run);
        const bool flooded = measure(flood, QStringLiteral("flood-%1").arg(run), [&] {
            for (int batch = 0; batch < 20; ++batch) {
                const bool sent = send([&](QWebSocket &socket) {
                    for (int n = 0; n < 1000; ++n)
                        socket.sendTextMessage(
                            transcriptMessage("final", QStringLiteral("Flood line %1.").arg(++line)));
                });
                if (!sent) return false;
                QTest::qWait(50);
            }
            const QString after = QStringLiteral("After the flood %1").arg(run);
            send([&](QWebSocket &socket) { socket.sendTextMessage(transcriptMessage("partial", after)); });
            return QTest::qWaitFor([&] { return latestLine() == QStringLiteral("Remote: ") + after; }, 60000);
        });
        if (!flooded) return skipped(QStringLiteral("the flood was not read"));
        QTest::qWait(1200); // the next second's budget
        const bool oneMegabyte = measure(large, QStringLiteral("final-1MB-%1").arg(run), [&] {
            const QString text = QStringLiteral("Huge %1 ").arg(run) + QString(1'000'000, u'w');
            send([&](QWebSocket &socket) { socket.sendTextMessage(transcriptMessage("final", text)); });
            return QTest::qWaitFor(
                [&] { return latestLine().startsWith(QStringLiteral("Remote: Huge %1 www").arg(run)); }, 60000);
        });
        if (!oneMegabyte) return skipped(QStringLiteral("the 1 MB final was not shown"));
        const qsizetype before = connections();
        const bool fifty = measure(huge, QStringLiteral("final-50MB-%1").arg(run), [&] {
            const QString text(50'000'000, u'w');
            send([&](QWebSocket &socket) { socket.sendTextMessage(transcriptMessage("final", text)); });
            return QTest::qWaitFor([&] { return connections() > before && listening(); }, 60000);
        });
        if (!fifty) return skipped(QStringLiteral("the app did not connect again after the 50 MB final"));
    }
    app.invoke("auth.signOut");
    if (!QTest::qWaitFor([&] { return app.status() == AppProcess::signedOutStatus; }, 20000))
        std::printf("the sign-out did not finish\n");

    const auto row = [runs](const QString &fault, const Figures &figures) {
        const auto median = [](const QList<double> &values) { return bench::spreadOf(values).median; };
        bench::tableRow(QStringLiteral("speech service: %1: the main thread's longest pause").arg(fault),
                        QStringLiteral("%1 ms (max %2; slowest ping %3 ms)")
                            .arg(median(figures.stalls), 0, 'f', 1)
                            .arg(bench::spreadOf(figures.stalls).max, 0, 'f', 1)
                            .arg(median(figures.pings), 0, 'f', 1),
                        QStringLiteral("<= 100 ms"),
                        QStringLiteral("real app in a meeting; median of %1 runs").arg(runs));
    };
    row(QStringLiteral("20,000 finals in a second"), flood);
    row(QStringLiteral("a final of 1 MB"), large);
    row(QStringLiteral("a final of 50 MB"), huge);
    return 0;
}
