#pragma once

#include <QObject>
#include <QUuid>

#include <functional>

class Clock;
class ClockTimer;

// Collects an answer's streamed deltas and moves them into its chat entry at most every 100 ms, so the
// chat redraws a few times a second however fast the text comes.
class StreamingTextBuffer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 flushDelayMs = 100;

    // `apply(id, text)` appends text to the entry with that id; false when there is no such entry.
    StreamingTextBuffer(Clock &clock, std::function<bool(const QUuid &, const QString &)> apply,
                        QObject *parent = nullptr);

    void append(const QString &delta, const QUuid &assistantID);
    // Moves the pending text now; kept pending when the entry does not exist (yet).
    bool flush(const QUuid &assistantID);
    void clear();
    QString pending() const { return m_pending; }

private:
    Clock &m_clock;
    std::function<bool(const QUuid &, const QString &)> m_apply;
    ClockTimer *m_timer;
    QUuid m_scheduledFor;
    QString m_pending;
};
