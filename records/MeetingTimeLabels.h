#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

// The countdown, date and zone texts of scheduled meetings, and the searchable list of time zones.
namespace MeetingTimeLabels {

// "Starting now", "In 5 minutes", "In 1 hour", "Tomorrow", "In 3 days", …
QString countdown(const QDateTime &until, const QDateTime &now);
// The zone's offset at `date` as "GMT+05:30" or "GMT−08:00" (with U+2212).
QString offset(const QTimeZone &zone, const QDateTime &date);
// Medium date and short time in the user's locale, in the named zone (the system's when the id names none),
// then " · " and the offset.
QString dateLabel(const QDateTime &date, const QString &timeZoneID);

// The locale's numeric date and short time of `date` in the system's zone, as exported documents date
// themselves: "12/25/2026, 10:03 PM" in US English, "25.12.2026, 22:03" in German.
QString numericDateTime(const QDateTime &date, const QLocale &locale = QLocale());

// A legacy zone name's current name; any other id unchanged.
QString canonicalZone(const QString &identifier);
// The system's location zones with legacy names folded into current ones, sorted by code point.
const QStringList &zoneIdentifiers();
// The zones whose name (underscores as blanks) or offset text at `date` contains the query; every zone for a
// blank query. Either minus sign matches.
QStringList matchingZones(const QString &query, const QDateTime &date);

} // namespace MeetingTimeLabels
