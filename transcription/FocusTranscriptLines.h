#pragma once

#include <QStringList>

// The recent lines of each side that the compact transcript view shows, speaker prefixes removed,
// oldest first.
struct FocusTranscriptLines {
    QString latestYouLine;
    QStringList youLines;
    QString latestMeetingLine;
    QStringList meetingLines;

    bool hasYouContent() const { return !latestYouLine.isEmpty() || !youLines.isEmpty(); }
    bool hasMeetingContent() const { return !latestMeetingLine.isEmpty() || !meetingLines.isEmpty(); }

    bool operator==(const FocusTranscriptLines &) const = default;
};
