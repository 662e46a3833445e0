// A long meeting on the real audio pipeline: the app (signed in against the cloud stand-in, its
// speech recogniser on) listens to read speech looping into the desktop's default output, and a
// question is typed now and then and answered. Every minute it samples the app's resident memory,
// open files, threads, the stand-in's speech-stream connections and the interview store's journal;
// at the end it prints the figures and fails when a goal is missed.
//   soak_meeting [minutes] [clock rate]   (default 180 minutes, rate 1); run it inside
//   scripts/lib/test-session.sh (scripts/soak.sh). With a rate above 1 the app's clock (its timers,
//   checkpoints, retries and the meeting's time) and this schedule run that much faster: the minutes are the
//   meeting's, the speech plays in real time.

#include "AppProcess.h"
#include "SpeechRecordings.h"
#include "TestEnvironment.h"
#include "bench/BenchSupport.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/STTRoutes.h"
#include "devcloud/StandardRoutes.h"
#include "records/InterviewFileStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

// Goals: memory after the first ten minutes grows by at most this much; open files and threads stay flat
// (within a few, for pooled threads that come and go); no more than one speech-stream reconnect an hour.
constexpr double memoryGrowthLimitMb = 20.0;
constexpr int fileGrowthLimit = 4;
constexpr int threadGrowthLimit = 4;
constexpr qint64 warmUpMs = 10 * 60'000;
constexpr qint64 sampleEveryMs = 60'000;
constexpr qint64 questionEveryMs = 3 * 60'000;
constexpr qint64 pauseBetweenRecordingsMs = 1500;
// At the end, the stand-in's recogniser gets this long to decode the audio it has been sent.
constexpr qint64 catchUpLimitMs = 3 * 60'000;

const QStringList questions = {QStringLiteral("What is your greatest strength?"),
                               QStringLiteral("How would you design a rate limiter?"),
                               QStringLiteral("Tell me about a time you disagreed with a colleague."),
                               QStringLiteral("Why do you want to work here?")};

struct Sample {
    qint64 atMs = 0;
    double rssMb = 0;
    double anonMb = 0;  // of which the heap and other private memory
    double fileMb = 0;  // mapped files (libraries, fonts, models)
    double shmemMb = 0; // shared memory (the display's image buffers)
    int files = 0;
    int threads = 0;
    qsizetype sttConnections = 0;
    qint64 journalBytes = 0;
    int folds = 0;
    int finals = 0;
    qint64 recogniserBacklogMs = 0; // the stand-in's decoder behind the live audio
};

double residentMb(qint64 pid)
{
    const qint64 kib = bench::residentKiB(pid);
    return kib < 0 ? -1 : double(kib) / 1024.0;
}

// One "Rss...:" line of /proc/PID/status in MB, so that a growth shows what kind of memory it is.
double statusMb(qint64 pid, QByteArrayView field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return double(line.mid(field.size()).trimmed().split(' ').first().toLongLong()) / 1024.0;
    return -1;
}

