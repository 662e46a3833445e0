/*
 * Chooses the texts of the transcript views from the listening state and the lines recognised so
 * far, keeping no state of its own.
 */
#include "chat/TranscriptPaneRules.h"

#include "records/MeetingTranscriptPresentation.h"

namespace TranscriptPaneRules {

QString pageSubtitle(bool paused)
{
    return paused ? QStringLiteral("Listening paused") : QStringLiteral("Live meeting audio");
}

std::optional<QString> pageEmptyText(int committedLineCount, const QString &latestLine, bool paused)
{
    // Either a committed line or a line in progress is enough to suppress the empty text.
    if (committedLineCount > 0 || !latestLine.isEmpty()) return std::nullopt;
    return paused ? QStringLiteral("No speech was transcribed. Resume listening to capture meeting audio.")
                  : QStringLiteral("Waiting for speech from meeting audio. Your microphone is not captured.");
}

std::optional<QString> pagePendingLine(bool meetingListening, const QString &latestLine,
                                       const std::optional<QString> &lastCommitted)
{
    // Once listening stops, a leftover latest line is no longer shown as pending.
    if (!meetingListening) return std::nullopt;
    return MeetingTranscriptPresentation::pendingLine(latestLine, lastCommitted);
}

QString miniTranscriptLine(const QString &latestLine)
{
    return latestLine.isEmpty() ? QStringLiteral("Press Listen — then speak or wait for meeting audio") : latestLine;
}

} // namespace TranscriptPaneRules
