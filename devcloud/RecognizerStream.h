#pragma once

#include "support/Clock.h"

#include <QObject>
#include <QThread>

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
    ClockTimer m_idle;
    qint64 m_quietMs = 0; // since the last frame, counted in whole idle intervals
};

} // namespace devcloud
