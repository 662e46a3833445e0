#pragma once

#include "support/Clock.h"

#include <QObject>

// Hands the free pages of the malloc heap back to the system a while after much memory was let go (a
// long answer's views and buffers, a cleared chat, a meeting's record written out). The heap keeps freed
// memory for later use and gives back only what lies at its top: without this, the resident size stays at
// its peak although the memory is free. Requests within the delay are served by one release, on the thread
// pool, as trimming a large heap takes tens of milliseconds. Main thread.
class FreeMemoryRelease : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 defaultDelayMs = 2000;

    explicit FreeMemoryRelease(Clock &clock, qint64 delayMs = defaultDelayMs, QObject *parent = nullptr);

    void request();
    int releasesStarted() const { return m_started; }

    // Trims the heap now, on the calling thread.
    static void releaseNow();

private:
    Clock &m_clock;
    qint64 m_delayMs;
    Clock::CallId m_pending = 0;
    int m_started = 0;
};
