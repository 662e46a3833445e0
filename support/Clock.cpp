#include "support/Clock.h"
#include "support/ScaledClock.h"
#include "support/TimerClock.h"

#include <QCoroSignal>

#include <atomic>

namespace {

// Wakes its sleeper once: a second emission before the queued resumption ran would resume twice.
class Waker : public QObject {
    Q_OBJECT
public:
    void wake(bool completed)
    {
        if (m_woken) return;
        m_woken = true;
        emit woken(completed);
    }
signals:
    void woken(bool completed);

private:
    bool m_woken = false;
};

} // namespace

namespace {

std::atomic<Clock *> replacedSystem = nullptr;

} // namespace

Clock &Clock::system()
{
    if (Clock *replaced = replacedSystem.load(std::memory_order_acquire)) return *replaced;
    static TimerClock clock;
    return clock;
}

void replaceSystemClock(Clock &clock)
{
    replacedSystem.store(&clock, std::memory_order_release);
}

QCoro::Task<bool> Clock::sleep(qint64 delayMs, CancelToken token)
{
    if (token.isCancelled()) co_return false;
    // The waker outlives this frame (the coroutine may resume inside its signal emission), and nothing
    // after the await touches the clock, which may be gone by the time a cancelled sleep resumes.
    auto *waker = new Waker;
    const CallId id = schedule(delayMs, waker, [waker] { waker->wake(true); });
    token.onCancel(waker, [this, waker, id] {
        cancel(id);
        waker->wake(false);
    });
    const bool completed = co_await qCoro(waker, &Waker::woken);
    waker->disconnect();
    waker->deleteLater();
    co_return completed;
}

ClockTimer::ClockTimer(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

ClockTimer::~ClockTimer()
{
    stop();
}

void ClockTimer::start()
{
    stop();
    m_pending = m_clock.schedule(m_intervalMs, this, [this] { fire(); });
}

void ClockTimer::start(qint64 ms)
{
    m_intervalMs = ms;
    start();
}

void ClockTimer::stop()
{
    if (m_pending == 0) return;
    m_clock.cancel(m_pending);
    m_pending = 0;
}

void ClockTimer::fire()
{
    m_pending = 0;
    if (!m_singleShot) m_pending = m_clock.schedule(m_intervalMs, this, [this] { fire(); });
    emit timeout();
}

#include "Clock.moc"
