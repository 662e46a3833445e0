#pragma once

#include <QDateTime>
#include <QString>

// How one live note reads: its kind from its opening word, its body and the line it makes in Markdown.
namespace MeetingNoteFormat {

enum class Kind { action, decision, note };

// "action:" or "decision:" at the start, in any letter case; any other text is a plain note.
Kind kind(const QString &text);
// For an action or decision the text after the first colon without surrounding spaces and tabs; for a
// note the whole text.
QString body(const QString &text);
// The time alone, in the locale's short time style.
QString timeLabel(const QDateTime &at);
// "- [ ] **Action:** ", "- **Decision:** " or "- ", then the body, then " _(" time label ")_".
QString markdownLine(const QString &text, const QDateTime &at);

} // namespace MeetingNoteFormat
