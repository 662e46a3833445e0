/*
 * Merges a burst of requests into one delayed heap trim on the global thread pool; clearing
 * m_pending in the callback lets the next request schedule another.
 */
#include "support/FreeMemoryRelease.h"

#include <QThreadPool>

#include <malloc.h>

FreeMemoryRelease::FreeMemoryRelease(Clock &clock, qint64 delayMs, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_delayMs(delayMs)
{
}

void FreeMemoryRelease::request()
{
    if (m_pending != 0) return;
    m_pending = m_clock.schedule(m_delayMs, this, [this] {
        m_pending = 0;
        ++m_started;
        QThreadPool::globalInstance()->start(&FreeMemoryRelease::releaseNow);
    });
}

void FreeMemoryRelease::releaseNow()
{
    malloc_trim(0);
}
