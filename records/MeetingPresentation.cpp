/*
 * Decides which screen a session gets, which meetings are listed as upcoming and how a record is
 * titled. The functions are independent of each other and keep no state, so a caller has to ask
 * again after a record changes.
 */
#include "records/MeetingPresentation.h"

#include "support/Text.h"

#include <algorithm>

namespace MeetingPresentation {

InterviewSessionPresentation resolve(const std::optional<InterviewRecord> &current,
                                     const std::optional<InterviewRecord> &stopped,
                                     const std::optional<QString> &ownerID)
{
    if (!ownerID) return InterviewSessionPresentation::dashboard;
    // A current record settles the matter alone: when it belongs to another account the answer is
    // the dashboard, and the stopped record is not looked at.
    if (current)
        return current->ownerID == *ownerID ? InterviewSessionPresentation::live
                                            : InterviewSessionPresentation::dashboard;
    if (!stopped || stopped->ownerID != *ownerID || !stopped->endedAt) return InterviewSessionPresentation::dashboard;
    return InterviewSessionPresentation::ended;
}

QList<InterviewRecord> upcoming(const QList<InterviewRecord> &records)
{
    QList<InterviewRecord> scheduled;
    std::copy_if(records.begin(), records.end(), std::back_inserter(scheduled),
                 [](const InterviewRecord &record) { return record.isScheduled(); });
    // Two undated meetings compare as equal here and fall through to their creation times; when
    // those are equal too, the stable sort keeps the input order.
    std::stable_sort(scheduled.begin(), scheduled.end(), [](const InterviewRecord &a, const InterviewRecord &b) {
        // Undated meetings sort as if scheduled at the end of time.
        if (a.setup.scheduledAt != b.setup.scheduledAt) {
            if (!a.setup.scheduledAt) return false;
            if (!b.setup.scheduledAt) return true;
            return *a.setup.scheduledAt < *b.setup.scheduledAt;
        }
        return a.createdAt < b.createdAt;
    });
    return scheduled;
}

QString displayTitle(const InterviewRecord &record)
{
    // A title made only of blanks counts as none.
    const bool titled = record.setup.meetingTitle &&
                        !Text::trimmed(*record.setup.meetingTitle, Text::Trim::whitespacesAndNewlines).isEmpty();
    if (titled || !record.setup.company.isEmpty() || !record.setup.role.isEmpty()) return record.title();
    return QStringLiteral("Meeting \u00B7 ") + record.title();
}

} // namespace MeetingPresentation
