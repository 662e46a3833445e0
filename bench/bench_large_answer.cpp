// Long answers in the real app (quillet-inspectable, signed in against the in-process cloud stand-in, in
// a meeting so that the panel shows the chat), with its inspection socket pinged every 50 ms from a thread
// of its own: how long the window stops answering while they stream and finish.
//   bench_large_answer [rounds]     (default 1; the rounds ask in the same meeting, one after the other)
// Two answers per run:
// - code: one fenced code block of 111 kB in pieces of 37 characters, sent over 4 s: the slowest ping,
//   and the time from the stand-in's last piece to the app's answer shown finished (the app no longer
//   loading and its event loop free again: a ping answered after that);
// - 50 MB: an answer of 50 MB in small tokens (8 characters each, as fast as the connection carries
//   them), which the app cuts at 1,000,000 characters: the slowest ping and the pings over 100 ms.
// QUILLET_APP_BUILD=<build folder> runs that build's app instead (to compare two builds in one sitting);
// QUILLET_BENCH_PERF=<folder> records the app with `perf record -g` through each answer;
// QUILLET_BENCH_SHOTS=<folder> saves the overlay after each answer there.
// Needs an X display: run it inside scripts/lib/test-session.sh. Prints "@row" lines for bench/run.sh.

#include "AppProcess.h"
#include "BenchSupport.h"
#include "InspectionPinger.h"
#include "TestEnvironment.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/StandardRoutes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

const QString what = QStringLiteral("long answers in the real app: the slowest inspection ping");

int skipped(const QString &reason)
{
    bench::tableRow(what, QStringLiteral("skipped"), QString(), reason);
    return 0;
}

QByteArray eventLine(const QString &delta)
{
    return "data: " + QJsonDocument(QJsonObject{{"delta", delta}}).toJson(QJsonDocument::Compact) + "\n\n";
}

// What the stand-in streams for the next question: groups of event lines, one group every `gapMs`.
struct Answer {
    QList<QByteArray> groups;
    int gapMs = 0;
};

