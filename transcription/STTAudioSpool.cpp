/*
 * Queues speech frames with a running total of their duration, drops the oldest past a cap and
 * releases the rest at a limited pace. enqueue() adds at the back, dequeueSendable() takes from
 * the front once the pace anchor is reached, and putBack() returns a frame whose sending failed.
 * One mutex guards the queue, the total and the anchor.
 */
#include "transcription/STTAudioSpool.h"

#include "transcription/STTTrace.h"

#include <cmath>

STTAudioSpool::STTAudioSpool(quint64 capMs, double maxDrainRate, STTTrace &trace)
    : m_capMs(capMs)
    , m_maxDrainRate(maxDrainRate)
    , m_trace(trace)
{
}

void STTAudioSpool::enqueue(const QByteArray &pcm, quint64 nowMs)
{
    // Whole milliseconds, rounded down: fewer than 32 bytes are dropped and use no sequence
    // number.
    const quint64 durationMs = quint64(pcm.size()) / 32;
    if (durationMs == 0) return;
    quint64 droppedMs = 0;
    {
        QMutexLocker lock(&m_lock);
        m_frames.push_back(Frame{m_nextCaptureSeq++, nowMs, durationMs, pcm});
        m_bufferedMs += durationMs;
        while (m_bufferedMs > m_capMs && !m_frames.empty()) {
            droppedMs += m_frames.front().durationMs;
            m_bufferedMs -= m_frames.front().durationMs;
            m_frames.pop_front();
        }
    }
    // Recorded after the spool's lock is released, as one event for the sum dropped.
    if (droppedMs > 0)
        m_trace.record(STTTraceEvent::Kind::spoolOverflow, [&](STTTraceEvent &e) { e.durationMs = droppedMs; });
}

std::optional<STTAudioSpool::Frame> STTAudioSpool::dequeueSendable(quint64 nowMs)
{
    QMutexLocker lock(&m_lock);
    if (m_frames.empty() || nowMs < m_paceAnchorMs) return std::nullopt;
    Frame frame = std::move(m_frames.front());
    m_frames.pop_front();
    m_bufferedMs -= frame.durationMs;
    // At a rate of 4, a 100 ms frame closes the gate for 25 ms.
    m_paceAnchorMs = std::max(m_paceAnchorMs, nowMs) + quint64(std::ceil(double(frame.durationMs) / m_maxDrainRate));
    return frame;
}

void STTAudioSpool::putBack(Frame frame)
{
    // The anchor stays where the take moved it, and the cap is not applied until the next
    // enqueue().
    QMutexLocker lock(&m_lock);
    m_bufferedMs += frame.durationMs;
    m_frames.push_front(std::move(frame));
}

quint64 STTAudioSpool::backlogMs() const
{
    QMutexLocker lock(&m_lock);
    return m_bufferedMs;
}

std::optional<quint64> STTAudioSpool::nextEligibleAtMs() const
{
    QMutexLocker lock(&m_lock);
    if (m_frames.empty()) return std::nullopt;
    return m_paceAnchorMs;
}
