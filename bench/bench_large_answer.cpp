// Long answers in the real app (quillet-inspectable, signed in against the in-process cloud stand-in, in
// a meeting so that the panel shows the chat), with its inspection socket pinged every 50 ms from a thread
// of its own: how long the window stops answering while they stream and finish.
//   bench_large_answer [rounds]            (default 1; the rounds ask in the same meeting, one after the other)
//   bench_large_answer memory [answers]    (default 5)
//   bench_large_answer pause [answers]     (default 5)
// Two answers per run:
// - code: one fenced code block of 111 kB in pieces of 37 characters, sent over 4 s: the slowest ping,
//   and the time from the stand-in's last piece to the app's answer shown finished (the app no longer
//   loading and its event loop free again: a ping answered after that);
// - 50 MB: an answer of 50 MB in small tokens (8 characters each, as fast as the connection carries
//   them), which the app cuts at 1,000,000 characters: the slowest ping and the pings over 100 ms.
// memory: answers of 1,000,000 characters each (the size cut: prose, lists and code blocks, each answer its
// own text) streamed one after another in a meeting, then a short one that scrolls the last out of sight,
// then the meeting ended and the chat cleared: the app's resident memory and private share after each step,
// and what each long answer kept, against three times its text's size.
// pause: the same answers, each followed by "Scroll to latest" and six wheel steps up as a reader would;
// then Pause listening, Resume, Pause again, Resume and End meeting: the main thread's longest hold through
// each step (until the app is still again) and resident memory after it, against what the app held before
// the answers plus three times the chat's text.
// QUILLET_APP_BUILD=<build folder> runs that build's app instead (to compare two builds in one sitting);
// QUILLET_BENCH_PERF=<folder> records the app with `perf record -g` through each answer (each step of pause);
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
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString what = QStringLiteral("long answers in the real app: the slowest inspection ping");

int skipped(const QString &reason)
{
    bench::tableRow(what, QStringLiteral("skipped"), QString(), reason);
    return 0;
}

// A step the measurement needs went wrong: said on the error output and in the row, and the run fails.
int failed(const QString &reason)
{
    std::fprintf(stderr, "failed: %s\n", qPrintable(reason));
    bench::tableRow(what, QStringLiteral("failed"), QString(), reason);
    return 1;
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

// An answer of exactly `characters` characters of Markdown: paragraphs with inline code and bold, lists and
// fenced code blocks, numbered by `answer` so that no two answers share a text. Pieces of about 40
// characters, in groups of 64 kB of the event stream, 10 ms apart.
Answer longMarkdownAnswer(int answer, qsizetype characters)
{
    QString text;
    for (int part = 0; text.size() < characters; ++part) {
        text += QStringLiteral("Step %1.%2 of the plan keeps the **cache** warm: call `load_%2()` before the "
                               "request, then check that the reply holds every field the caller reads.\n\n")
                    .arg(answer)
                    .arg(part);
        text += QStringLiteral("- the first item names `item_%1` and its size\n- the second item says why it "
                               "matters for the answer\n\n")
                    .arg(part);
        text += QStringLiteral("```python\n");
        for (int line = 0; line < 12; ++line)
            text += QStringLiteral("def handler_%1_%2(request):\n    return respond(request, %3)  # step\n")
                        .arg(answer)
                        .arg(part * 12 + line)
                        .arg(line);
        text += QStringLiteral("```\n\n");
    }
    text.truncate(characters);
    Answer result{{}, 10};
    QByteArray group;
    for (qsizetype at = 0; at < text.size(); at += 40) {
        group += eventLine(text.mid(at, 40));
        if (group.size() >= 64 * 1024) result.groups.append(std::exchange(group, {}));
    }
    if (!group.isEmpty()) result.groups.append(group);
    return result;
}

Answer shortAnswer()
{
    return {{eventLine(QStringLiteral("You are welcome."))}, 0};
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

// Resident memory and private share of the app, in MB, once it has been still for a while: the finished
// answer's code is highlighted on the thread pool and applied after loading ends, and the chat's views
// settle over a few frames.
// Resident KiB of the malloc heap's main mapping, of other anonymous mappings (thread heaps, the script
// engine's pages, images) and of files, from /proc/<pid>/smaps.
QString residentByKind(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly)) return QString();
    qint64 heap = 0, anonymous = 0, files = 0;
    qint64 *current = &files;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-') && !line.startsWith("Rss")) {
            const QByteArray path = fields.size() >= 6 ? fields.at(5) : QByteArray();
            current = path == "[heap]" ? &heap : path.isEmpty() ? &anonymous : &files;
        } else if (line.startsWith("Rss:") && fields.size() >= 2) {
            *current += fields.at(1).toLongLong();
        }
    }
    return QStringLiteral("[heap] %1, other anonymous %2, files %3 MB")
        .arg(double(heap) / 1024, 0, 'f', 1)
        .arg(double(anonymous) / 1024, 0, 'f', 1)
        .arg(double(files) / 1024, 0, 'f', 1);
}

