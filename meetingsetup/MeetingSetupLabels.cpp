/*
 * Builds the setup form's texts and resolves the zone its times are shown in. The functions keep
 * no state and depend only on their arguments and, for a missing or unknown zone, on the system's
 * zone.
 */
#include "meetingsetup/MeetingSetupLabels.h"

#include "records/MeetingTimeLabels.h"
#include "support/Text.h"

using namespace Qt::StringLiterals;

namespace MeetingSetupLabels {

QString title(bool scheduling, bool resuming, const std::optional<QString> &meetingTitle)
{
    if (!scheduling) return u"Meeting setup"_s;
    if (!resuming) return u"Schedule meeting"_s;
    // Trimmed first, so a name of spaces alone gives "Edit meeting" rather than empty quotes.
    const QString name = Text::trimmed(meetingTitle.value_or(QString()), Text::Trim::whitespacesAndNewlines);
    return name.isEmpty() ? u"Edit meeting"_s : u"Edit \u2018"_s + name + u"\u2019"_s;
}

QString primaryButton(bool resuming, std::optional<bool> scheduledForLater)
{
    // An absent flag also differs from true, so a resumed meeting reads "Start" only when it is
    // known to be scheduled for later.
    return resuming && scheduledForLater != true ? u"Resume"_s : u"Start"_s;
}

QString saveButton(bool resuming)
{
    return resuming ? u"Save changes"_s : u"Save meeting"_s;
}

QString audioCaption(bool listensToAudio)
{
    return listensToAudio ? u"Get answers based on your meeting conversation."_s
                          : u"You can still ask questions and use Capture & Solve."_s;
}

QString attachButton(bool importing)
{
    return importing ? u"Reading documents\u2026"_s : u"Attach documents"_s;
}

QString meetingTitle(const QString &typed)
{
    // Counts whole graphemes, so an emoji built from several code points is one character and is
    // not split.
    return Text::graphemePrefix(typed, meetingTitleCharacters);
}

QTimeZone meetingZone(const std::optional<QString> &timeZoneID)
{
    if (timeZoneID && !timeZoneID->isEmpty()) {
        const QTimeZone zone(timeZoneID->toUtf8());
        // An identifier the system does not know gives an invalid zone and falls through to the
        // system's.
        if (zone.isValid()) return zone;
    }
    return QTimeZone::systemTimeZone();
}

QString zoneName(const QTimeZone &zone, const QDateTime &at, const QLocale &locale)
{
    const QString name = zone.displayName(at, QTimeZone::ShortName, locale);
    return name.isEmpty() ? QString::fromUtf8(zone.id()) : name;
}

QString startsSummary(const QDateTime &at, const std::optional<QString> &timeZoneID)
{
    return u"Starts "_s + MeetingTimeLabels::dateLabel(at, timeZoneID.value_or(QString()));
}

} // namespace MeetingSetupLabels
