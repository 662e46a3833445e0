/*
 * Runs each scheduled action once its delay has passed, in the thread of its context object.
 * schedule() fixes the due time and files a single-shot timer under an id; wake() starts it again
 * if it fired early, and otherwise forgets it and runs the action. The mutex guards the ids and
 * the table.
 */
#include "support/TimerClock.h"

#include <QElapsedTimer>

#include <limits>
#include <memory>

namespace {

int timerInterval(qint64 ms)
{
    // QTimer counts in int milliseconds, about 24.8 days at most. A longer delay wakes at that
    // limit and wake() then waits for the rest.
    return int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
}

} // namespace

TimerClock::TimerClock(std::function<qint64()> monotonicMs)
    : m_monotonicMs(std::move(monotonicMs))
{
    if (!m_monotonicMs) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        m_monotonicMs = [started] { return started->elapsed(); };
    }
}

Clock::CallId TimerClock::schedule(qint64 delayMs, QObject *context, std::function<void()> action)
{
    const qint64 dueMs = m_monotonicMs() + std::max<qint64>(delayMs, 0);
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->moveToThread(context->thread());
    timer->setParent(context); // destroyed with its context, which also drops the call
    QMutexLocker lock(&m_mutex);
    const CallId id = ++m_nextId;
    m_timers.insert(id, timer);
    QObject::connect(timer, &QTimer::timeout, context,
                     [this, id, timer, dueMs, action = std::move(action)] { wake(id, timer, dueMs, action); });
    // A QTimer has to be started in the thread it lives in, which need not be the caller's.
    QMetaObject::invokeMethod(timer, [timer, interval = timerInterval(delayMs)] { timer->start(interval); });
    return id;
}

void TimerClock::wake(CallId id, QTimer *timer, qint64 dueMs, const std::function<void()> &action)
{
    if (const qint64 leftMs = dueMs - m_monotonicMs(); leftMs > 0) {
        // Woken early: the rest on a precise timer, which keeps to the millisecond.
        timer->setTimerType(Qt::PreciseTimer);
        timer->start(timerInterval(leftMs));
        return;
    }
    {
        // Unlocked before the action runs: an action that calls schedule() or cancel() would
        // otherwise block on this mutex.
        QMutexLocker lock(&m_mutex);
        m_timers.remove(id);
    }
    // Deferred, because the timer is still emitting and `action` lives in the lambda connected to
    // it.
    timer->deleteLater();
    action();
}

void TimerClock::cancel(CallId id)
{
    QMutexLocker lock(&m_mutex);
    if (QPointer<QTimer> timer = m_timers.take(id)) {
        timer->disconnect();
        timer->deleteLater();
    }
}
