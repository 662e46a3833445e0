#pragma once

#include <QByteArray>
#include <QMutex>

#include <deque>
#include <optional>

class STTTrace;

// The newest few seconds of speech frames, released no faster than a set multiple of real time so that a
// backlog after an outage does not flood the recognizer. Used from the capture thread and the main thread.
class STTAudioSpool {
public:
    struct Frame {
        quint64 captureSeq = 0;
        quint64 captureMonotonicMs = 0;
        quint64 durationMs = 0;
        QByteArray pcm; // 16-bit little-endian mono at 16 kHz, 32 bytes per millisecond
        bool operator==(const Frame &) const = default;
    };

    STTAudioSpool(quint64 capMs, double maxDrainRate, STTTrace &trace);

    void enqueue(const QByteArray &pcm, quint64 nowMs);
    std::optional<Frame> dequeueSendable(quint64 nowMs);
    // A frame taken that could not be sent goes back to the head, ahead of everything queued after it.
    void putBack(Frame frame);
    quint64 backlogMs() const;
    std::optional<quint64> nextEligibleAtMs() const;

private:
    mutable QMutex m_lock;
    std::deque<Frame> m_frames;
    quint64 m_bufferedMs = 0;
    quint64 m_nextCaptureSeq = 0;
    quint64 m_paceAnchorMs = 0;
    const quint64 m_capMs;
    const double m_maxDrainRate;
    STTTrace &m_trace;
};
