#pragma once

#include "CrashSubject.h"

#include "records/InterviewRecord.h"
#include "records/InterviewRepository.h"

#include <memory>

// A meeting's checkpoints through the interview store: version n is the record with transcript lines
// "line 1" … "line n" and revision n, saved as a journal append (and folded into a new snapshot every
// 50th version, as a meeting's end does). Reading checks the record and the history listing agree.
class InterviewCheckpointSubject final : public CrashSubject {
public:
    Reading open(const QString &folder) override;
    bool save(qint64 sequence) override;
    Reading read(const QString &folder) override;

private:
    std::unique_ptr<InterviewRepository> m_repository;
    InterviewRecord m_record;
};
