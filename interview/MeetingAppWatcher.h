#pragma once

#include "platform/RunningProcesses.h"
#include "transcription/MeetingApplication.h"

#include <QObject>
#include <QStringList>

#include <functional>

class Clock;
class ClockTimer;

// Notices a meeting application quitting: the running processes are looked at every two seconds, and a
// watched application that had a process at the last look and has none now has quit.
class MeetingAppWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 pollIntervalMs = 2'000;
    using ProcessSource = std::function<QList<RunningProcess>()>;

    MeetingAppWatcher(Clock &clock, ProcessSource processes, QList<MeetingApplication> watched,
                      QObject *parent = nullptr);

    void start(); // the first look is taken at once
    void stop();

    // The display names of the applications in `watched` that run in `before` and no more in `now`, in
    // `watched` order.
    static QStringList quitBetween(const QList<RunningProcess> &before, const QList<RunningProcess> &now,
                                   const QList<MeetingApplication> &watched);

signals:
    void quit(const QString &name);

private:
    void look();

    ProcessSource m_processes;
    QList<MeetingApplication> m_watched;
    ClockTimer *m_timer;
    QList<RunningProcess> m_last;
};
