#pragma once

#include "support/Clock.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <functional>

// The clock on Qt's timers. A coarse timer may fire up to 5 % before its interval, so each call checks the
// time left on `monotonicMs` when woken and waits out the rest: nothing runs before its delay has passed,
// which a server's Retry-After relies on.
class TimerClock final : public Clock {
public:
    // `monotonicMs` defaults to a steady clock started here.
    explicit TimerClock(std::function<qint64()> monotonicMs = {});

    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 elapsedMs() const override { return m_monotonicMs(); }
    CallId schedule(qint64 delayMs, QObject *context, std::function<void()> action) override;
    void cancel(CallId id) override;

private:
    void wake(CallId id, QTimer *timer, qint64 dueMs, const std::function<void()> &action);

    std::function<qint64()> m_monotonicMs;
    QMutex m_mutex;
    CallId m_nextId = 0;
    QHash<CallId, QPointer<QTimer>> m_timers;
};
