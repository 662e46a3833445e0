#pragma once

// Small pieces the timing harnesses share: spreads of timings, a network access that notes when
// requests leave and replies start, resident memory, CPU time, and the cloud stand-in on a thread of
// its own. Header-only: each harness is one executable.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <pthread.h>

namespace bench {

struct Spread {
    double median = 0;
    double p90 = 0;
    double max = 0;
    qsizetype count = 0;
};

inline Spread spreadOf(QList<double> values)
{
    if (values.isEmpty()) return {};
    std::sort(values.begin(), values.end());
    const auto at = [&values](double q) { return values[qsizetype(q * double(values.size() - 1))]; };
    return {at(0.5), at(0.9), values.last(), values.size()};
}

// Runs the app of the build folder that QUILLET_APP_BUILD names in place of this build's, to compare two
// builds in one sitting. `App` is the tests' AppProcess, which not every harness links.
template <typename App> void useAppBuildFromEnvironment(App &app)
{
    const QString build = qEnvironmentVariable("QUILLET_APP_BUILD");
    if (build.isEmpty()) return;
    app.setExecutable(build + QStringLiteral("/tests/quillet-inspectable"));
    app.setEnvironment(QStringLiteral("QUILLET_EXECUTABLE_FOR_BROWSER"), build + QStringLiteral("/quillet"));
}

// Starts the app (this build's, or QUILLET_APP_BUILD's) on the display against the stand-in at `baseUrl` and
// signs it in through the browser stand-in; false when either did not finish.
template <typename App> bool startSignedIn(App &app, const QString &baseUrl)
{
    app.useDisplayAndTestBrowser();
    useAppBuildFromEnvironment(app);
    return app.start({QStringLiteral("--cloud-url"), baseUrl}) && app.signInThroughBrowser();
}

// One row of the summary table that bench/run.sh prints: "@row", then tab-separated columns.
inline void tableRow(const QString &what, const QString &measured, const QString &goal, const QString &note)
{
    std::printf("@row\t%s\t%s\t%s\t%s\n", qPrintable(what), qPrintable(measured), qPrintable(goal), qPrintable(note));
    std::fflush(stdout);
}

// Resident memory of a process (this one by default) in KiB, from /proc; -1 when it cannot be read.
inline qint64 residentKiB(qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// What only this process holds, in KiB (what a system monitor shows as its memory): the private clean and
// dirty pages of /proc/<pid>/smaps_rollup. Resident pages that another process maps too are left out; a
// library's pages that only this process maps are in it, so the figure moves with what else runs; its
// written part (`writtenOnly`: the private dirty pages, the heap's among them) does not. -1 when it cannot be read.
inline qint64 privateKiB(qint64 pid = 0, bool writtenOnly = false)
{
    QFile rollup(pid > 0 ? QStringLiteral("/proc/%1/smaps_rollup").arg(pid)
                         : QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly)) return -1;
    qint64 kib = 0;
    bool found = false;
    for (const QByteArray &line : rollup.readAll().split('\n'))
        if ((!writtenOnly && line.startsWith("Private_Clean:")) || line.startsWith("Private_Dirty:")) {
            kib += line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong();
            found = true;
        }
    return found ? kib : -1;
}

inline qint64 cpuNs(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

inline qint64 processCpuNs()
{
    return cpuNs(CLOCK_PROCESS_CPUTIME_ID);
}

// CPU time of each live thread of a process (this one by default) by thread id: name and nanoseconds on a CPU, from
// /proc.
struct ThreadTime {
    QString name;
    qint64 ns = 0;
};
inline QHash<qint64, ThreadTime> threadTimes(qint64 pid = 0)
{
    const QString tasks = pid > 0 ? QStringLiteral("/proc/%1/task").arg(pid) : QStringLiteral("/proc/self/task");
    QHash<qint64, ThreadTime> times;
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QStringLiteral("/%1/comm").arg(tid));
        QFile schedstat(tasks + QStringLiteral("/%1/schedstat").arg(tid));
        if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly)) continue;
        times.insert(tid.toLongLong(), {QString::fromUtf8(comm.readAll().trimmed()),
                                        schedstat.readAll().split(' ').first().toLongLong()});
    }
    return times;
}

// Notes when each request is handed to the network stack and when the first bytes of its reply's body
// are readable; its connection is made before the caller's own, so it runs first.
class TimingNetwork : public QNetworkAccessManager {
public:
    explicit TimingNetwork(const QElapsedTimer &clock)
        : m_clock(clock)
    {
    }
    QString onlyPath; // when set, only requests to this path are timed
    qint64 requestNs = -1;
    qint64 firstBytesNs = -1;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        if (!onlyPath.isEmpty() && request.url().path() != onlyPath)
            return QNetworkAccessManager::createRequest(op, request, data);
        requestNs = m_clock.nsecsElapsed();
        firstBytesNs = -1;
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, data);
        connect(reply, &QNetworkReply::readyRead, this, [this] {
            if (firstBytesNs < 0) firstBytesNs = m_clock.nsecsElapsed();
        });
        return reply;
    }

private:
    const QElapsedTimer &m_clock;
};

// Runs an object tree (the cloud stand-in) on a thread of its own, so that the harness's event loop and
// its own CPU time hold only the client's work; the tree returns to the calling thread before this ends.
class OwnThread {
public:
    explicit OwnThread(QObject &root)
        : m_root(root)
        , m_home(root.thread())
    {
        m_root.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_root, [this] { pthread_getcpuclockid(pthread_self(), &m_cpuClock); }, Qt::BlockingQueuedConnection);
    }
    ~OwnThread()
    {
        QMetaObject::invokeMethod(
            &m_root, [this] { m_root.moveToThread(m_home); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    // Runs `work` on the thread and waits for it; for settings the tree reads there.
    template <typename Work> void run(Work work)
    {
        QMetaObject::invokeMethod(&m_root, std::move(work), Qt::BlockingQueuedConnection);
    }
    qint64 cpuNs() const { return bench::cpuNs(m_cpuClock); }

private:
    QObject &m_root;
    QThread *m_home;
    QThread m_thread;
    clockid_t m_cpuClock = CLOCK_THREAD_CPUTIME_ID;
};

} // namespace bench
