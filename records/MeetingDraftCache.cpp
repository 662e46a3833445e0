/*
 * Keeps unsaved setups in memory, one per record id plus a single slot for the meeting without an
 * id; storing again replaces the earlier draft.
 */
#include "records/MeetingDraftCache.h"

void MeetingDraftCache::store(const InterviewSetup &setup, const std::optional<QUuid> &recordID)
{
    if (recordID)
        m_existing.insert(*recordID, setup);
    else
        m_newMeeting = setup;
}

std::optional<InterviewSetup> MeetingDraftCache::setup(const std::optional<QUuid> &recordID) const
{
    if (!recordID) return m_newMeeting;
    const auto it = m_existing.constFind(*recordID);
    // No draft is reported as nullopt, distinct from a stored setup with empty fields.
    if (it == m_existing.constEnd()) return std::nullopt;
    return *it;
}

void MeetingDraftCache::remove(const std::optional<QUuid> &recordID)
{
    if (recordID)
        m_existing.remove(*recordID);
    else
        m_newMeeting.reset();
}

void MeetingDraftCache::removeAll()
{
    m_newMeeting.reset();
    m_existing = {};
}
