#pragma once

#include "support/Clock.h"

// A clock that runs `rate` times faster than the one beneath it, from the moment it is made: a long meeting's
// timers, checkpoints and time stamps in a fraction of the time (development runs only).
class ScaledClock final : public Clock {
public:
    ScaledClock(Clock &base, double rate);

    QDateTime now() const override;
    qint64 elapsedMs() const override;
    CallId schedule(qint64 delayMs, QObject *context, std::function<void()> action) override;
    void cancel(CallId id) override;

private:
    Clock &m_base;
    double m_rate;
    QDateTime m_startedAt;
    qint64 m_startedElapsedMs;
};

// Development runs, before anything reads the clock: Clock::system() answers with `clock` from then on.
// `clock` must outlive every user of the system clock (keep it static).
void replaceSystemClock(Clock &clock);
