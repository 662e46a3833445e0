/*
 * Turns a search text, a selected zone and an instant into lists of zone rows for QML. The lists
 * are built afresh on each read: one getter takes the recent zones, the other the matches, and
 * both pass through rows. Changes only store state and emit rowsChanged, the one signal behind all
 * the properties.
 */
#include "meetingsetup/MeetingTimeZoneChooserModel.h"

#include "meetingsetup/MeetingTimeZoneRecents.h"
#include "platform/UserDefaults.h"
#include "records/MeetingTimeLabels.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

MeetingTimeZoneChooserModel::MeetingTimeZoneChooserModel(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_selection(QString::fromUtf8(QTimeZone::systemTimeZoneId()))
    , m_date(QDateTime::currentDateTimeUtc())
{
}

void MeetingTimeZoneChooserModel::setQuery(const QString &query)
{
    if (query == m_query) return;
    m_query = query;
    emit rowsChanged();
}

void MeetingTimeZoneChooserModel::setSelection(const QString &zone, const QDateTime &date)
{
    // A new date alone still refreshes the rows, because offsets can differ between two dates of
    // the same zone.
    if (zone == m_selection && date == m_date) return;
    m_selection = zone;
    m_date = date;
    emit rowsChanged();
}

QStringList MeetingTimeZoneChooserModel::recent() const
{
    return MeetingTimeZoneRecents::recent(
        m_selection, m_defaults.stringValue(MeetingTimeZoneRecents::defaultsKey).value_or(QString()));
}

QVariantList MeetingTimeZoneChooserModel::rows(const QStringList &zones) const
{
    // The check mark compares identifiers as text, so the selection is first brought to its
    // canonical name.
    const QString current = MeetingTimeLabels::canonicalZone(m_selection);
    QVariantList rows;
    rows.reserve(zones.size());
    for (const QString &id : zones) {
        QTimeZone zone(id.toUtf8());
        // A zone Qt does not know keeps its row but is given a fixed offset of zero.
        if (!zone.isValid()) zone = QTimeZone(0);
        rows.append(QVariantMap{{u"id"_s, id},
                                {u"name"_s, QString(id).replace(u'_', u' ')},
                                {u"offset"_s, MeetingTimeLabels::offset(zone, m_date)},
                                {u"checked"_s, id == current}});
    }
    return rows;
}

QVariantList MeetingTimeZoneChooserModel::recentRows() const
{
    return rows(recent());
}

QVariantList MeetingTimeZoneChooserModel::matchRows() const
{
    return rows(MeetingTimeLabels::matchingZones(m_query, m_date));
}

void MeetingTimeZoneChooserModel::choose(const QString &zone)
{
    // Must run before m_selection changes, since recent() puts the current selection first. With
    // valid canonical zones, selection A and stored "B|C", choosing C stores "C|A|B".
    m_defaults.setValue(MeetingTimeZoneRecents::defaultsKey, MeetingTimeZoneRecents::afterChoosing(zone, recent()));
    m_selection = zone;
    emit rowsChanged();
    emit chosen(zone);
}
