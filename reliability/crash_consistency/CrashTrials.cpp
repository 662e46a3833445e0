/*
 * Runs kill trials one after another over a single store folder. Each trial zeroes the progress
 * record, starts the executable as a child, waits until it reports ready, sleeps a random delay,
 * then kills and reaps it. The store is then read back and its version compared with the last save
 * begun and the last one returned. Parent and child share only the mapped record and the files on
 * disk.
 */
#include "CrashTrials.h"

#include "CrashSubjects.h"
#include "SaveProgress.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

// Starts `executable` with `arguments`; its pid, or -1.
pid_t spawn(const QString &executable, const QStringList &arguments)
{
    // Owns the encoded strings that argv points into, so it has to stay alive and unchanged until
    // posix_spawn has returned.
    QList<QByteArray> storage{QFile::encodeName(executable)};
    for (const QString &argument : arguments)
        storage.append(QFile::encodeName(argument));
    QList<char *> argv;
    for (QByteArray &each : storage)
        argv.append(each.data());
    argv.append(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, so anything but 0 is a
    // failure. The executable is taken as a path, not searched for in PATH.
    if (::posix_spawn(&pid, argv.first(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Files the loading code moved aside as damaged.
QStringList setAsideFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.corrupt*")}, QDir::Files | QDir::Hidden);
}

// Files a write had under a temporary name (".<name>.<random>") when it was killed.
QStringList temporaryFiles(const QString &folder)
{
    QStringList found;
    // Goes into subfolders too, while setAsideFiles looks only at the folder itself.
    QDirIterator it(folder, {QStringLiteral(".*")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

} // namespace

CrashTrials::CrashTrials(QString executable, QString mode, QString folder, quint32 seed, int maxDelayMicroseconds)
    : m_executable(std::move(executable))
    , m_mode(std::move(mode))
    , m_folder(std::move(folder))
    , m_seed(seed)
    , m_maxDelay(maxDelayMicroseconds)
{
}

CrashTrials::Figures CrashTrials::run(int count)
{
    Figures figures;
    // The same seed and maximum give the same sequence of delays, though what the child has
    // reached by then still varies with scheduling.
    QRandomGenerator random(m_seed);
    const QString storeFolder = m_folder + QStringLiteral("/store");
    const QString progressPath = m_folder + QStringLiteral("/progress");
    QDir().mkpath(storeFolder);
    const std::unique_ptr<CrashSubject> subject = CrashSubjects::make(m_mode);
    qint64 known = 0; // the version the files held after the previous trial

    auto fail = [&](int trial, int delay, const QString &why) {
        ++figures.lostOrCorrupt;
        figures.failures.append(QStringLiteral("trial %1 (delay %2 µs): %3").arg(trial).arg(delay).arg(why));
    };

    for (int trial = 1; trial <= count && figures.lostOrCorrupt == 0; ++trial) {
        ++figures.trials;
        // bounded() excludes its upper limit; adding 1 makes the maximum reachable, so 5000 gives
        // delays from 0 to 5000.
        const int delay = int(random.bounded(quint32(m_maxDelay) + 1));
        // Zeroed for every trial; otherwise the ready mark of the previous child would end the
        // wait at once.
        SaveProgress *progress = SaveProgress::map(progressPath, true);
        if (!progress) {
            fail(trial, delay, QStringLiteral("the progress file could not be mapped"));
            break;
        }
        const pid_t child = spawn(m_executable, {QStringLiteral("--child"), m_mode, storeFolder, progressPath});
        if (child < 0) {
            SaveProgress::unmap(progress);
            fail(trial, delay, QStringLiteral("the child could not be started"));
            break;
        }
        // The delay counts from the moment saving begins, so start-up time never hides the kill.
        QElapsedTimer waited;
        waited.start();
        int status = 0;
        bool exited = false;
        while (progress->ready.load() == 0 && waited.elapsed() < 30'000) {
            // Notices a child that ends before it is ready, and reaps it. Its pid may then be
            // reused, so the kill below is skipped.
            if (::waitpid(child, &status, WNOHANG) == child) {
                exited = true;
                break;
            }
            QThread::usleep(200);
        }
        // A child that is still not ready after 30 seconds is killed here as well, and reported as
        // a failure below.
        if (!exited) {
            QThread::usleep(delay);
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        const qint64 started = progress->started.load();
        const qint64 completed = progress->completed.load();
        const bool inStage = progress->stage.load() == 1;
        const bool ready = progress->ready.load() != 0;
        SaveProgress::unmap(progress);
        if (exited || !ready) {
            fail(trial, delay,
                 QStringLiteral("the child stopped by itself (status %1) after version %2").arg(status).arg(completed));
            break;
        }

        // The numbers differ only while a save is under way: started 7 with completed 6 means the
        // kill cut version 7 short.
        const bool duringWrite = started != completed;
        if (duringWrite) ++figures.killsDuringWrite;
        if (duringWrite && inStage) ++figures.killsInStage;
        figures.saves += started - known;
        // Reading comes before both clean-ups: the loading code has to meet the files as the kill
        // left them, and it is what moves damaged ones aside.
        const CrashSubject::Reading reading = subject->read(storeFolder);
        const QStringList aside = setAsideFiles(storeFolder);
        for (const QString &path : temporaryFiles(storeFolder)) {
            ++figures.leftBehind;
            QFile::remove(path);
        }
        if (!aside.isEmpty()) {
            ++figures.setAside;
            for (const QString &name : aside)
                QFile::remove(storeFolder + QLatin1Char('/') + name);
        }
        // With started 7 and completed 6, either version is accepted: 7 may have reached the disk
        // before its save returned. With both at 7, reading 6 is a failure, because a save that
        // had returned is lost.
        if (!reading.fault.isEmpty()) {
            fail(trial, delay, reading.fault);
        } else if (reading.sequence == started) {
            ++figures.atLastSave;
        } else if (duringWrite && reading.sequence == completed) {
            ++figures.atOneBefore;
        } else {
            fail(trial, delay,
                 QStringLiteral("version %1 read back; the last save begun was %2, the last returned %3%4")
                     .arg(reading.sequence)
                     .arg(started)
                     .arg(completed)
                     .arg(aside.isEmpty() ? QString() : QStringLiteral(" (set aside: ") + aside.join(", ") + ')'));
        }
        // The next child goes on from this version, so the next trial counts its saves from here.
        known = reading.sequence;
    }
    return figures;
}
