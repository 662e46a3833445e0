#pragma once

#include "records/CloudSummaryClient.h"
#include "records/InterviewRecord.h"
#include "records/MeetingNote.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

enum class MeetingExportFormat { html, markdown };

namespace MeetingExportFormats {
QString fileExtension(MeetingExportFormat format); // "doc" (Word-compatible HTML) or "md"
}

struct MeetingExportError {
    QString message;
    QString description() const { return message; }
};

// The live notes, transcript, chat and optional summary of a session as one document: a Word-compatible
// HTML file or Markdown, written into <Documents>/Quillet.
namespace MeetingNotesExporter {

// One chat entry as the documents show it: a question as asked, an answer without its context-note element.
struct ConversationEntry {
    InterviewRecord::Message message;
    std::optional<QString> provider; // short name of the service that answered, when known
};

// The documents; `exportedAt` is written in the locale's short date and time. All text in the HTML is
// escaped; the Markdown writes text as it is.
QString buildHTML(const QString &transcript, const QList<ConversationEntry> &messages, const QList<MeetingNote> &notes,
                  const std::optional<SummaryResult> &summary, const QDateTime &exportedAt);
QString buildMarkdown(const QString &transcript, const QList<ConversationEntry> &messages,
                      const QList<MeetingNote> &notes, const std::optional<SummaryResult> &summary,
                      const QDateTime &exportedAt);

// "meeting-" + `now` in ISO 8601 (UTC, seconds) + "." + extension.
QString fileName(MeetingExportFormat format, const QDateTime &now);

// Writes the document in UTF-8 as a new private file into <Documents>/Quillet (created when missing) and
// returns its path. An earlier export with the same name is never replaced: the name then gets " (1)",
// " (2)", … before the extension; no partly written file ever carries the final name.
std::expected<QString, MeetingExportError>
exportNotes(const QString &transcript, const QList<ConversationEntry> &messages, const QList<MeetingNote> &notes,
            const std::optional<SummaryResult> &summary, MeetingExportFormat format,
            const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace MeetingNotesExporter
