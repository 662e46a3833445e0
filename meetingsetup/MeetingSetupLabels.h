#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// The setup form's texts that depend on what is being set up.
namespace MeetingSetupLabels {

inline constexpr int meetingTitleCharacters = 300;

// "Meeting setup", "Schedule meeting", or for a scheduled meeting being changed "Edit ‘<name>’" ("Edit
// meeting" without a name).
QString title(bool scheduling, bool resuming, const std::optional<QString> &meetingTitle);
// "Resume" for an earlier meeting that was not scheduled, else "Start".
QString primaryButton(bool resuming, std::optional<bool> scheduledForLater);
QString saveButton(bool resuming);
QString audioCaption(bool listensToAudio);
QString attachButton(bool importing);
// A typed or pasted name cut to its first 300 characters.
QString meetingTitle(const QString &typed);
// The zone a meeting's times are shown in: the named one, or the system's when the name is absent or unknown.
QTimeZone meetingZone(const std::optional<QString> &timeZoneID);
// The zone's short generic name in the locale ("CET", "GMT+9"), its identifier when it has none.
QString zoneName(const QTimeZone &zone, const QDateTime &at, const QLocale &locale);
// "Starts " and the date, time and offset of the meeting in its zone.
QString startsSummary(const QDateTime &at, const std::optional<QString> &timeZoneID);

} // namespace MeetingSetupLabels
