/*
 * Stretches the base clock's time by a fixed rate, counted from the start values taken at
 * construction: elapsedMs() multiplies, now() adds that to the start date, and schedule() divides
 * delays before the base clock runs them.
 */
#include "support/ScaledClock.h"

#include <cmath>

ScaledClock::ScaledClock(Clock &base, double rate)
    : m_base(base)
    , m_rate(rate)
    , m_startedAt(base.now())
    , m_startedElapsedMs(base.elapsedMs())
{
    Q_ASSERT(rate > 0);
}

QDateTime ScaledClock::now() const
{
    return m_startedAt.addMSecs(elapsedMs());
}

qint64 ScaledClock::elapsedMs() const
{
    // Rounded down, so time not yet fully reached is not reported.
    return qint64(std::floor(double(m_base.elapsedMs() - m_startedElapsedMs) * m_rate));
}

// At rate 60, a delay of 1000 ms becomes 17 ms on the base clock (16.67 rounded up).
Clock::CallId ScaledClock::schedule(qint64 delayMs, QObject *context, std::function<void()> action)
{
    // Rounded up, so that a call never runs before its scaled time has come.
    const qint64 baseDelayMs = delayMs <= 0 ? 0 : qint64(std::ceil(double(delayMs) / m_rate));
    return m_base.schedule(baseDelayMs, context, std::move(action));
}

void ScaledClock::cancel(CallId id)
{
    m_base.cancel(id);
}
