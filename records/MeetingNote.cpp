/*
 * Derives a note's kind, body and Markdown line from its text each time they are asked for, so a
 * changed text needs no other update.
 */
#include "records/MeetingNote.h"

#include "support/Text.h"

MeetingNote::Kind MeetingNote::kind() const
{
    const QString lowered = Text::lowercased(text);
    if (lowered.startsWith(u"action:")) return Kind::actionItem;
    if (lowered.startsWith(u"decision:")) return Kind::decision;
    return Kind::note;
}

QString MeetingNote::body() const
{
    if (kind() == Kind::note) return text;
    // Only the first colon separates: "Action: call at 10:30" gives "call at 10:30".
    return Text::trimmed(text.mid(text.indexOf(u':') + 1), Text::Trim::whitespaces);
}

QString MeetingNote::timeLabel(const QLocale &locale) const
{
    return locale.toString(at.toLocalTime().time(), QLocale::ShortFormat);
}

QString MeetingNote::markdownLine(const QLocale &locale) const
{
    const QString tail = QStringLiteral(" _(") + timeLabel(locale) + QStringLiteral(")_");
    switch (kind()) {
    case Kind::actionItem:
        // An open task list checkbox in Markdown.
        return QStringLiteral("- [ ] **Action:** ") + body() + tail;
    case Kind::decision:
        return QStringLiteral("- **Decision:** ") + body() + tail;
    case Kind::note:
        break;
    }
    return QStringLiteral("- ") + body() + tail;
}
