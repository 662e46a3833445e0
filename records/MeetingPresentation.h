#pragma once

#include "records/InterviewRecord.h"

#include <QList>
#include <QString>

#include <optional>

// What the meeting workspace shows for the signed-in account.
enum class InterviewSessionPresentation { dashboard, live, ended };

// Titles and lists the meeting screens show.
namespace MeetingPresentation {

// The live record of this account, else its just-stopped record when that has ended, else the dashboard.
InterviewSessionPresentation resolve(const std::optional<InterviewRecord> &current,
                                     const std::optional<InterviewRecord> &stopped,
                                     const std::optional<QString> &ownerID);
// The scheduled meetings, soonest first; undated ones last; ties oldest-created first.
QList<InterviewRecord> upcoming(const QList<InterviewRecord> &records);
// The record's title; a meeting known only by its mode reads "Meeting · <mode>".
QString displayTitle(const InterviewRecord &record);

} // namespace MeetingPresentation
