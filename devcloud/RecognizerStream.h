#pragma once

#include "support/Clock.h"

#include <QObject>
#include <QThread>

#include <atomic>

namespace devcloud {

class RecognizerWorker;

// The recogniser of one speech-to-text connection: frames go to a decoder on a thread of its own, the
// texts come back on the owner's thread in order. An utterance ends where the decoder hears speech end,
// or when no frame has come for `idleMs` after audio the decoder hears as a pause. Frames that stop while
// the decoder still hears speech are late (a client's delivery stalled), not the end: such an utterance
// ends only once no frame has come for `speechGapLimitMs`.
class RecognizerStream : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 speechGapLimitMs = 10'000;

    RecognizerStream(Clock &clock, qint64 idleMs, QObject *parent = nullptr);
    ~RecognizerStream() override;

    void feed(const QByteArray &frame); // the frame is only read
    // Ends the running utterance; finished() follows its final text.
    void finish();
    // Audio received and not yet decoded: how far the decoder is behind the stream.
    qint64 backlogMs() const { return m_backlogBytes.load() / 32; }

signals:
    void partial(const QString &text);
    void final(const QString &text);
    // Every frame received so far is decoded and the running utterance ended (after a pause, or at start).
    void flushed();
    void finished();
    void unavailable(); // the decoder could not be loaded

private:
    void noFramesFor(qint64 ms);

    QThread m_thread;
    RecognizerWorker *m_worker;
    // Shared with the worker thread: what it has still to decode, and whether the stream has gone (the frames
    // queued then are dropped rather than decoded, so that closing a stream that fell behind is not held up
    // by its backlog).
    std::atomic<qint64> m_backlogBytes = 0;
    std::atomic<bool> m_closed = false;
    ClockTimer m_idle;
    qint64 m_quietMs = 0; // since the last frame, counted in whole idle intervals
};

} // namespace devcloud
