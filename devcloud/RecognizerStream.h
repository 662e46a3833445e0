#pragma once

#include "support/Clock.h"

#include <QObject>
#include <QThread>

namespace devcloud {

class RecognizerWorker;

// The recogniser of one speech-to-text connection: frames go to a decoder on a thread of its own, the
// texts come back on the owner's thread in order. An utterance ends where the decoder hears speech end,
// or when no frame has come for `idleMs`.
class RecognizerStream : public QObject {
    Q_OBJECT
public:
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
    QThread m_thread;
    RecognizerWorker *m_worker;
    ClockTimer m_idle;
};

} // namespace devcloud
