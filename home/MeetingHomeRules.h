#pragma once

#include "overlay/ActionMenuItem.h"
#include "records/InterviewRecord.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the meeting home shows and says, as functions of the coordinator's state: the content area, the
// onboarding page, the alerts, the strip and workspace lists and the card texts. Dates are shown in the
// given zone and locale (the user's own in the app).
namespace MeetingHomeRules {
Q_NAMESPACE
QML_ELEMENT

enum class Content { Loading, StorageRecovery, Setup, Onboarding, Strip, Workspace };
Q_ENUM_NS(Content)
enum class OnboardingPage { Welcome, SignIn, Finishing, LiveTest };
Q_ENUM_NS(OnboardingPage)
enum class CardButtonKind { Start, Edit, Delete };
Q_ENUM_NS(CardButtonKind)

struct HomeInputs {
    bool loaded = false;
    bool hasStorageError = false;
    bool showSetup = false;
    bool assistantSurface = false;
    bool onboardingComplete = false;
};
Content content(const HomeInputs &in);
OnboardingPage onboardingPage(bool welcomeAccepted, bool authenticated, bool permissionsVerified);
// "Recover storage" reads the store's key again, opening its keyring if need be, then loads the account again,
// or tries again the saves of a live meeting: offered only beside a notice that this mends, while the
// account's meetings could not be loaded, a meeting's save failed or its saved setup waits for its key.
bool offersStorageRecovery(bool hasStorageError, bool loaded, bool saveFailed, bool profileSealedElsewhere);
// What the content area says while a storage error keeps the account's meetings from loading: the key's recovery
// where the key is what is missing; nothing for another error, whose notice above says what to do.
QString storageRecoveryLine(bool keyNeeded);
// The onboarding's last page waits (its spinner turning) while the finished profile is saved or while no
// failure is told; a failure told stops it, and the page offers to try again.
bool finishingWaits(bool saving, bool failureTold);
// The offer to resume an unfinished meeting waits for a finished onboarding and a closed setup.
bool showsResumeAlert(bool hasRecoveryOffer, bool onboardingComplete, bool showSetup);
// What the offer says is kept: the transcript and the chat the offered record holds, as its summary counts
// them (a summary without counts is taken to hold both).
QString resumeMessage(const InterviewRecord &offered);
// The delete confirmation, by whether the record it names is a scheduled meeting.
QString deleteTitle(bool scheduled);
QString deleteMessage(bool scheduled);

// A meeting type's display name: the selectable presets first, then the built-in names, else "Meeting".
QString modeName(const QString &modeID);

// The strip shows the first two upcoming meetings and "View all" from three on.
QList<InterviewRecord> stripRecords(const QList<InterviewRecord> &upcoming);
bool showsViewAll(qsizetype upcomingCount);
// The workspace: the dated meetings of the selected local day, the undated ones, and the marked dates.
QList<InterviewRecord> dayRecords(const QList<InterviewRecord> &upcoming, const QDateTime &selected,
                                  const QTimeZone &zone);
QList<InterviewRecord> undatedRecords(const QList<InterviewRecord> &upcoming);
QList<QDateTime> scheduledDates(const QList<InterviewRecord> &upcoming);
// "Today" for the current local day, else the short month and day ("Dec 15").
QString dayHeading(const QDateTime &selected, const QDateTime &now, const QTimeZone &zone, const QLocale &locale);
// The weekday, month and day of the selected day ("Monday, December 14").
QString headerDate(const QDateTime &selected, const QTimeZone &zone, const QLocale &locale);

// One card's texts.
struct Card {
    QString id;
    QString title;
    QString modeName; // shown in upper case
    bool hasDate = false;
    QString badgeTime;       // "3:30 PM"; "Anytime" without a date
    QString badgeSecondLine; // strip: "Dec 15"; workspace: the zone's abbreviation at that date
    QString countdown;       // strip only, with a date
    int documentCount = 0;
    bool operator==(const Card &) const = default;
};
Card card(const InterviewRecord &record, bool assistantSurface, const QDateTime &now, const QTimeZone &zone,
          const QLocale &locale);

// The New meeting control's menu: "Start now", "Schedule meeting", and "Scheduled meetings" when asked for.
QList<ActionMenuItem> newMeetingActions(bool showsScheduledMeetings);
qreal newMeetingMenuHeight(bool showsScheduledMeetings);
// The control opens only while no meeting is live, the records are loaded and nothing starts or ends.
bool newMeetingEnabled(bool meetingLive, bool loaded, bool transitioning);

// A card button's look: highlighted only while enabled and hovered, focused or pressed.
bool cardButtonHighlighted(bool enabled, bool hovering, bool focused, bool pressed);
// Start is always primary text; Edit turns blue and Delete red when highlighted, else secondary.
QColor cardButtonForeground(CardButtonKind kind, bool highlighted);
qreal cardButtonFillOpacity(CardButtonKind kind, bool pressed, bool highlighted);

} // namespace MeetingHomeRules
