#pragma once

#include "support/CancelToken.h"

#include <QDateTime>
#include <QObject>

#include <QCoroTask>

#include <functional>

// Time as the app sees it. Production code takes a Clock& so that tests of timers, debounces, watchdogs
// and retries run on a VirtualClock instead of sleeping.
class Clock {
public:
    using CallId = quint64;

    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;    // wall time, UTC
    virtual qint64 elapsedMs() const = 0; // monotonic milliseconds; only differences mean anything

    // Runs `action` on `context`'s thread after `delayMs`, unless cancelled first or `context` is destroyed.
    virtual CallId schedule(qint64 delayMs, QObject *context, std::function<void()> action) = 0;
    virtual void cancel(CallId id) = 0;

    // Resumes after `delayMs`, or earlier when `token` is cancelled; returns false when it was cancelled.
    QCoro::Task<bool> sleep(qint64 delayMs, CancelToken token = {});

    static Clock &system();
};

// QTimer's shape over a Clock: single-shot or repeating, restartable.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(Clock &clock, QObject *parent = nullptr);
    ~ClockTimer() override;

    void setInterval(qint64 ms) { m_intervalMs = ms; }
    qint64 interval() const { return m_intervalMs; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isActive() const { return m_pending != 0; }

    void start();
    void start(qint64 ms);
    void stop();

signals:
    void timeout();

private:
    void fire();

    Clock &m_clock;
    qint64 m_intervalMs = 0;
    bool m_singleShot = false;
    Clock::CallId m_pending = 0;
};
