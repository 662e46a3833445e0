/*
 * Gathers deltas behind a single-shot timer: the first one starts the wait, later ones join it
 * without extending it, and the timeout flushes them to the entry the first one named.
 */
#include "app/StreamingTextBuffer.h"

#include "support/Clock.h"

StreamingTextBuffer::StreamingTextBuffer(Clock &clock, std::function<bool(const QUuid &, const QString &)> apply,
                                         QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_apply(std::move(apply))
    , m_timer(new ClockTimer(clock, this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(flushDelayMs);
    connect(m_timer, &ClockTimer::timeout, this, [this] { flush(m_scheduledFor); });
}

void StreamingTextBuffer::append(const QString &delta, const QUuid &assistantID)
{
    m_pending += delta;
    if (m_timer->isActive()) return; // deltas until then go out in the same flush
    m_scheduledFor = assistantID;
    m_timer->start();
}

bool StreamingTextBuffer::flush(const QUuid &assistantID)
{
    if (m_pending.isEmpty()) return false;
    // A refused text stays pending, and the next append() starts the timer again for another try.
    if (!m_apply(assistantID, m_pending)) return false;
    m_pending.clear();
    return true;
}

void StreamingTextBuffer::clear()
{
    m_timer->stop();
    m_pending.clear();
}
