#pragma once

#include "records/InterviewCheckpointQueue.h"
#include "records/InterviewRecord.h"
#include "records/InterviewRepository.h"
#include "support/Clock.h"

#include <QObject>

#include <QCoroTask>

#include <memory>
#include <optional>

// Drains checkpoints into the store, one save at a time, keeping only the newest unsaved copy of each record.
// A record whose save failed stays queued and is tried again after a while (or with its next checkpoint),
// so nothing a meeting recorded is dropped while the disk is full. Main thread.
class InterviewWriteQueue : public QObject {
    Q_OBJECT
public:
    InterviewWriteQueue(Clock &clock, QObject *parent = nullptr);

    void setRepository(std::shared_ptr<InterviewRepository> repository);
    void enqueue(const InterviewRecord &record);
    // Drops a waiting copy (a deleted record must not come back).
    void remove(const QUuid &id) { m_pending.remove(id); }
    bool contains(const QUuid &id) const { return m_pending.contains(id); }
    bool isRunning() const { return m_running; }
    bool hasWaiting() const { return !m_pending.isEmpty() || m_running; }
    // Returns when no save runs; every record queued before has then been tried once. Also returns when
    // the queue is destroyed: callers check their owner after it.
    QCoro::Task<> idle();
    // Tries the waiting records now, the failed ones included.
    void retryNow();

signals:
    // One save's own result: `error` is absent when it was written.
    void saved(const InterviewRecord &record, const std::optional<InterviewStorageError> &error);
    void drained();

private:
    QCoro::Task<> run();

    std::shared_ptr<InterviewRepository> m_repository;
    InterviewCheckpointQueue m_pending;
    bool m_running = false;
    ClockTimer m_retryTimer;
};
