/*
 * Decides what the meeting home shows and says, in functions that keep no state: facts, records,
 * time, zone and locale come in, and a page, text, list or colour goes out. MeetingHomeModel picks
 * records with stripRecords(), dayRecords() and undatedRecords() and turns each into a Card.
 * card(), dayHeading() and headerDate() share one ICU formatter, so their dates follow the locale.
 */
#include "home/MeetingHomeRules.h"

#include "overlay/OverlayTheme.h"
#include "records/MeetingPresentation.h"
#include "records/MeetingTimeLabels.h"
#include "settings/AssistMode.h"

#include <unicode/udat.h>
#include <unicode/udatpg.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace MeetingHomeRules {

namespace {

// The date in `zone`, in the locale's best pattern for the ICU skeleton (fields without an order).
QString formatted(const QDateTime &at, const QString &skeleton, const QTimeZone &zone, const QLocale &locale)
{
    const QByteArray localeName = locale.name().toUtf8();
    const QString zoneID = QString::fromUtf8(zone.id());
    // One status runs through all the ICU calls. After a failure the later steps are skipped and
    // the result is empty text, while each handle that was opened is still closed.
    UErrorCode status = U_ZERO_ERROR;
    UDateTimePatternGenerator *generator = udatpg_open(localeName.constData(), &status);
    UChar pattern[128];
    int32_t patternLength = 0;
    // The skeleton names only the fields; the locale decides order and punctuation. "MMMd" gives
    // "MMM d" in US English and "d MMM" in British English.
    if (U_SUCCESS(status))
        patternLength = udatpg_getBestPattern(generator, reinterpret_cast<const UChar *>(skeleton.utf16()),
                                              int32_t(skeleton.size()), pattern, 128, &status);
    if (generator) udatpg_close(generator);
    QString text;
    if (U_SUCCESS(status)) {
        UDateFormat *format = udat_open(UDAT_PATTERN, UDAT_PATTERN, localeName.constData(),
                                        reinterpret_cast<const UChar *>(zoneID.utf16()), int32_t(zoneID.size()),
                                        pattern, patternLength, &status);
        UChar buffer[128];
        if (U_SUCCESS(status)) {
            const int32_t length = udat_format(format, UDate(at.toMSecsSinceEpoch()), buffer, 128, nullptr, &status);
            // A text that fills all 128 units counts as a success but has no terminator, so the
            // length is passed on instead of reading up to a null.
            if (U_SUCCESS(status)) text = QString(reinterpret_cast<const QChar *>(buffer), std::min(length, 128));
        }
        if (format) udat_close(format);
    }
    return text;
}

QDate localDay(const QDateTime &at, const QTimeZone &zone)
{
    return at.toTimeZone(zone).date();
}

} // namespace

Content content(const HomeInputs &in)
{
    // The order matters: until the meetings are loaded, the setup and onboarding flags are not
    // looked at. Setup comes before onboarding, but the assistant surface skips it and goes on to
    // onboarding or the strip.
    if (!in.loaded) return in.hasStorageError ? Content::StorageRecovery : Content::Loading;
    if (in.showSetup && !in.assistantSurface) return Content::Setup;
    if (!in.onboardingComplete) return Content::Onboarding;
    return in.assistantSurface ? Content::Strip : Content::Workspace;
}

OnboardingPage onboardingPage(bool welcomeAccepted, bool authenticated, bool permissionsVerified)
{
    // Signing in comes first: a signed-out user gets one of the first two pages even with
    // permissions verified, and a signed-in user passes both even without having accepted the
    // welcome.
    if (!authenticated) return welcomeAccepted ? OnboardingPage::SignIn : OnboardingPage::Welcome;
    return permissionsVerified ? OnboardingPage::Finishing : OnboardingPage::LiveTest;
}

bool offersStorageRecovery(bool hasStorageError, bool loaded, bool saveFailed, bool profileSealedElsewhere)
{
    // An error alone is not enough. With the meetings loaded, no failed save and a profile not
    // sealed elsewhere, recovery is not offered.
    return hasStorageError && (!loaded || saveFailed || profileSealedElsewhere);
}

