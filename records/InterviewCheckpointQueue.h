#pragma once

#include "records/InterviewRecord.h"

#include <QHash>
#include <QUuid>

#include <optional>

// The records waiting to be written, at most one copy per record: the latest. A burst of checkpoints while a
// write runs ends in one more write with the newest content. Main thread only.
class InterviewCheckpointQueue {
public:
    // Replaces a waiting copy of the same record.
    void store(const InterviewRecord &record) { m_records.insert(record.id, record); }
    // Keeps a record whose write failed, unless a newer copy has been queued meanwhile.
    void retry(const InterviewRecord &record)
    {
        if (!m_records.contains(record.id)) m_records.insert(record.id, record);
    }
    // Any one waiting record; there is no order among different records.
    std::optional<InterviewRecord> pop()
    {
        if (m_records.isEmpty()) return std::nullopt;
        return m_records.take(m_records.constBegin().key());
    }
    void remove(const QUuid &id) { m_records.remove(id); }
    bool contains(const QUuid &id) const { return m_records.contains(id); }
    bool isEmpty() const { return m_records.isEmpty(); }
    qsizetype size() const { return m_records.size(); }

private:
    QHash<QUuid, InterviewRecord> m_records;
};
