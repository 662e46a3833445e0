#pragma once

#include "records/InterviewRecord.h"

#include <QString>

#include <expected>

struct RecordExportError {
    QString message;
    QString description() const { return message; }
};

// One saved meeting as one Markdown file, named after its title (else its mode and day), written beside
// earlier downloads without ever replacing one.
namespace HistoryMeetingExporter {

static constexpr int maxStemBytes = 180; // UTF-8 bytes of the name before ".md"

// The title, or the mode's label and the meeting's day in its own time zone; made safe for a file name
// (control characters, slashes, colons and backslashes become one "-"), cut at 180 bytes on a character
// boundary, "Meeting" when nothing is left; then ".md".
QString fileName(const InterviewRecord &record);

// Writes record.markdown() into `folder` (created when missing; an existing folder keeps its mode) as a
// new private file: the name of fileName(), or its stem with " (1)", " (2)", … when taken. Returns the path.
std::expected<QString, RecordExportError> exportRecord(const InterviewRecord &record, const QString &folder);

} // namespace HistoryMeetingExporter
