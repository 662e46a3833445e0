/*
 * Compares successive snapshots of the running processes to find watched applications that have
 * gone. start() takes the first snapshot, each timer tick runs look(), which compares and replaces
 * it, and stop() clears it. An application not seen in the earlier snapshot is never reported.
 */
#include "interview/MeetingAppWatcher.h"

#include "support/Clock.h"

#include <algorithm>

namespace {

bool runs(const MeetingApplication &application, const QList<RunningProcess> &processes)
{
    // One matching process is enough, so an application with several processes counts as running
    // until the last is gone. Empty names are skipped.
    return std::ranges::any_of(processes, [&](const RunningProcess &process) {
        return (application.processId > 0 && process.pid == application.processId) ||
               (!process.executable.isEmpty() &&
                application.binaries.contains(process.executable, Qt::CaseInsensitive)) ||
               (!process.name.isEmpty() && application.binaries.contains(process.name, Qt::CaseInsensitive));
    });
}

} // namespace

MeetingAppWatcher::MeetingAppWatcher(Clock &clock, ProcessSource processes, QList<MeetingApplication> watched,
                                     QObject *parent)
    : QObject(parent)
    , m_processes(std::move(processes))
    , m_watched(std::move(watched))
    , m_timer(new ClockTimer(clock, this))
{
    m_timer->setInterval(pollIntervalMs);
    connect(m_timer, &ClockTimer::timeout, this, &MeetingAppWatcher::look);
}

void MeetingAppWatcher::start()
{
    // Without this baseline, an application that quit before the first tick would go unnoticed.
    m_last = m_processes();
    m_timer->start();
}

void MeetingAppWatcher::stop()
{
    m_timer->stop();
    m_last.clear();
}

QStringList MeetingAppWatcher::quitBetween(const QList<RunningProcess> &before, const QList<RunningProcess> &now,
                                           const QList<MeetingApplication> &watched)
{
    QStringList quit;
    for (const MeetingApplication &application : watched)
        if (runs(application, before) && !runs(application, now)) quit.append(application.displayName);
    return quit;
}

void MeetingAppWatcher::look()
{
    QList<RunningProcess> now = m_processes();
    const QStringList quit = quitBetween(m_last, now, m_watched);
    // Stored before the signals go out, so a slot that calls stop() or start() does not have its
    // snapshot overwritten.
    m_last = std::move(now);
    for (const QString &name : quit)
        emit this->quit(name);
}
