/*
 * Brings the line being recognised and the last committed line into one form, so that blanks or a
 * speaker prefix alone do not make them differ.
 */
#include "records/MeetingTranscriptPresentation.h"

#include "support/Text.h"

namespace MeetingTranscriptPresentation {

namespace {
QString normalized(const QString &line)
{
    QString text = Text::trimmed(line, Text::Trim::whitespacesAndNewlines);
    if (text.startsWith(QLatin1String("Remote: ")))
        text = Text::trimmed(text.mid(8), Text::Trim::whitespacesAndNewlines);
    return text;
}
} // namespace

std::optional<QString> pendingLine(const QString &latestLine, const std::optional<QString> &lastCommitted)
{
    const QString latest = normalized(latestLine);
    // Without a committed line the comparison is with an empty string, which a non-empty line
    // cannot equal.
    if (latest.isEmpty() || latest == normalized(lastCommitted.value_or(QString()))) return std::nullopt;
    return latest;
}

} // namespace MeetingTranscriptPresentation
