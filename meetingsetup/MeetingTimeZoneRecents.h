#pragma once

#include <QString>
#include <QStringList>

// The zones a user chose last, kept as one text: identifiers joined by "|", the latest first, at most five.
namespace MeetingTimeZoneRecents {

inline const QString defaultsKey = QStringLiteral("meetingTimeZoneRecents");
inline constexpr int limit = 5;

// The current zone (under its current name), then the stored ones, skipping empty pieces, zones this system
// does not know and repeats; at most five.
QStringList recent(const QString &selection, const QString &stored);
// The stored text after choosing `zone`: it first, then the recent list it was chosen from without it.
QString afterChoosing(const QString &zone, const QStringList &recent);

} // namespace MeetingTimeZoneRecents
