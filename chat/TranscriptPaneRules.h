#pragma once

#include <QString>

#include <optional>

// Texts of the live transcript page and of the small transcript block of the assistant column.
namespace TranscriptPaneRules {

constexpr int focusLinesPerSide = 3;

QString pageSubtitle(bool paused);
// Shown only while there is nothing at all to list.
std::optional<QString> pageEmptyText(int committedLineCount, const QString &latestLine, bool paused);
// The line still being recognised, while listening, unless it repeats the last committed line.
std::optional<QString> pagePendingLine(bool meetingListening, const QString &latestLine,
                                       const std::optional<QString> &lastCommitted);
// The mini transcript outside meeting focus mode.
QString miniTranscriptLine(const QString &latestLine);

} // namespace TranscriptPaneRules
