#include "devcloud/RecognizerStream.h"

#include "devcloud/SpeechRecognizer.h"

#include <memory>

namespace devcloud {

// Lives on the stream's thread; every call arrives queued, so frames are decoded in the order received.
class RecognizerWorker : public QObject {
    Q_OBJECT
public:
    void feed(const QByteArray &frame)
    {
        if (!ensureRecognizer()) return;
        const SpeechRecognizer::Update update = m_recognizer->feed(frame);
        for (const QString &text : update.finals)
            emit final(text);
        if (update.partial) emit partial(*update.partial);
    }
    void endUtterance()
    {
        if (!ensureRecognizer()) return;
        if (auto text = m_recognizer->endUtterance()) emit final(*text);
        emit flushed();
    }
    // No frame has come for a while: a pause ends the utterance, frames stopping mid-speech only when forced.
    void endUtteranceAfterPause(bool force)
    {
        if (!ensureRecognizer()) return;
        if (!force && m_recognizer->inSpeech())
            emit stillSpeaking();
        else
            endUtterance();
    }
    void finish()
    {
        endUtterance();
        emit finished();
    }

signals:
    void partial(const QString &text);
    void final(const QString &text);
    void flushed();
    void stillSpeaking();
    void finished();
    void unavailable();

private:
    bool ensureRecognizer()
    {
        if (!m_recognizer) {
            m_recognizer = std::make_unique<SpeechRecognizer>();
            if (!m_recognizer->isValid()) emit unavailable();
        }
        return m_recognizer->isValid();
    }

    std::unique_ptr<SpeechRecognizer> m_recognizer;
};

RecognizerStream::RecognizerStream(Clock &clock, qint64 idleMs, QObject *parent)
    : QObject(parent)
    , m_worker(new RecognizerWorker)
    , m_idle(clock)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMs);
    connect(&m_idle, &ClockTimer::timeout, this, [this] { noFramesFor(m_idle.interval()); });
    connect(m_worker, &RecognizerWorker::stillSpeaking, this, [this] {
        if (!m_idle.isActive()) m_idle.start();
    });
    connect(m_worker, &RecognizerWorker::partial, this, &RecognizerStream::partial);
    connect(m_worker, &RecognizerWorker::final, this, &RecognizerStream::final);
    connect(m_worker, &RecognizerWorker::flushed, this, &RecognizerStream::flushed);
    connect(m_worker, &RecognizerWorker::finished, this, &RecognizerStream::finished);
    connect(m_worker, &RecognizerWorker::unavailable, this, &RecognizerStream::unavailable);
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("devcloud-recogniser"));
    m_thread.start();
    // The model loads while the first frames are on their way.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->endUtterance(); });
}

RecognizerStream::~RecognizerStream()
{
    m_idle.stop();
    m_closed.store(true);
    m_thread.quit();
    m_thread.wait();
    delete m_worker; // its thread has ended: nothing else touches it
}

void RecognizerStream::feed(const QByteArray &frame)
{
    m_backlogBytes.fetch_add(frame.size());
    // Runs on the worker's thread, which the destructor waits for: `this` outlives it.
    QMetaObject::invokeMethod(m_worker, [this, frame] {
        if (!m_closed.load()) m_worker->feed(frame);
        m_backlogBytes.fetch_sub(frame.size());
    });
    m_quietMs = 0;
    m_idle.start();
}

void RecognizerStream::noFramesFor(qint64 ms)
{
    m_quietMs += ms;
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, force = m_quietMs >= speechGapLimitMs] {
        worker->endUtteranceAfterPause(force);
    });
}

void RecognizerStream::finish()
{
    m_idle.stop();
    QMetaObject::invokeMethod(m_worker, &RecognizerWorker::finish);
}

} // namespace devcloud

#include "RecognizerStream.moc"
