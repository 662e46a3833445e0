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
    QStringView rest = QStringView(text).mid(text.indexOf(u':') + 1);
    const auto spaceOrTab = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!rest.isEmpty() && spaceOrTab(rest.front()))
        rest = rest.mid(1);
    while (!rest.isEmpty() && spaceOrTab(rest.back()))
        rest.chop(1);
    return rest.toString();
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
        return QStringLiteral("- [ ] **Action:** ") + body() + tail;
    case Kind::decision:
        return QStringLiteral("- **Decision:** ") + body() + tail;
    case Kind::note:
        break;
    }
    return QStringLiteral("- ") + body() + tail;
}
