#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// The longest gap between the ticks of a 2 ms timer on the thread that owns it since start(): how long
// that thread's event loop was held at most, whatever held it. Header-only, for the inspection socket and
// the harnesses alike.
class StallWatch : public QObject {
public:
    explicit StallWatch(QObject *parent = nullptr)
        : QObject(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestNs = std::max(m_longestNs, now - m_lastNs);
            m_lastNs = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_lastNs = 0;
        m_longestNs = 0;
        m_timer.start();
    }
    // The longest gap so far in milliseconds, the timer's own period included; the watch goes on.
    double longestMs() const { return double(std::max(m_longestNs, m_clock.nsecsElapsed() - m_lastNs)) / 1e6; }
    // The same, and the watch stops.
    double stop()
    {
        const double longest = longestMs();
        m_timer.stop();
        return longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};
