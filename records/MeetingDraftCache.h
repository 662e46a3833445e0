#pragma once

#include "records/InterviewSetup.h"

#include <QHash>
#include <QUuid>

#include <optional>

// The setups being edited when the setup sheet closed without saving, per meeting; a meeting not yet created
// has a slot of its own. In memory only.
class MeetingDraftCache {
public:
    // No record id: the meeting that has no record yet.
    void store(const InterviewSetup &setup, const std::optional<QUuid> &recordID);
    std::optional<InterviewSetup> setup(const std::optional<QUuid> &recordID) const;
    void remove(const std::optional<QUuid> &recordID);
    void removeAll();

private:
    std::optional<InterviewSetup> m_newMeeting;
    QHash<QUuid, InterviewSetup> m_existing;
};
