#pragma once

#include <QString>

#include <optional>

// How the live transcript is shown beside the lines the meeting record already holds.
namespace MeetingTranscriptPresentation {

// The line still being recognised, when it adds something after the last committed line: both
// trimmed, without one leading "Remote: ". Nothing when it is empty or repeats that line.
std::optional<QString> pendingLine(const QString &latestLine, const std::optional<QString> &lastCommitted);

} // namespace MeetingTranscriptPresentation