struct Memory {
    double residentMB = 0;
    double privateMB = 0;
    double heapInUseMB = 0; // what the app's malloc heap has handed out and not been given back
    double heapFreeMB = 0;  // what it holds free
    QString byKind;
};
Memory settledMemory(qint64 pid, InspectionClient &inspector)
{
    inspector.ask("ping", 60000);
    QTest::qWait(3000);
    inspector.ask("ping", 60000);
    const QList<QByteArray> heap = inspector.ask("heap").split(' ');
    const auto mb = [&heap](int field) {
        return heap.size() == 2 ? heap.at(field).toDouble() / (1024.0 * 1024.0) : -1;
    };
    return {double(bench::residentKiB(pid)) / 1024.0, double(bench::privateKiB(pid)) / 1024.0, mb(0), mb(1),
            residentByKind(pid)};
}

// For a heap profiler's diff of two steps: the app run under the profiler leaves at the step that
// QUILLET_BENCH_EXIT names, everything it holds still allocated.
bool exitsAfter(const char *step, InspectionClient &inspector)
{
    if (qgetenv("QUILLET_BENCH_EXIT") != step) return false;
    inspector.ask("exit");
    return true;
}

// With QUILLET_BENCH_PERF=<folder>: `perf record` of the app from now on, into <folder>/<name>.data.
std::unique_ptr<QProcess> startPerf(qint64 pid, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUILLET_BENCH_PERF");
    if (folder.isEmpty()) return nullptr;
    auto perf = std::make_unique<QProcess>();
    perf->start(QStringLiteral("perf"),
                {QStringLiteral("record"), QStringLiteral("--call-graph"), QStringLiteral("dwarf"),
                 QStringLiteral("-F"), QStringLiteral("999"), QStringLiteral("-o"),
                 QStringLiteral("%1/%2.data").arg(folder, name), QStringLiteral("-p"), QString::number(pid)});
    perf->waitForStarted();
    QTest::qWait(500);
    return perf;
}

void stopPerf(QProcess *perf)
{
    if (!perf) return;
    ::kill(pid_t(perf->processId()), SIGINT);
    perf->waitForFinished(30000);
}

// Types a question that the stand-in answers with `answer`, and waits until the app has shown it finished.
struct QuestionAsker {
    AppProcess &app;
    InspectionClient &inspector;
    AnswerPlayer &player;
    devcloud::DevCloudServer &cloud;
    bench::OwnThread &standIn;
    int asked = 0;

    bool operator()(Answer answer, const QString &question)
    {
        player.set(std::move(answer));
        app.type("questionField", question);
        ++asked;
        const auto requests = [&] {
            qsizetype count = 0;
            standIn.run([&] { count = cloud.requests("POST", QStringLiteral("/v1/assist")).size(); });
            return count;
        };
        return QTest::qWaitFor([&] { return requests() == asked; }, 30000) &&
               QTest::qWaitFor([&] { return !inspector.property("isLoading").toBool(); }, 300000);
    }
};

