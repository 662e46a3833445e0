#include "interview/InterviewWriteQueue.h"

#include "support/Logging.h"
#include "support/SignalOrDestroyed.h"

#include <QPointer>

namespace {
// A record whose write failed is tried again after this long (and with every later checkpoint).
constexpr qint64 retryDelayMs = 10'000;
} // namespace

InterviewWriteQueue::InterviewWriteQueue(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_retryTimer(clock)
{
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(retryDelayMs);
    connect(&m_retryTimer, &ClockTimer::timeout, this, &InterviewWriteQueue::retryNow);
}

void InterviewWriteQueue::setRepository(std::shared_ptr<InterviewRepository> repository)
{
    m_repository = std::move(repository);
    retryNow(); // records kept while there was no store
}

void InterviewWriteQueue::enqueue(const InterviewRecord &record)
{
    m_pending.store(record);
    retryNow();
}

void InterviewWriteQueue::retryNow()
{
    if (m_running || m_pending.isEmpty() || !m_repository) return;
    run();
}

QCoro::Task<> InterviewWriteQueue::idle()
{
    QPointer self(this);
    while (self && m_running) {
        // The queue going (with its owner, at quit) also ends the wait, or every frame up the chain would
        // stay suspended for good.
        SignalOrDestroyed drainedOrGone(this, &InterviewWriteQueue::drained);
        if (!co_await drainedOrGone) co_return;
    }
}

QCoro::Task<> InterviewWriteQueue::run()
{
    QPointer self(this);
    m_running = true;
    const std::shared_ptr<InterviewRepository> repository = m_repository;
    QList<InterviewRecord> failed;
    while (const std::optional<InterviewRecord> next = m_pending.pop()) {
        const InterviewRecord record = *next;
        const auto written = co_await repository->save(record);
        if (!self) co_return;
        // Only a record's newest copy is kept for another try: one written after a failed copy replaces it.
        failed.removeIf([&record](const InterviewRecord &earlier) { return earlier.id == record.id; });
        if (!written) {
            qCWarning(lcRecords) << "meeting not saved:" << written.error().description();
            failed.append(record);
            emit saved(record, written.error());
            continue;
        }
        // The record is safe; a history index that lags behind is rebuilt by the next listing.
        if (written->indexError)
            qCWarning(lcRecords) << "history index not updated:" << written->indexError->description();
        emit saved(record, std::nullopt);
    }
    for (const InterviewRecord &record : std::as_const(failed))
        m_pending.retry(record);
    m_running = false;
    if (!failed.isEmpty()) m_retryTimer.start();
    emit drained();
}
