// Kills a process with SIGKILL at random points of its saves and checks every store reopens at its last
// save or the one before, never corrupt, never silently empty, never older.
//
//   quillet-crash-consistency [--trials N] [--seed S] [--max-delay-us D] [--keep]
//                             [interview|interview-end|library|imports|settings ...]
//
// Exits 0 when no trial lost or corrupted anything. The child side (--child MODE FOLDER PROGRESS) is the
// same executable, started by the parent for each trial.
#include "CrashSubjects.h"
#include "CrashTrials.h"
#include "SaveProgress.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Opens the store, then saves version after version until killed.
int runChild(const QString &mode, const QString &folder, const QString &progressPath)
{
    SaveProgress *progress = SaveProgress::map(progressPath, false);
    const std::unique_ptr<CrashSubject> subject = CrashSubjects::make(mode);
    if (!progress || !subject) return 2;
    // Handed over before open(), so the pointer into the shared progress is already in place when
    // the store first does any work.
    subject->setStage(&progress->stage);
    const CrashSubject::Reading opened = subject->open(folder);
    // Without a readable starting version there is nothing to count from, so the child leaves with
    // 3 and never sets ready.
    if (!opened.fault.isEmpty()) {
        std::fprintf(stderr, "child: %s\n", qPrintable(opened.fault));
        return 3;
    }
    // Both counters get the opened version before ready is set, so whoever sees ready as 1 also
    // finds a valid baseline in them.
    progress->started.store(opened.sequence);
    progress->completed.store(opened.sequence);
    progress->ready.store(1);
    // There is no normal way out: the loop ends by the kill or by a failed save. Opened at 7, it
    // stores started = 8, saves, then stores completed = 8. A kill in between leaves started 8 and
    // completed 7, which marks version 8 as in flight; equal counters mean no save was under way.
    // Moving either store across save() would blur that distinction.
    for (qint64 sequence = opened.sequence + 1;; ++sequence) {
        progress->started.store(sequence);
        if (!subject->save(sequence)) {
            std::fprintf(stderr, "child: version %lld was not saved\n", static_cast<long long>(sequence));
            return 4;
        }
        progress->completed.store(sequence);
    }
}

void print(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    // Flushed line by line, because stdout is block-buffered when piped and results would
    // otherwise appear late in a long run.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    // Checked before the parser is set up: --child is not one of its options, and process() would
    // end the program with an error on it. The count of five includes the program name.
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("--child"))
        return runChild(arguments.at(2), arguments.at(3), arguments.at(4));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("trials"), QStringLiteral("Trials per store."), QStringLiteral("n"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Seed of the random delays."), QStringLiteral("s")});
    parser.addOption({QStringLiteral("max-delay-us"), QStringLiteral("Longest delay before the kill."),
                      QStringLiteral("us"), QStringLiteral("40000")});
    parser.addOption({QStringLiteral("keep"), QStringLiteral("Keep the trial folders.")});
    parser.addPositionalArgument(QStringLiteral("stores"), CrashSubjects::modes.join(QStringLiteral(", ")));
    parser.process(app);

    QStringList modes = parser.positionalArguments();
    if (modes.isEmpty()) modes = CrashSubjects::modes;
    // Every name is checked before the first trial, so a typo in the last one costs no finished
    // runs.
    for (const QString &mode : modes)
        if (!CrashSubjects::modes.contains(mode)) {
            std::fprintf(stderr, "unknown store: %s\n", qPrintable(mode));
            return 2;
        }
    const int trials = parser.value(QStringLiteral("trials")).toInt();
    const int maxDelay = parser.value(QStringLiteral("max-delay-us")).toInt();
    // The seed is drawn at random unless given, and printed below either way, so a failing run's
    // delays can be repeated with --seed. Each store's runner starts from this same seed.
    const quint32 seed = parser.isSet(QStringLiteral("seed")) ? parser.value(QStringLiteral("seed")).toUInt()
                                                              : QRandomGenerator::global()->generate();
    print(QStringLiteral("seed %1, delays 0-%2 µs after saving begins").arg(seed).arg(maxDelay));

    bool clean = true;
    for (const QString &mode : modes) {
        QTemporaryDir folder;
        // One folder per store, deleted at the end of its loop pass unless --keep is given.
        folder.setAutoRemove(!parser.isSet(QStringLiteral("keep")));
        CrashTrials runner(QCoreApplication::applicationFilePath(), mode, folder.path(), seed, maxDelay);
        const CrashTrials::Figures figures = runner.run(trials);
        const QString stage = CrashSubjects::stageTitle(mode);
        // Chained arg() calls fill the lowest-numbered marker left, not the next one in the text.
        // The stage is therefore the ninth argument though it is printed after %3, and it vanishes
        // when the store has no stage title.
        print(
            QStringLiteral("%1: trials %2, kills during a write %3%9, recovered at last save %4, at the one before %5, "
                           "lost/corrupt = %6 (set aside %7, versions saved %8, temporary files left %10)")
                .arg(CrashSubjects::title(mode))
                .arg(figures.trials)
                .arg(figures.killsDuringWrite)
                .arg(figures.atLastSave)
                .arg(figures.atOneBefore)
                .arg(figures.lostOrCorrupt)
                .arg(figures.setAside)
                .arg(figures.saves)
                .arg(stage.isEmpty() ? QString() : QStringLiteral(" (%1 %2)").arg(stage).arg(figures.killsInStage))
                .arg(figures.leftBehind));
        for (const QString &failure : figures.failures)
            print(QStringLiteral("  FAILED %1").arg(failure));
        // Failures keep the folder even without --keep. The remaining stores still run, and the
        // exit code turns to 1 at the end.
        if (!figures.failures.isEmpty()) {
            folder.setAutoRemove(false);
            print(QStringLiteral("  files kept in %1").arg(folder.path()));
            clean = false;
        }
    }
    return clean ? 0 : 1;
}