int measureMemory(AppProcess &app, InspectionClient &inspector, AnswerPlayer &player, devcloud::DevCloudServer &cloud,
                  bench::OwnThread &standIn, int answers)
{
    const qint64 pid = app.process().processId();
    constexpr qsizetype characters = 1'000'000;
    QuestionAsker ask{app, inspector, player, cloud, standIn};
    const auto show = [](const QString &step, const Memory &memory) {
        std::printf("%-52s resident %6.1f MB, private %6.1f MB; heap in use %6.1f MB, free %6.1f MB\n",
                    qPrintable(step), memory.residentMB, memory.privateMB, memory.heapInUseMB, memory.heapFreeMB);
        std::printf("    resident: %s\n", qPrintable(memory.byKind));
        std::fflush(stdout);
    };
    const Memory before = settledMemory(pid, inspector);
    show(QStringLiteral("in the meeting, before the answers"), before);
    Memory last = before;
    for (int answer = 1; answer <= answers; ++answer) {
        if (!ask(longMarkdownAnswer(answer, characters), QStringLiteral("Question %1: explain the plan.").arg(answer)))
            return skipped(QStringLiteral("answer %1 did not finish").arg(answer));
        last = settledMemory(pid, inspector);
        show(QStringLiteral("after answer %1 of %2 characters").arg(answer).arg(characters), last);
    }
    // A short exchange scrolls the last long answer out of sight, as the earlier ones are.
    if (!ask(shortAnswer(), QStringLiteral("Thanks.")))
        return skipped(QStringLiteral("the short answer did not finish"));
    const Memory outOfSight = settledMemory(pid, inspector);
    show(QStringLiteral("after a short answer (every long one out of sight)"), outOfSight);
    if (exitsAfter("out-of-sight", inspector)) return 0;

    if (const QString shots = qEnvironmentVariable("QUILLET_BENCH_SHOTS"); !shots.isEmpty())
        app.grab(QStringLiteral("quillet-main"), shots + QStringLiteral("/long-answers-kept.png"));

    if (!app.click(QStringLiteral("endMeetingButton")) ||
        !QTest::qWaitFor([&] { return app.click(QStringLiteral("confirmEndMeetingButton")); }, 20000) ||
        !QTest::qWaitFor([&] { return !inspector.property("meetingListening").toBool(); }, 20000))
        return skipped(QStringLiteral("the meeting did not end"));
    const Memory ended = settledMemory(pid, inspector);
    show(QStringLiteral("the meeting ended"), ended);
    if (exitsAfter("ended", inspector)) return 0;
    app.invoke("clearChat");
    if (!QTest::qWaitFor([&] { return inspector.property("messageCount").toInt() == 0; }, 20000))
        return skipped(QStringLiteral("the chat was not cleared"));
    const Memory cleared = settledMemory(pid, inspector);
    show(QStringLiteral("the chat cleared"), cleared);
    if (qEnvironmentVariableIsSet("QUILLET_BENCH_TRIM")) {
        inspector.ask("trim");
        show(QStringLiteral("the heap trimmed at once"), settledMemory(pid, inspector));
    }
    if (const QString shots = qEnvironmentVariable("QUILLET_BENCH_SHOTS"); !shots.isEmpty())
        app.grab(QStringLiteral("quillet-main"), shots + QStringLiteral("/long-answers-cleared.png"));

    // A character of the text is two bytes in memory.
    const double textMB = double(characters) * 2 / (1024.0 * 1024.0);
    const double perAnswer = (outOfSight.residentMB - before.residentMB) / answers;
    bench::tableRow(QStringLiteral("long answers kept in the chat: resident memory per answer of %1 characters, "
                                   "finished and out of sight")
                        .arg(characters),
                    QStringLiteral("%1 MB (%2 x its text's %3 MB); %4 -> %5 MB over %6 answers")
                        .arg(perAnswer, 0, 'f', 1)
                        .arg(perAnswer / textMB, 0, 'f', 1)
                        .arg(textMB, 0, 'f', 1)
                        .arg(before.residentMB, 0, 'f', 1)
                        .arg(outOfSight.residentMB, 0, 'f', 1)
                        .arg(answers),
                    QStringLiteral("<= 3 x its text"), QStringLiteral("real app, stand-in streaming them"));
    bench::tableRow(
        QStringLiteral("long answers given back: resident after the meeting ended / the chat cleared"),
        QStringLiteral("%1 / %2 MB (%3 / %4 MB above before the answers)")
            .arg(ended.residentMB, 0, 'f', 1)
            .arg(cleared.residentMB, 0, 'f', 1)
            .arg(ended.residentMB - before.residentMB, 0, 'f', 1)
            .arg(cleared.residentMB - before.residentMB, 0, 'f', 1),
        QStringLiteral("within 10 MB of before"),
        QStringLiteral("private share %1 -> %2 MB").arg(before.privateMB, 0, 'f', 1).arg(cleared.privateMB, 0, 'f', 1));
    app.invoke("auth.signOut");
    if (!QTest::qWaitFor([&] { return app.status() == AppProcess::signedOutStatus; }, 20000))
        std::printf("the sign-out did not finish\n");
    return 0;
}