QString storageRecoveryLine(bool keyNeeded)
{
    return keyNeeded ? QStringLiteral("Recover your saved storage key to continue setup.") : QString();
}

bool finishingWaits(bool saving, bool failureTold)
{
    // With no save running and no failure told, the page still waits. A retry after a failure
    // waits again too, as `saving` wins over the old error.
    return saving || !failureTold;
}

QString resumeMessage(const InterviewRecord &offered)
{
    const auto holds = [&offered](qsizetype loaded, const std::optional<qint64> &counted) {
        // With details loaded the list itself decides, otherwise the stored count does. A count of
        // 0 means nothing is there; an unknown count is taken as 1, so it reads as present.
        return offered.hasDetails() ? loaded > 0 : counted.value_or(1) > 0;
    };
    const bool transcript = holds(offered.transcript.size(), offered.transcriptLineCount);
    const bool chat = holds(offered.messages.size(), offered.messageCount);
    const QString kept = transcript && chat ? u"Your saved transcript and chat are available."_s
                         : transcript       ? u"Your saved transcript is available."_s
                         : chat             ? u"Your saved chat is available."_s
                                            : u"No transcript or chat of it is available."_s;
    return kept + u" Recovery starts a new segment after readiness checks."_s;
}

bool showsResumeAlert(bool hasRecoveryOffer, bool onboardingComplete, bool showSetup)
{
    return hasRecoveryOffer && onboardingComplete && !showSetup;
}

QString deleteTitle(bool scheduled)
{
    return scheduled ? u"Delete scheduled meeting?"_s : u"Delete meeting?"_s;
}

QString deleteMessage(bool scheduled)
{
    return scheduled ? u"This removes the scheduled meeting from this computer."_s
                     : u"This removes the saved transcript and answers."_s;
}

QString modeName(const QString &modeID)
{
    // The presets' own names win; the fixed names below serve ids that are not among them, and an
    // unknown id becomes "Meeting".
    for (const AssistMode &mode : AssistMode::selectablePresets())
        if (mode.id == modeID) return mode.name;
    if (modeID == u"general"_s) return u"General"_s;
    if (modeID == u"team_meet"_s) return u"Discussion"_s;
    if (modeID == u"interview"_s) return u"Interview"_s;
    if (modeID == u"coding"_s) return u"Coding"_s;
    return u"Meeting"_s;
}

QList<InterviewRecord> stripRecords(const QList<InterviewRecord> &upcoming)
{
    return upcoming.mid(0, 2);
}

bool showsViewAll(qsizetype upcomingCount)
{
    // Goes with the limit of two in stripRecords(): the third meeting is the first one the strip
    // leaves out. Change both together.
    return upcomingCount >= 3;
}

QList<InterviewRecord> dayRecords(const QList<InterviewRecord> &upcoming, const QDateTime &selected,
                                  const QTimeZone &zone)
{
    const QDate day = localDay(selected, zone);
    QList<InterviewRecord> records;
    // Keeps the order of `upcoming`. Records without a date are skipped here and picked up by
    // undatedRecords().
    for (const InterviewRecord &record : upcoming)
        if (record.setup.scheduledAt && localDay(*record.setup.scheduledAt, zone) == day) records.append(record);
    return records;
}

QList<InterviewRecord> undatedRecords(const QList<InterviewRecord> &upcoming)
{
    QList<InterviewRecord> records;
    for (const InterviewRecord &record : upcoming)
        if (!record.setup.scheduledAt) records.append(record);
    return records;
}

QList<QDateTime> scheduledDates(const QList<InterviewRecord> &upcoming)
{
    QList<QDateTime> dates;
    // Two meetings on one day give two entries; nothing is merged or sorted.
    for (const InterviewRecord &record : upcoming)
        if (record.setup.scheduledAt) dates.append(*record.setup.scheduledAt);
    return dates;
}

