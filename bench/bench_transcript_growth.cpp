// The main thread's cost of one transcript line as a meeting grows. The real central state and the real
// overlay (its QML) listen to a meeting while lines arrive as the meeting service hands them over: two
// interim revisions, then the final line, both speakers taking turns, a question every few lines, one
// line every 4 s of the meeting's (virtual) clock. Each line's main-thread CPU time covers its updates
// and the frames that show them. Reported as median and p90 over a window of lines at minute 1 and at
// minute 120 (about 1,800 lines in), and their ratio; a flat meeting keeps it near 1.
//   bench_transcript_growth [panel|page] [lines]
//     panel  the assistant panel while listening: the mini transcript and the quick-action chips
//     page   the transcript page open over the panel
#include "AccountFixture.h"
#include "AppStateServices.h"
#include "BenchSupport.h"
#include "MeetingStart.h"
#include "WavFileCapture.h"

#include "app/AppState.h"
#include "app/ListeningState.h"
#include "app/QuestionsState.h"
#include "chat/OverlayRootController.h"
#include "overlay/MainWindowController.h"
#include "overlay/OverlayNavigation.h"
#include "transcription/TranscriptSegments.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int lineEveryMs = 4000;
constexpr int windowLines = 15;      // one minute of lines
constexpr int serviceKeptLines = 80; // the meeting service keeps this many committed lines
constexpr int listeningKeptCharacters = 12000;

const QStringList remoteLines = {
    QStringLiteral("Thanks for joining, let's start with a little about the work you do today."),
    QStringLiteral("We run a small platform team and ship twice a week, mostly Go and TypeScript."),
    QStringLiteral("The hard part for us has been the on-call load since the last migration."),
    QStringLiteral("Our product people want the new billing screens before the end of the quarter."),
};
const QStringList youLines = {
    QStringLiteral("Sure, I lead the backend side of a payments product with four engineers."),
    QStringLiteral("Most of my time goes to design reviews and keeping the release train moving."),
    QStringLiteral("We moved our queue to a managed service last year and cut pages by half."),
    QStringLiteral("I pair with the newer people on incidents so that the knowledge spreads."),
};
const QStringList topics = {
    QStringLiteral("caching"),    QStringLiteral("testing"),    QStringLiteral("code review"),
    QStringLiteral("on-call"),    QStringLiteral("hiring"),     QStringLiteral("design documents"),
    QStringLiteral("deadlines"),  QStringLiteral("mentoring"),  QStringLiteral("refactoring"),
    QStringLiteral("security"),   QStringLiteral("logging"),    QStringLiteral("performance"),
    QStringLiteral("migrations"), QStringLiteral("estimates"),  QStringLiteral("incidents"),
    QStringLiteral("releases"),   QStringLiteral("feedback"),   QStringLiteral("priorities"),
    QStringLiteral("onboarding"), QStringLiteral("monitoring"), QStringLiteral("API design"),
};

// Line `n` of the meeting with its speaker's prefix: turns alternate, every fifth line is a question.
QString spokenLine(int n)
{
    const bool remote = n % 2 == 0;
    const QString speaker = remote ? QStringLiteral("Remote: ") : QStringLiteral("You: ");
    if (remote && n % 5 == 0) {
        const QString topic = topics.at(n / 5 % topics.size());
        return speaker + QStringLiteral("How do you approach %1 in your team, say in meeting %2?").arg(topic).arg(n);
    }
    const QStringList &pool = remote ? remoteLines : youLines;
    return speaker + pool.at(n / 2 % pool.size()) + QStringLiteral(" (%1)").arg(n);
}

// The words of `line` up to `share` of them, as an interim result has them.
QString interim(const QString &line, double share)
{
    const QStringList words = line.split(u' ');
    return words.mid(0, std::max<qsizetype>(2, qsizetype(double(words.size()) * share))).join(u' ');
}

// The real overlay over the central state, signed in to the in-process cloud stand-in, in a meeting that
// listens (no audio is played: the lines come from `feed`).
struct Meeting {
    AccountFixture account;
    std::shared_ptr<WavFileCapture> capture = std::make_shared<WavFileCapture>(PCMBuffer{});
    AppStateServices appServices{account, [this] { return capture; }};
    AppState appState{appServices.services};
    MainWindowController controller{*account.settings, *account.auth, account.clock};
    OverlayNavigation navigation{controller, *account.settings};
    QStringList committed; // as the meeting service keeps them
    // The stand-in on a thread of its own, so that this thread's time is the client's.
    std::unique_ptr<bench::OwnThread> standIn;