int measurePause(AppProcess &app, InspectionClient &inspector, AnswerPlayer &player, devcloud::DevCloudServer &cloud,
                 bench::OwnThread &standIn, int answers)
{
    const qint64 pid = app.process().processId();
    constexpr qsizetype characters = 1'000'000;
    QuestionAsker ask{app, inspector, player, cloud, standIn};
    const Memory before = settledMemory(pid, inspector);
    std::printf("in the meeting, before the answers: resident %.1f MB\n", before.residentMB);
    for (int answer = 1; answer <= answers; ++answer) {
        if (!ask(longMarkdownAnswer(answer, characters), QStringLiteral("Question %1: explain the plan.").arg(answer)))
            return skipped(QStringLiteral("answer %1 did not finish").arg(answer));
        // The reader goes to the end of the answer, then back up a little. A reading that does not happen
        // stops the run: the pause measured after it would not be the one asked for.
        inspector.ask("ping", 60000);
        if (!app.click(QStringLiteral("scrollToLatestButton")))
            return failed(QStringLiteral("\"Scroll to latest\" could not be pressed after answer %1").arg(answer));
        inspector.ask("ping", 60000);
        QTest::qWait(1000);
        if (const QByteArray turned = inspector.ask("wheel chatScroll 6", 60000); turned != "ok")
            return failed(QStringLiteral("the wheel over the chat after answer %1: %2")
                              .arg(answer)
                              .arg(turned.isEmpty() ? QStringLiteral("no answer") : QString::fromUtf8(turned)));
        inspector.ask("ping", 60000);
        QTest::qWait(500);
        std::printf("answer %d of %lld characters shown\n", answer, qlonglong(characters));
        std::fflush(stdout);
    }
    const Memory answered = settledMemory(pid, inspector);
    std::printf("after the answers: resident %.1f MB, heap in use %.1f MB, free %.1f MB\n    resident: %s\n",
                answered.residentMB, answered.heapInUseMB, answered.heapFreeMB, qPrintable(answered.byKind));
    if (const QString shots = qEnvironmentVariable("QUILLET_BENCH_SHOTS"); !shots.isEmpty())
        app.grab(QStringLiteral("quillet-main"), shots + QStringLiteral("/pause-answered.png"));

    // A character of the text is two bytes in memory.
    const double textMB = double(characters) * 2 * answers / (1024.0 * 1024.0);
    const double bound = before.residentMB + 3 * textMB;
    const auto step = [&](const QString &name, const std::function<bool()> &act, const std::function<bool()> &done) {
        const std::unique_ptr<QProcess> perf =
            startPerf(pid, QString(name).replace(QLatin1Char(' '), QLatin1Char('-')));
        inspector.ask("stall start");
        QElapsedTimer took;
        took.start();
        if (!act() || !QTest::qWaitFor(done, 300000)) {
            bench::tableRow(QStringLiteral("after long answers: %1").arg(name), QStringLiteral("failed"), QString(),
                            QStringLiteral("the step did not finish"));
            return false;
        }
        inspector.ask("ping", 300000);
        const qint64 doneMs = took.elapsed();
        QTest::qWait(2000); // the views settle over a few frames
        inspector.ask("ping", 300000);
        const double longest = inspector.ask("stall", 300000).toDouble();
        stopPerf(perf.get());
        const Memory memory = settledMemory(pid, inspector);
        std::printf("%-24s longest hold %8.1f ms, done in %6lld ms; resident %7.1f MB (bound %.1f), heap in use "
                    "%6.1f MB, free %6.1f MB\n",
                    qPrintable(name), longest, qlonglong(doneMs), memory.residentMB, bound, memory.heapInUseMB,
                    memory.heapFreeMB);
        std::printf("    resident: %s\n", qPrintable(memory.byKind));
        std::fflush(stdout);
        if (const QString shots = qEnvironmentVariable("QUILLET_BENCH_SHOTS"); !shots.isEmpty())
            app.grab(QStringLiteral("quillet-main"),
                     QStringLiteral("%1/pause-%2.png")
                         .arg(shots, QString(name).replace(QLatin1Char(' '), QLatin1Char('-'))));
        bench::tableRow(QStringLiteral("after %1 answers of %2 characters: %3").arg(answers).arg(characters).arg(name),
                        QStringLiteral("longest hold %1 ms; resident %2 MB")
                            .arg(longest, 0, 'f', 1)
                            .arg(memory.residentMB, 0, 'f', 1),
                        QStringLiteral("<= 100 ms; <= %1 MB").arg(bound, 0, 'f', 1),
                        QStringLiteral("before the answers %1 MB, the chat's text %2 MB")
                            .arg(before.residentMB, 0, 'f', 1)
                            .arg(textMB, 0, 'f', 1));
        return true;
    };
    const auto listening = [&] { return inspector.property("meetingListening").toBool(); };
    // The click's answer waits for what the click does on the main thread.
    const auto click = [&](const QByteArray &name) { return inspector.ask("click " + name, 300000).startsWith("ok"); };
    const auto toggle = [&] { return click("listenButton"); };
    if (!step(QStringLiteral("pause"), toggle, [&] { return !listening(); }) ||
        !step(QStringLiteral("resume"), toggle, listening) ||
        !step(QStringLiteral("pause again"), toggle, [&] { return !listening(); }) ||
        !step(QStringLiteral("resume again"), toggle, listening) ||
        !step(
            QStringLiteral("end"),
            [&] {
                return click("endMeetingButton") &&
                       QTest::qWaitFor([&] { return click("confirmEndMeetingButton"); }, 20000);
            },
            [&] { return !inspector.property("meetingListening").toBool(); }))
        return 0;
    app.invoke("auth.signOut");
    QTest::qWaitFor([&] { return app.status() == AppProcess::signedOutStatus; }, 20000);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const bool memoryMode = argc > 1 && qstrcmp(argv[1], "memory") == 0;
    const bool pauseMode = argc > 1 && qstrcmp(argv[1], "pause") == 0;
    const int countArgument = memoryMode || pauseMode ? 2 : 1;
    const int runs = argc > countArgument ? std::max(1, QString::fromLocal8Bit(argv[countArgument]).toInt())
                                          : (memoryMode || pauseMode ? 5 : 1);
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
    if (!bench::startSignedIn(app, baseUrl)) return skipped(QStringLiteral("the sign-in did not finish"));
    const qint64 appPid = app.process().processId();
    const QString socket = environment.root() + QStringLiteral("/inspect.sock");
    InspectionClient inspector(socket);
    // In a meeting the panel shows the chat (outside one, the meetings home takes its place).
    if (!app.invoke("startMeeting") ||
        !QTest::qWaitFor([&] { return inspector.property("meetingListening").toBool(); }, 30000))
        return skipped(QStringLiteral("the meeting did not start"));
    QTest::qWait(2000); // the first frames drawn, lazy loads done

    // Asks one question answered by `answer`; returns the pings through it and until 20 more came after
    // it was done, and the time from its last piece to the app seen done (-1 when that piece never went out).
    int asked = 0;
    const auto ask = [&](Answer answer, qint64 &shownMs, const QString &perfName) -> std::optional<Pings> {
        player.set(std::move(answer));
        const std::unique_ptr<QProcess> perf = startPerf(appPid, perfName);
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
        stopPerf(perf.get());
        return pingsOf(pinger.samples());
    };

    if (memoryMode) return measureMemory(app, inspector, player, cloud, standIn, runs);
    if (pauseMode) return measurePause(app, inspector, player, cloud, standIn, runs);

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
