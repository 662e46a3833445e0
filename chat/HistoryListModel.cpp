/*
 * Turns loosely typed meeting records into day-grouped rows and the detail of the open meeting.
 * When inputsChanged fires, update() parses the maps, lets HistoryPaneRules choose the visible
 * records and HistoryDays group them, and hands the rows to setRows. It then builds the detail
 * from the same parsed records, so both views agree. Signals go out only for what differs from the
 * held state.
 */
#include "chat/HistoryListModel.h"

#include "settings/ModeStore.h"

#include <algorithm>

namespace {

// The string properties use "" for none; the rules expect an optional, so user, live meeting and
// selection all pass through here.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Accepts a QDateTime or a number of milliseconds since the epoch, read as UTC. Anything else, a
// missing key included, gives an invalid QDateTime; 0 is a valid date in 1970.
QDateTime dateOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
    bool ok = false;
    const qint64 ms = value.toLongLong(&ok);
    return ok ? QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC) : QDateTime();
}

HistoryRecord recordOf(const QVariantMap &map)
{
    HistoryRecord record;
    record.id = map.value("id").toString();
    record.ownerID = map.value("ownerID").toString();
    record.createdAt = dateOf(map.value("createdAt"));
    record.modeID = map.value("modeID").toString();
    const QDateTime ended = dateOf(map.value("endedAt"));
    // An invalid date is not stored: endedAt stays empty when the record has no usable end.
    if (ended.isValid()) record.endedAt = ended;
    record.isScheduled = map.value("isScheduled").toBool();
    // The one flag that is true when its key is absent, so a caller that never loads details
    // lazily need not set it.
    record.hasDetails = map.value("hasDetails", true).toBool();
    record.hasExportableContent = map.value("hasExportableContent").toBool();
    record.transcriptLines = map.value("transcript").toStringList();
    // Derived here so that the joined text and the single lines cannot disagree: "a" and "b"
    // become "a\nb".
    record.fullTranscript = record.transcriptLines.join(u'\n');
    record.displayTitle = map.value("title").toString();
    return record;
}

// Gives nullopt both without a store and for an id the store does not know, so the callers pass an
// optional mode on to the rules.
std::optional<HistoryMode> modeOf(const QString &modeID)
{
    const ModeStore *modes = ModeStore::shared();
    if (!modes) return std::nullopt;
    const auto mode = modes->mode(modeID);
    if (!mode) return std::nullopt;
    return HistoryMode{mode->name, mode->icon};
}

} // namespace

HistoryListModel::HistoryListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    connect(this, &HistoryListModel::inputsChanged, this, &HistoryListModel::update);
}

void HistoryListModel::update()
{
    QList<HistoryRecord> records;
    for (const QVariant &value : std::as_const(m_records))
        records.append(recordOf(value.toMap()));
    const auto userID = nonEmpty(m_userID);
    const auto liveID = nonEmpty(m_liveID);
    const HistoryCalendar calendar = HistoryCalendar::current();

    QList<Row> rows;
    const auto groups =
        HistoryDays::group(HistoryPaneRules::visibleRecords(records, userID), QDateTime::currentDateTime(), calendar,
                           [](const HistoryRecord &record) { return record.createdAt; });
    for (const auto &group : groups) {
        // Must stay a reference: startsDay compares the record's address with that of the group's
        // first record, and a copy would never match.
        for (const HistoryRecord &record : group.records) {
            const auto mode = modeOf(record.modeID);
            const bool canExport = HistoryPaneRules::rowCanExport(record);
            rows.append({.id = record.id,
                         .title = record.displayTitle,
                         .subtitle = HistoryPaneRules::rowSubtitle(record, mode, liveID, calendar),
                         .icon = HistoryPaneRules::modeIcon(mode),
                         .canExport = canExport,
                         .exportHelp = HistoryPaneRules::exportHelp(canExport),
                         .canDelete = HistoryPaneRules::rowCanDelete(liveID),
                         .dayTitle = group.title,
                         .startsDay = &record == &group.records.first()});
        }
    }
    setRows(std::move(rows));

    HistoryDetail detail;
    // Searches all parsed records, with the user id as a further argument. When it finds none, the
    // detail keeps its defaults and `shown` stays false.
    if (const auto record = HistoryPaneRules::openRecord(records, nonEmpty(m_selection), userID)) {
        const auto mode = modeOf(record->modeID);
        detail.shown = true;
        detail.id = record->id;
        detail.title = record->displayTitle;
        detail.subtitle = HistoryPaneRules::detailSubtitle(*record, mode, calendar);
        detail.icon = HistoryPaneRules::modeIcon(mode);
        detail.canExport = HistoryPaneRules::detailCanExport(*record);
        detail.exportHelp = HistoryPaneRules::exportHelp(detail.canExport);
        detail.hasTranscript = HistoryPaneRules::detailHasTranscript(*record);
        detail.copyHelp = HistoryPaneRules::copyTranscriptHelp(detail.hasTranscript);
        detail.transcript = record->fullTranscript;
        detail.lines = record->transcriptLines;
        detail.hasDetails = record->hasDetails;
        // Resuming is offered only while no meeting is live.
        detail.canResume = !liveID;
    }
    if (detail == m_detail) return;
    m_detail = std::move(detail);
    emit detailChanged();
}

QString HistoryListModel::emptyText() const
{
    return HistoryPaneRules::emptyText(nonEmpty(m_userID));
}

// Replaces the rows in one of two ways. If the ids are the same in the same order, only changed
// rows are reported, which lets a view keep its delegates and scroll position; otherwise the model
// is reset. A new title for b in [a, b] reports row 1, while [b, a] resets without a countChanged.
void HistoryListModel::setRows(QList<Row> rows)
{
    const bool sameMeetings = std::equal(rows.begin(), rows.end(), m_rows.begin(), m_rows.end(),
                                         [](const Row &a, const Row &b) { return a.id == b.id; });
    if (!sameMeetings) {
        // Taken before the move below, after which the size of `rows` no longer tells anything.
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (countChanges) emit countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Reached only with equal lengths, so both lists can be indexed together.
        if (rows[i] == m_rows[i]) continue;
        m_rows[i] = std::move(rows[i]);
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes that are invalid, out of range or below a parent, so at() is reached only
    // with an existing row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row &row = m_rows.at(index.row());
    switch (Role(role)) {
    case IdRole:
        return row.id;
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case IconRole:
        return row.icon;
    case CanExportRole:
        return row.canExport;
    case ExportHelpRole:
        return row.exportHelp;
    case CanDeleteRole:
        return row.canDelete;
    case AccessibleNameRole:
        // Joins title and subtitle so that a screen reader can speak the row as one phrase.
        return row.title + QStringLiteral(", ") + row.subtitle;
    case DayTitleRole:
        return row.dayTitle;
    case StartsDayRole:
        return row.startsDay;
    }
    return {};
}

QHash<int, QByteArray> HistoryListModel::roleNames() const
{
    // The id is published as "meetingId" because `id` has a meaning of its own in QML.
    return {{IdRole, "meetingId"},        {TitleRole, "title"},
            {SubtitleRole, "subtitle"},   {IconRole, "icon"},
            {CanExportRole, "canExport"}, {ExportHelpRole, "exportHelp"},
            {CanDeleteRole, "canDelete"}, {AccessibleNameRole, "accessibleName"},
            {DayTitleRole, "dayTitle"},   {StartsDayRole, "startsDay"}};
}
