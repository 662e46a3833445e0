#include "meetingsetup/MeetingTimeZoneRecents.h"

#include "records/MeetingTimeLabels.h"

#include <QTimeZone>

namespace MeetingTimeZoneRecents {

QStringList recent(const QString &selection, const QString &stored)
{
    QStringList candidates{MeetingTimeLabels::canonicalZone(selection)};
    candidates += stored.split(u'|', Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString &zone : std::as_const(candidates)) {
        if (kept.size() == limit) break;
        // Validity, not the list of available ids: Qt leaves zones such as Etc/UTC out of that list.
        if (kept.contains(zone) || !QTimeZone(zone.toUtf8()).isValid()) continue;
        kept.append(zone);
    }
    return kept;
}

QString afterChoosing(const QString &zone, const QStringList &recent)
{
    QStringList list{zone};
    for (const QString &entry : recent)
        if (entry != zone) list.append(entry);
    return list.mid(0, limit).join(u'|');
}

} // namespace MeetingTimeZoneRecents