QString dayHeading(const QDateTime &selected, const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    // Compares calendar days in the zone, not elapsed time: 23:50 and 00:10 are 20 minutes apart
    // but not the same day.
    if (localDay(selected, zone) == localDay(now, zone)) return u"Today"_s;
    return formatted(selected, u"MMMd"_s, zone, locale);
}

QString headerDate(const QDateTime &selected, const QTimeZone &zone, const QLocale &locale)
{
    return formatted(selected, u"EEEEMMMMd"_s, zone, locale);
}

Card card(const InterviewRecord &record, bool assistantSurface, const QDateTime &now, const QTimeZone &zone,
          const QLocale &locale)
{
    Card out;
    out.id = record.id.toString(QUuid::WithoutBraces);
    out.title = record.title();
    out.modeName = modeName(record.setup.modeID);
    out.documentCount = int(record.setup.attachedDocuments().size());
    if (!record.setup.scheduledAt) {
        out.badgeTime = u"Anytime"_s;
        // Without a date, hasDate, the second line and the countdown keep the Card's defaults.
        return out;
    }
    const QDateTime at = *record.setup.scheduledAt;
    out.hasDate = true;
    // "j" asks for the locale's own hour style: 14:05 becomes "2:05 PM" in US English and "14:05"
    // in German.
    out.badgeTime = formatted(at, u"jmm"_s, zone, locale);
    if (assistantSurface) {
        out.badgeSecondLine = formatted(at, u"MMMd"_s, zone, locale);
        out.countdown = MeetingTimeLabels::countdown(at, now);
    } else {
        // Taken at the meeting's time and not at the present, so a summer meeting looked at in
        // winter shows the summer abbreviation. If the zone has none, its id is shown.
        const QString abbreviation = zone.abbreviation(at);
        out.badgeSecondLine = abbreviation.isEmpty() ? QString::fromUtf8(zone.id()) : abbreviation;
    }
    return out;
}

QList<ActionMenuItem> newMeetingActions(bool showsScheduledMeetings)
{
    QList<ActionMenuItem> items{
        {u"new-meeting-start-now"_s, u"Start now"_s, u"play"_s, false, {}},
        {u"new-meeting-schedule"_s, u"Schedule meeting"_s, u"calendar.badge.plus"_s, false, {}}};
    if (showsScheduledMeetings)
        items.append({u"new-meeting-upcoming"_s, u"Scheduled meetings"_s, u"calendar"_s, false, {}});
    return items;
}

qreal newMeetingMenuHeight(bool showsScheduledMeetings)
{
    // 28 for each item plus 8: two items give 64, three give 92. Counting the real list keeps the
    // height right when an item is added.
    return 28.0 * qreal(newMeetingActions(showsScheduledMeetings).size()) + 8.0;
}

bool newMeetingEnabled(bool meetingLive, bool loaded, bool transitioning)
{
    return !meetingLive && loaded && !transitioning;
}

bool cardButtonHighlighted(bool enabled, bool hovering, bool focused, bool pressed)
{
    // A disabled button stays plain even under the pointer or with focus.
    return enabled && (hovering || focused || pressed);
}

QColor cardButtonForeground(CardButtonKind kind, bool highlighted)
{
    switch (kind) {
    case CardButtonKind::Start:
        return OverlayTheme::textPrimary();
    case CardButtonKind::Edit:
        return highlighted ? QColor(10, 132, 255) : OverlayTheme::textSecondary();
    case CardButtonKind::Delete:
        return highlighted ? QColor(255, 69, 58) : OverlayTheme::textSecondary();
    }
    // Reached only by a value that is none of the named kinds.
    return OverlayTheme::textSecondary();
}

qreal cardButtonFillOpacity(CardButtonKind kind, bool pressed, bool highlighted)
{
    // Checked first because a pressed button that is enabled is highlighted as well and would
    // otherwise get 0.08. At rest only Start keeps a faint fill.
    if (pressed) return 0.12;
    if (highlighted) return 0.08;
    return kind == CardButtonKind::Start ? 0.04 : 0.0;
}

} // namespace MeetingHomeRules
