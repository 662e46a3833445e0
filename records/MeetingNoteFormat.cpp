/*
 * Formats a note from a bare text and time: the kind read from the opening word decides both the
 * Markdown prefix and whether that word is cut from the body.
 */
#include "records/MeetingNoteFormat.h"

#include "support/Text.h"

#include <QLocale>

namespace MeetingNoteFormat {

Kind kind(const QString &text)
{
    const QString lower = Text::lowercased(text);
    if (lower.startsWith(QLatin1String("action:"))) return Kind::action;
    if (lower.startsWith(QLatin1String("decision:"))) return Kind::decision;
    return Kind::note;
}

QString body(const QString &text)
{
    if (kind(text) == Kind::note) return text;
    // The kind check guarantees a colon, so the search cannot fail here.
    return Text::trimmed(text.mid(text.indexOf(QLatin1Char(':')) + 1), Text::Trim::whitespaces);
}

QString timeLabel(const QDateTime &at)
{
    return QLocale().toString(at.toLocalTime().time(), QLocale::ShortFormat);
}

QString markdownLine(const QString &text, const QDateTime &at)
{
    QString prefix = QStringLiteral("- ");
    switch (kind(text)) {
    case Kind::action:
        prefix = QStringLiteral("- [ ] **Action:** ");
        break;
    case Kind::decision:
        prefix = QStringLiteral("- **Decision:** ");
        break;
    case Kind::note:
        break;
    }
    // "DECISION: ship it" becomes "- **Decision:** ship it", followed by the time in brackets.
    return prefix + body(text) + QStringLiteral(" _(") + timeLabel(at) + QStringLiteral(")_");
}

} // namespace MeetingNoteFormat