// The code answer: 111 kB of Python in 37-character pieces, in 400 groups 10 ms apart (4 s).
Answer codeAnswer()
{
    QString text = QStringLiteral("Here is the implementation:\n\n```python\n");
    for (int i = 0; text.size() < 111'000; ++i)
        text += QStringLiteral("def step_%1(items):\n    total = compute(items[%1]) + 1  # running\n"
                               "    return total\n\n")
                    .arg(i);
    text += QStringLiteral("```\n");
    constexpr qsizetype piece = 37;
    const qsizetype pieces = (text.size() + piece - 1) / piece;
    const qsizetype perGroup = (pieces + 399) / 400;
    Answer answer{{}, 10};
    QByteArray group;
    for (qsizetype p = 0; p < pieces; ++p) {
        group += eventLine(text.mid(p * piece, piece));
        if ((p + 1) % perGroup == 0 || p + 1 == pieces) answer.groups.append(std::exchange(group, {}));
    }
    return answer;
}

// 50 MB of text in tokens of 8 characters, in groups of about 1 MB of the event stream, as fast as the
// connection takes them.
Answer largeAnswer()
{
    QByteArray group = eventLine(QStringLiteral("MARKLARGE "));
    const QByteArray token = eventLine(QStringLiteral("tok1234 "));
    while (group.size() < 1024 * 1024)
        group += token;
    const qsizetype tokensPerGroup = group.size() / token.size();
    Answer answer;
    for (qsizetype text = 0; text < 50'000'000; text += tokensPerGroup * 8)
        answer.groups.append(group); // shared until written
    return answer;
}

// Plays the answer set for the next question on the stand-in's thread and notes when its last piece
// went out.
class AnswerPlayer {
public:
    explicit AnswerPlayer(const QElapsedTimer &clock)
        : m_clock(clock)
    {
    }
    void set(Answer answer)
    {
        QMutexLocker lock(&m_lock);
        m_next = std::move(answer);
        m_lastPieceNs = -1;
    }
    qint64 lastPieceNs() const { return m_lastPieceNs; }
    void serve(devcloud::ResponseWriter writer)
    {
        Answer answer;
        {
            QMutexLocker lock(&m_lock);
            answer = std::exchange(m_next, {});
        }
        writer.startEvents();
        play(writer, std::make_shared<Answer>(std::move(answer)), 0);
    }

private:
    void play(devcloud::ResponseWriter writer, std::shared_ptr<Answer> answer, qsizetype next)
    {
        if (!writer.isStreaming()) return; // the app stopped reading (the size cut)
        if (next == answer->groups.size()) {
            m_lastPieceNs = m_clock.nsecsElapsed();
            writer.writeRaw("data: {\"done\":true,\"model\":\"devcloud\"}\n\ndata: [DONE]\n\n");
            writer.finish();
            return;
        }
        writer.writeRaw(answer->groups.at(next));
        QTimer::singleShot(answer->gapMs, writer.context(),
                           [this, writer, answer, next] { play(writer, answer, next + 1); });
    }

    const QElapsedTimer &m_clock;
    QMutex m_lock;
    Answer m_next;
    std::atomic<qint64> m_lastPieceNs = -1;
};

struct Pings {
    double slowest = 0;
    double p99 = 0;
    qsizetype over100 = 0;
    qsizetype count = 0;
};

Pings pingsOf(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    Pings pings;
    pings.count = samples.size();
    if (samples.isEmpty()) return pings;
    pings.slowest = samples.last();
    pings.p99 = samples.at(std::min(samples.size() - 1, qsizetype(double(samples.size()) * 0.99)));
    pings.over100 = std::count_if(samples.cbegin(), samples.cend(), [](double ms) { return ms > 100; });
    return pings;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return skipped(QStringLiteral("no X display"));

    QElapsedTimer clock;
    clock.start();
    AnswerPlayer player(clock);
    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    cloud.route(
        "POST", QStringLiteral("/v1/assist"),
        [&player](const devcloud::RecordedRequest &, devcloud::ResponseWriter writer) { player.serve(writer); });
    if (!cloud.listen()) return skipped(QStringLiteral("the stand-in cannot listen"));
    const QString baseUrl = cloud.baseUrl();
    bench::OwnThread standIn(cloud); // its writes never wait behind this thread's waits on the app
    TestEnvironment environment;
    AppProcess app(environment);
    app.useDisplayAndTestBrowser();
    bench::useAppBuildFromEnvironment(app);
    if (!app.start({QStringLiteral("--cloud-url"), baseUrl}) || !app.signInThroughBrowser())
        return skipped(QStringLiteral("the sign-in did not finish"));
    const qint64 appPid = app.process().processId();
    const QString socket = environment.root() + QStringLiteral("/inspect.sock");
    InspectionClient inspector(socket);
    // In a meeting the panel shows the chat (outside one, the meetings home takes its place).
    if (!app.invoke("startMeeting") ||
        !QTest::qWaitFor([&] { return inspector.property("meetingListening").toBool(); }, 30000))
        return skipped(QStringLiteral("the meeting did not start"));
    QTest::qWait(2000); // the first frames drawn, lazy loads done
    const QString perfFolder = qEnvironmentVariable("QUILLET_BENCH_PERF");

    // Asks one question answered by `answer`; returns the pings through it and until 20 more came after
    // it was done, and the time from its last piece to the app seen done (-1 when that piece never went out).
    int asked = 0;
    const auto ask = [&](Answer answer, qint64 &shownMs, const QString &perfName) -> std::optional<Pings> {
        player.set(std::move(answer));
        std::unique_ptr<QProcess> perf;
        if (!perfFolder.isEmpty()) {
            perf = std::make_unique<QProcess>();
            perf->start(QStringLiteral("perf"),
                        {QStringLiteral("record"), QStringLiteral("--call-graph"), QStringLiteral("dwarf"),
                         QStringLiteral("-F"), QStringLiteral("999"), QStringLiteral("-o"),
                         QStringLiteral("%1/%2.data").arg(perfFolder, perfName), QStringLiteral("-p"),
                         QString::number(appPid)});
            perf->waitForStarted();
            QTest::qWait(500);
        }
        InspectionPinger pinger(socket);
        pinger.start();
        app.type("questionField", QStringLiteral("Question %1: show me the code.").arg(++asked));
        const auto requests = [&] {
            qsizetype count = 0;
            standIn.run([&] { count = cloud.requests("POST", QStringLiteral("/v1/assist")).size(); });
            return count;
        };
        if (!QTest::qWaitFor([&] { return requests() == asked; }, 30000)) return std::nullopt;
        if (!QTest::qWaitFor([&] { return !inspector.property("isLoading").toBool(); }, 300000)) return std::nullopt;
        // The finished answer's code is highlighted on the thread pool and applied after loading ends: the
        // answer is shown once the loop answers again after that.
        inspector.ask("ping", 60000);
        const qint64 doneNs = clock.nsecsElapsed();
        shownMs = player.lastPieceNs() < 0 ? -1 : (doneNs - player.lastPieceNs()) / 1'000'000;
        const qsizetype samples = pinger.samples().size();
        if (!QTest::qWaitFor([&] { return pinger.samples().size() >= samples + 20; }, 60000)) return std::nullopt;
        pinger.stopSampling();
        if (perf) {
            ::kill(pid_t(perf->processId()), SIGINT);
            perf->waitForFinished(30000);
        }
        return pingsOf(pinger.samples());
    };

    QList<double> codeSlowest;
    QList<double> codeShown;
    QList<double> largeSlowest;
    QList<double> largeOver100;
    for (int run = 1; run <= runs; ++run) {
        qint64 shownMs = 0;
        const std::optional<Pings> codePings = ask(codeAnswer(), shownMs, QStringLiteral("code-%1").arg(run));
        if (!codePings || shownMs < 0) return skipped(QStringLiteral("the code answer did not finish"));
        std::printf("run %d, 111 kB of code in 37-character pieces over 4 s: shown %lld ms after the last piece; "
                    "%lld pings, slowest %.1f ms, p99 %.1f ms, %lld over 100 ms\n",
                    run, qlonglong(shownMs), qlonglong(codePings->count), codePings->slowest, codePings->p99,
                    qlonglong(codePings->over100));
        codeSlowest.append(codePings->slowest);
        codeShown.append(double(shownMs));
        const auto shoot = [&app, run](const char *answer) {
            if (const QString shots = qEnvironmentVariable("QUILLET_BENCH_SHOTS"); !shots.isEmpty())
                app.grab(QStringLiteral("quillet-main"),
                         QStringLiteral("%1/large-answer-%2-%3.png").arg(shots, QLatin1String(answer)).arg(run));
        };
        shoot("code");

        const std::optional<Pings> largePings = ask(largeAnswer(), shownMs, QStringLiteral("large-%1").arg(run));
        if (!largePings) return skipped(QStringLiteral("the 50 MB answer did not finish"));
        std::printf("run %d, 50 MB answer of 8-character tokens: %lld pings, slowest %.1f ms, p99 %.1f ms, %lld over "
                    "100 ms\n",
                    run, qlonglong(largePings->count), largePings->slowest, largePings->p99,
                    qlonglong(largePings->over100));
        std::fflush(stdout);
        shoot("50MB");
        largeSlowest.append(largePings->slowest);
        largeOver100.append(double(largePings->over100));
    }
    app.invoke("auth.signOut");
    if (!QTest::qWaitFor([&] { return app.status() == AppProcess::signedOutStatus; }, 20000))
        std::printf("the sign-out did not finish\n");

    const auto median = [](const QList<double> &values) { return bench::spreadOf(values).median; };
    bench::tableRow(
        QStringLiteral("111 kB code answer in 37-character pieces: shown after its last piece"),
        QStringLiteral("%1 ms (slowest ping %2 ms)").arg(median(codeShown)).arg(median(codeSlowest), 0, 'f', 1),
        QStringLiteral("<= 500 ms"), QStringLiteral("median of %1 runs").arg(runs));
    bench::tableRow(
        QStringLiteral("50 MB answer of small tokens (cut at 1,000,000 characters): slowest ping"),
        QStringLiteral("%1 ms (%2 pings over 100 ms)").arg(median(largeSlowest), 0, 'f', 1).arg(median(largeOver100)),
        QStringLiteral("<= 100 ms"), QStringLiteral("median of %1 runs").arg(runs));
    return 0;
}
