/*
 * Decides from plain values which saved meetings the history pane lists or opens, and the texts
 * and offers that go with each. Nothing is kept between calls: records, account, selection, live
 * meeting and mode all come in as arguments. An empty optional means signed out, nothing selected,
 * no live meeting or no mode, so callers pass std::nullopt for these and not an empty string.
 */
#include "chat/HistoryPaneRules.h"

#include <algorithm>

namespace HistoryPaneRules {

namespace {
const QString separator = QStringLiteral(" · ");

QString shortTime(const QDateTime &date, const HistoryCalendar &calendar)
{
    return HistoryDays::formatted(date, "jmm", calendar);
}
} // namespace

QList<HistoryRecord> visibleRecords(const QList<HistoryRecord> &records, const std::optional<QString> &userID)
{
    QList<HistoryRecord> visible;
    if (!userID) return visible;
    for (const HistoryRecord &record : records)
        if (record.ownerID == *userID && !record.isScheduled) visible.append(record);
    // Stable, so meetings created at the same moment keep their incoming order: A 9:00, B 10:00, C
    // 9:00 comes out as B, A, C. The comparison must stay strict, as the sort needs equal dates to
    // compare false both ways.
    std::stable_sort(visible.begin(), visible.end(),
                     [](const HistoryRecord &a, const HistoryRecord &b) { return a.createdAt > b.createdAt; });
    return visible;
}

QString emptyText(const std::optional<QString> &userID)
{
    return userID ? QStringLiteral("Your saved meetings will appear here")
                  : QStringLiteral("Signed out: sign in to see your meetings.");
}

std::optional<HistoryRecord> openRecord(const QList<HistoryRecord> &records, const std::optional<QString> &selection,
                                        const std::optional<QString> &userID)
{
    // The owner is checked along with the id below, so a selection left over from another account
    // opens nothing.
    if (!selection || !userID) return std::nullopt;
    for (const HistoryRecord &record : records)
        if (record.id == *selection && record.ownerID == *userID) return record;
    return std::nullopt;
}

std::optional<QString> rowStatus(const HistoryRecord &record, const std::optional<QString> &liveID)
{
    // Comes before the check of endedAt, so a live meeting without an end does not read
    // "Unfinished".
    if (liveID && record.id == *liveID) return QStringLiteral("In progress");
    if (!record.endedAt) return QStringLiteral("Unfinished");
    return std::nullopt;
}

QString modeName(const std::optional<HistoryMode> &mode)
{
    return mode ? mode->name : QStringLiteral("Meeting");
}

QString modeIcon(const std::optional<HistoryMode> &mode)
{
    return mode ? mode->icon : QStringLiteral("person.2");
}

QString rowSubtitle(const HistoryRecord &record, const std::optional<HistoryMode> &mode,
                    const std::optional<QString> &liveID, const HistoryCalendar &calendar)
{
    QStringList items{modeName(mode), shortTime(record.createdAt, calendar), rowStatus(record, liveID).value_or("")};
    // Empty parts go before the join, or a separator would stand beside a gap: an empty mode name,
    // "9:30" and "Unfinished" give "9:30 · Unfinished".
    items.removeAll(QString());
    return items.join(separator);
}

QString detailSubtitle(const HistoryRecord &record, const std::optional<HistoryMode> &mode,
                       const HistoryCalendar &calendar)
{
    return QStringList{modeName(mode), HistoryDays::formatted(record.createdAt, "dMMMMyyyy", calendar),
                       shortTime(record.createdAt, calendar)}
        .join(separator);
}

bool rowCanExport(const HistoryRecord &record)
{
    return record.hasExportableContent;
}

bool rowCanDelete(const std::optional<QString> &liveID)
{
    // Takes no record: while one meeting is live, no row can be deleted.
    return !liveID;
}

bool detailCanExport(const HistoryRecord &record)
{
    // Stricter than the row: exportable content with hasDetails false is offered in the list but
    // not here.
    return record.hasDetails && record.hasExportableContent;
}

bool detailHasTranscript(const HistoryRecord &record)
{
    return record.hasDetails && !record.fullTranscript.isEmpty();
}

QString exportHelp(bool canExport)
{
    return canExport ? QStringLiteral("Export transcript and answers") : QStringLiteral("Nothing to export yet");
}

QString copyTranscriptHelp(bool hasTranscript)
{
    return hasTranscript ? QStringLiteral("Copy transcript") : QStringLiteral("No transcript to copy");
}

} // namespace HistoryPaneRules