int entries(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// The interview store's journals, in bytes (the live meeting has one).
qint64 journalBytes(const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.journal")}, QDir::Files))
        total += file.size();
    return total;
}

QJsonObject appStateOf(const AppProcess &app)
{
    return app.state().value("appState").toObject();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int minutes = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 180;
    const double rate = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 1.0;
    if (rate < 1 || rate > 10) {
        std::fprintf(stderr, "soak: the clock rate is from 1 to 10\n");
        return 2;
    }
    const QString paplay = QStandardPaths::findExecutable(QStringLiteral("paplay"));
    if (qEnvironmentVariableIsEmpty("DISPLAY") || paplay.isEmpty() ||
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) != 0) {
        std::fprintf(stderr,
                     "soak: needs an X display, PulseAudio and paplay (run it in scripts/lib/test-session.sh)\n");
        return 2;
    }
    QStringList recordings;
    for (const QString &name : QDir(SpeechRecordings::folder()).entryList({QStringLiteral("*.wav")}, QDir::Files))
        recordings << QDir(SpeechRecordings::folder()).filePath(name);
    if (recordings.isEmpty()) {
        std::fprintf(stderr, "soak: needs pocketsphinx-testdata (scripts/setup-deps.sh installs it)\n");
        return 2;
    }

    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    auto *stt = cloud.findChild<devcloud::STTStreamState *>();
    stt->recognise = true;
    int finals = 0;
    QObject::connect(stt, &devcloud::STTStreamState::finalSent, [&finals] { ++finals; });
    if (!cloud.listen()) {
        std::fprintf(stderr, "soak: the stand-in cannot listen\n");
        return 2;
    }

    TestEnvironment environment;
    AppProcess app(environment);
    app.useDisplayAndTestBrowser();
    QStringList arguments{"--cloud-url", cloud.baseUrl()};
    if (rate != 1) arguments << "--clock-rate" << QString::number(rate);
    if (!app.start(arguments) || !app.signInThroughBrowser()) {
        std::fprintf(stderr, "soak: the app did not start and sign in\n");
        return 1;
    }
    const qint64 pid = app.process().processId();
    const QString interviews = environment.dataHome() + QStringLiteral("/Quillet/Interviews");
    if (!app.invoke("startMeeting") ||
        !QTest::qWaitFor([&] { return appStateOf(app).value("systemAudioActive").toBool(); }, 60'000) ||
        !QTest::qWaitFor([&] { return !stt->connections.isEmpty(); }, 60'000)) {
        std::fprintf(stderr, "soak: the meeting did not start listening\n");
        return 1;
    }
    std::printf("soak: %d minutes, app pid %lld, %lld recordings looping, a question every %lld min, the clock at "
                "%g times real time\n",
                minutes, pid, qint64(recordings.size()), questionEveryMs / 60'000, rate);
    std::fflush(stdout);

    // Speech loops into the default output, with a short pause between recordings.
    QProcess player;
    qsizetype next = 0;
    int played = 0;
    int playFailures = 0;
    const auto playNext = [&] {
        player.start(paplay, {QStringLiteral("--latency-msec=100"), recordings[next]});
        next = (next + 1) % recordings.size();
    };
    QObject::connect(&player, &QProcess::finished, [&](int code) {
        ++played;
        if (code != 0) ++playFailures;
        QTimer::singleShot(pauseBetweenRecordingsMs, playNext);
    });
    playNext();

    // A journal folds into a new snapshot: it shrinks or goes. Watched more often than sampled.
    int folds = 0;
    qint64 journalPeak = 0;
    qint64 lastJournal = journalBytes(interviews);
    QTimer foldWatch;
    QObject::connect(&foldWatch, &QTimer::timeout, [&] {
        const qint64 now = journalBytes(interviews);
        if (now < lastJournal) ++folds;
        journalPeak = std::max(journalPeak, now);
        lastJournal = now;
    });
    foldWatch.start(2000);

    int asked = 0;
    int answered = 0;
    QList<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    // The meeting's time, as the app's clock runs.
    const auto meetingMs = [&] { return qint64(double(clock.elapsed()) * rate); };
    qint64 nextQuestionMs = questionEveryMs / 2;
    qint64 nextSampleMs = sampleEveryMs;
    const qint64 totalMs = qint64(minutes) * 60'000;
    bool listening = true;
    while (nextSampleMs <= totalMs) {
        const qint64 due = std::min(nextSampleMs, nextQuestionMs);
        (void)QTest::qWaitFor([&] { return meetingMs() >= due; }, int(sampleEveryMs * 2));
        if (app.process().state() != QProcess::Running) {
            std::printf("soak: the app ended at minute %lld\n", meetingMs() / 60'000);
            listening = false;
            break;
        }
        if (meetingMs() >= nextQuestionMs) {
            nextQuestionMs += questionEveryMs;
            const int messagesBefore = appStateOf(app).value("messageCount").toInt();
            if (app.type("questionField", questions[asked % questions.size()])) {
                ++asked;
                const bool done = QTest::qWaitFor(
                    [&] {
                        const QJsonObject state = appStateOf(app);
                        return state.value("messageCount").toInt() >= messagesBefore + 2 &&
                               !state.value("isLoading").toBool();
                    },
                    60'000);
                if (done) ++answered;
            }
        }
        if (meetingMs() < nextSampleMs) continue;
        nextSampleMs += sampleEveryMs;
        const Sample sample{meetingMs(),
                            residentMb(pid),
                            statusMb(pid, "RssAnon:"),
                            statusMb(pid, "RssFile:"),
                            statusMb(pid, "RssShmem:"),
                            entries(QStringLiteral("/proc/%1/fd").arg(pid)),
                            entries(QStringLiteral("/proc/%1/task").arg(pid)),
                            stt->connections.size(),
                            journalBytes(interviews),
                            folds,
                            finals,
                            stt->recogniserBacklogMs()};
        samples << sample;
        std::printf("minute %3lld: rss %7.1f MB (anon %6.1f, file %5.1f, shmem %5.1f), files %3d, threads %3d, "
                    "speech connections %lld, journal %8lld B, folds %d, finals %d (recogniser %lld s behind), "
                    "answers %d of %d\n",
                    sample.atMs / 60'000, sample.rssMb, sample.anonMb, sample.fileMb, sample.shmemMb, sample.files,
                    sample.threads, qint64(sample.sttConnections), sample.journalBytes, sample.folds, sample.finals,
                    sample.recogniserBacklogMs / 1000, answered, asked);
        std::fflush(stdout);
    }
    foldWatch.stop();
    QObject::disconnect(&player, &QProcess::finished, nullptr, nullptr);
    player.kill();
    player.waitForFinished(5000);

    // The end is bounded whatever the stand-in's recogniser does: it gets a while to decode what it was
    // sent (on a loaded machine it falls behind the live audio), then the account signs out, which ends
    // and saves the meeting, and the app is quit as the tray's Quit item quits it.
    const QJsonObject end = appStateOf(app);
    listening = listening && end.value("meetingListening").toBool() && end.value("systemAudioActive").toBool();
    const qint64 backlogAtEndMs = stt->recogniserBacklogMs();
    (void)QTest::qWaitFor([&] { return stt->recogniserBacklogMs() == 0; }, int(catchUpLimitMs));
    const qint64 backlogLeftMs = stt->recogniserBacklogMs();
    const bool signedOut = app.invoke("auth.signOut") &&
                           QTest::qWaitFor([&] { return app.status() == AppProcess::signedOutStatus; }, 60'000);
    const bool quitAsked = app.invoke("app.requestTermination");
    const bool quit = quitAsked &&
                      QTest::qWaitFor([&] { return app.process().state() == QProcess::NotRunning; }, 120'000) &&
                      app.process().exitStatus() == QProcess::NormalExit && app.process().exitCode() == 0;
    if (app.process().state() != QProcess::NotRunning) {
        app.process().kill();
        app.process().waitForFinished(10'000);
    }

    // Ending the meeting compacts its record: the journal folds into the snapshot and goes.
    const bool foldedAtEnd = journalBytes(interviews) == 0 &&
                             !QDir(interviews).entryList({QStringLiteral("*.interview")}, QDir::Files).isEmpty();

    if (samples.isEmpty()) {
        std::printf("soak: FAILED, no sample taken\n");
        return 1;
    }
    // The baseline: the first sample at or after the first ten minutes (the first sample in a shorter run).
    const auto baseline =
        std::find_if(samples.cbegin(), samples.cend(), [](const Sample &s) { return s.atMs >= warmUpMs; });
    const Sample &first = baseline != samples.cend() ? *baseline : samples.first();
    const Sample &last = samples.last();
    double peakRss = 0;
    for (const Sample &s : samples)
        peakRss = std::max(peakRss, s.rssMb);
    const qsizetype reconnects = std::max<qsizetype>(0, last.sttConnections - 1);
    const double hours = double(last.atMs) / 3'600'000.0;
    const qint64 journalLimit = InterviewFileStore::foldJournalBytes + InterviewFileStore::foldPatchBytes;

    QStringList missed;
    const double growth = last.rssMb - first.rssMb;
    if (growth > memoryGrowthLimitMb)
        missed << QStringLiteral("memory grew %1 MB after the first ten minutes").arg(growth, 0, 'f', 1);
    if (last.files - first.files > fileGrowthLimit)
        missed << QStringLiteral("open files grew from %1 to %2").arg(first.files).arg(last.files);
    if (last.threads - first.threads > threadGrowthLimit)
        missed << QStringLiteral("threads grew from %1 to %2").arg(first.threads).arg(last.threads);
    if (double(reconnects) > std::max(1.0, hours))
        missed << QStringLiteral("%1 speech-stream reconnects").arg(reconnects);
    if (journalPeak > journalLimit)
        missed << QStringLiteral("the journal reached %1 bytes without folding").arg(journalPeak);
    if (last.finals <= first.finals && samples.size() > 1) missed << QStringLiteral("no speech was transcribed");
    if (answered < asked || asked == 0)
        missed << QStringLiteral("%1 of %2 questions answered").arg(answered).arg(asked);
    if (!foldedAtEnd) missed << QStringLiteral("the journal was not folded when the meeting ended");
    if (!listening) missed << QStringLiteral("the meeting stopped listening");
    if (!signedOut) missed << QStringLiteral("the sign-out did not finish");
    if (!quit) missed << QStringLiteral("the app did not quit cleanly");

    std::printf("\nsoak: %.0f minutes of meeting in %.0f minutes, the clock at %g times real time, on %s, %s\n",
                double(last.atMs) / 60'000.0, double(clock.elapsed()) / 60'000.0, rate,
                qPrintable(QSysInfo::machineHostName()),
                qPrintable(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)));
    std::printf("  memory (VmRSS): %.1f MB at minute %lld, %.1f MB at the end (%+.1f MB; goal within %.0f MB), "
                "peak %.1f MB\n",
                first.rssMb, first.atMs / 60'000, last.rssMb, growth, memoryGrowthLimitMb, peakRss);
    std::printf("  open files: %d then %d; threads: %d then %d\n", first.files, last.files, first.threads,
                last.threads);
    std::printf("  speech-stream connections: %lld (%lld reconnects)\n", qint64(last.sttConnections),
                qint64(reconnects));
    std::printf("  interview journal: %d folds while live, peak %lld bytes (folds at %lld), %lld bytes at the last "
                "sample, %s when the meeting ended\n",
                folds, journalPeak, InterviewFileStore::foldJournalBytes, last.journalBytes,
                foldedAtEnd ? "folded" : "NOT folded");
    std::printf("  speech: %d recordings played (%d failed), %d final lines; questions: %d answered of %d\n", played,
                playFailures, last.finals, answered, asked);
    std::printf("  end: the stand-in's recogniser %lld s behind when the speech stopped, %lld s left undecoded "
                "after the wait; signed out: %s; quit: %s\n",
                backlogAtEndMs / 1000, backlogLeftMs / 1000, signedOut ? "yes" : "NO", quit ? "clean" : "NOT clean");
    if (!missed.isEmpty()) {
        std::printf("soak: FAILED: %s\n", qPrintable(missed.join(QStringLiteral("; "))));
        return 1;
    }
    std::printf("soak: every goal met\n");
    return 0;
}