    Meeting()
    {
        controller.setNavigation(&navigation);
        controller.setInterviews(&appServices.interviews, [this] { return appServices.interviews.isActive(); });
        controller.installOverlay(QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Chat/OverlayPanel.qml")), appState);
        account.signIn();
        standIn = std::make_unique<bench::OwnThread>(account.cloud);
    }
    QQuickWindow &window() { return *controller.mainWindow(); }

    bool start()
    {
        account.settings->setRecordingConsentAcknowledged(true);
        account.settings->setLiveTranscriptionEnabled(true);
        auto *rootController = window().findChild<OverlayRootController *>();
        if (!rootController) return false;
        QSignalSpy focused(rootController, &OverlayRootController::inputFocusRequested);
        controller.bringToFront();
        if (!QTest::qWaitForWindowExposed(&window()) || (focused.isEmpty() && !focused.wait(10000))) return false;
        return startMeetingThroughSetup(appServices.interviews, account) &&
               account.advanceUntil([this] { return appState.listening().meetingListening(); });
    }

    // What the meeting service publishes, and what the listening state does with it.
    void publish(const QString &partial)
    {
        QStringList lines = committed;
        if (!partial.isEmpty() && (lines.isEmpty() || lines.last() != partial)) lines.append(partial);
        const QString transcript = lines.join(u'\n');
        const QString latest = lines.isEmpty() ? QString() : lines.last();
        appState.listening().setTranscript(transcript.right(listeningKeptCharacters),
                                           TranscriptSegments::compressRepeatingPhrases(latest));
        appState.questions().updateDynamicActions();
    }
    void commit(const QString &line)
    {
        committed.append(line);
        while (committed.size() > serviceKeptLines)
            committed.removeFirst();
        appState.questions().handleCommittedTranscriptLine(line);
        publish(QString());
    }
    void frame()
    {
        QCoreApplication::processEvents();
        window().grabWindow();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One line of speech: its interim revisions then its final, each shown in a frame, then the clock
    // moves to the next line.
    void speak(int n, bool draw)
    {
        const QString line = spokenLine(n);
        for (const double share : {0.4, 0.8}) {
            publish(interim(line, share));
            if (draw) frame();
        }
        commit(line);
        if (draw) frame();
        account.clock.advance(lineEveryMs);
        if (!draw) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

double threadCpuMs()
{
    return double(bench::cpuNs(CLOCK_THREAD_CPUTIME_ID)) / 1e6;
}

QList<double> measureWindow(Meeting &meeting, int &next, int lines)
{
    QList<double> costs;
    for (int i = 0; i < lines; ++i) {
        const double start = threadCpuMs();
        meeting.speak(next++, true);
        costs.append(threadCpuMs() - start);
    }
    return costs;
}

int run(const QString &scene, int totalLines)
{
    Meeting meeting;
    if (!meeting.start()) {
        std::fprintf(stderr, "the meeting did not start listening\n");
        return 1;
    }
    if (scene == u"page") {
        meeting.navigation.show(OverlayNavigation::Destination::Transcript);
        meeting.frame();
    }
    int next = 0;
    // Minute 1: its first lines warm the views; the window is the minute's last lines.
    for (; next < 3; ++next)
        meeting.speak(next, true);
    const bench::Spread first = bench::spreadOf(measureWindow(meeting, next, windowLines));
    while (next < totalLines - windowLines)
        meeting.speak(next++, false);
    meeting.frame();
    const bench::Spread late = bench::spreadOf(measureWindow(meeting, next, windowLines));

    std::printf("scene %s, %d lines (%d interim revisions and a final each, one every %d s of meeting time)\n",
                qPrintable(scene), next, 2, lineEveryMs / 1000);
    std::printf("%-34s %10s %10s\n", "main thread CPU per line [ms]", "median", "p90");
    std::printf("%-34s %10.2f %10.2f\n", "minute 1", first.median, first.p90);
    std::printf("%-34s %10.2f %10.2f\n", qPrintable(QStringLiteral("minute %1").arg(next * lineEveryMs / 60000)),
                late.median, late.p90);
    const double ratio = first.median > 0 ? late.median / first.median : 0;
    std::printf("%-34s %10.2f %10.2f\n", "ratio", ratio, first.p90 > 0 ? late.p90 / first.p90 : 0);
    bench::tableRow(QStringLiteral("transcript line at minute 120 (%1)").arg(scene),
                    QStringLiteral("%1 ms vs %2 ms (x%3)")
                        .arg(late.median, 0, 'f', 2)
                        .arg(first.median, 0, 'f', 2)
                        .arg(ratio, 0, 'f', 2),
                    QStringLiteral("x1.2 or less"), QStringLiteral("median main-thread CPU per line"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const QString scene = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("panel");
    const int lines = argc > 2 ? std::max(60, std::atoi(argv[2])) : 1815;
    if (scene != u"panel" && scene != u"page") {
        std::fprintf(stderr, "usage: bench_transcript_growth [panel|page] [lines]\n");
        return 2;
    }
    // Inside the event loop, as the app runs. Its lines do not return to the loop, so each line lets the
    // objects deleted later go itself.
    int status = 0;
    QTimer::singleShot(0, &app, [&] {
        status = run(scene, lines);
        app.quit();
    });
    app.exec();
    return status;
}
