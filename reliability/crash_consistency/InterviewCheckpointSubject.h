#pragma once

#include "CrashSubject.h"

#include "records/InterviewRecord.h"
#include "records/InterviewRepository.h"

#include <memory>

// A meeting's checkpoints through the interview store: version n is the record with transcript lines
// "line 1" … "line n" and revision n, saved as a journal append and folded into a new snapshot every
// `compactEvery`th version, as a meeting's end does (the compaction marks stage 1). Reading checks the
// record and the history listing agree.
class InterviewCheckpointSubject final : public CrashSubject {
public:
    // A job description of `setupCharacters` makes each snapshot, and so each compaction, that much longer.
    InterviewCheckpointSubject(int compactEvery, int setupCharacters);

    Reading open(const QString &folder) override;
    bool save(qint64 sequence) override;
    Reading read(const QString &folder) override;

private:
    int m_compactEvery;
    int m_setupCharacters;
    std::unique_ptr<InterviewRepository> m_repository;
    InterviewRecord m_record;
};
