#pragma once

#include "support/Clock.h"

#include <QList>
#include <QPointer>

// A clock that moves only when told to: advance() runs every call that falls due, in time order, with
// now() set to each call's due time while it runs. Main thread only.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));

    QDateTime now() const override { return m_start.addMSecs(m_elapsedMs); }
    qint64 elapsedMs() const override { return m_elapsedMs; }
    CallId schedule(qint64 delayMs, QObject *context, std::function<void()> action) override;
    void cancel(CallId id) override;

    void advance(qint64 ms);
    int pendingCount() const { return int(m_calls.size()); }

private:
    struct Call {
        CallId id;
        qint64 dueMs;
        QPointer<QObject> context;
        std::function<void()> action;
    };

    QDateTime m_start;
    qint64 m_elapsedMs = 0;
    CallId m_nextId = 0;
    QList<Call> m_calls;
};
