/*
 * Checks two layers of the meetings home: the free functions that turn meeting state into content,
 * lists and texts, and the model that offers them to the view. The function tests pass literal
 * inputs, many of them as table rows chosen so that one condition outranks another. The model
 * tests go through a fixture that stores a profile, signs in and schedules meetings through the
 * coordinator's own setup, so they also cover what reaches the store. Times are written in UTC or
 * taken from a virtual clock and read back in a fixed zone and locale, which keeps the expected
 * texts independent of the machine.
 */
#include "InterviewFakes.h"

#include "home/MeetingHomeModel.h"
#include "home/MeetingHomeRules.h"
#include "home/NewMeetingActions.h"
#include "overlay/OverlayTheme.h"
#include "records/MeetingPresentation.h"
#include "settings/AssistMode.h"

#include <QtTest>

using namespace MeetingHomeRules;

// What the meetings home shows, from the meeting state: content, onboarding page, lists, card texts, the
// New meeting menu; and the home model over a real coordinator.
class HomeTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data first and then runs its partner once for each row. The
    // two are matched by name, and each QFETCH must repeat a column's name and type exactly, so
    // rename or retype both sides together.
    void contentFollowsTheMeetingState_data();
    void contentFollowsTheMeetingState();
    void onboardingPageFollowsTheAccount_data();
    void onboardingPageFollowsTheAccount();
    void storageRecoveryIsOfferedWhereItMends_data();
    void storageRecoveryIsOfferedWhereItMends();
    void finishingWaitsUntilAFailureIsTold_data();
    void finishingWaitsUntilAFailureIsTold();
    void resumeOfferWaits_data();
    void resumeOfferWaits();
    void resumeOfferNamesWhatIsKept_data();
    void resumeOfferNamesWhatIsKept();
    void modeNames_data();
    void modeNames();
    void listsOfTheWorkspaceAndStrip();
    void dayTexts();
    void cardTexts_data();
    void cardTexts();
    void newMeetingMenu();
    void cardButtonLook();
    void countdownFollowsTheClock();
    void cardsStartEditAndDeleteTheirOwnMeeting();
    void deletingAMeetingThatIsGone();
};

namespace {

// Berlin is one hour ahead of UTC in December and two in July. Cases near midnight and the zone
// abbreviations in the tests below depend on this, so another zone would change the expected
// values.
const QTimeZone berlin("Europe/Berlin");
const QLocale english(QLocale::English, QLocale::UnitedStates);

// Builds a record in memory only; nothing is stored. Without `at` it is still marked as scheduled,
// which makes it an undated meeting. `created` matters where two meetings would otherwise tie in a
// list.
InterviewRecord scheduled(const QString &title, std::optional<QDateTime> at, const QDateTime &created,
                          const QString &zone = {})
{
    InterviewSetup setup;
    setup.meetingTitle = title;
    setup.scheduledForLater = true;
    setup.scheduledAt = at;
    if (!zone.isEmpty()) setup.timeZoneID = zone;
    return InterviewRecord(QStringLiteral("user-1"), setup, created);
}

// Keeps the list's order, so a comparison checks the sorting as well as which meetings are there.
QStringList titles(const QList<InterviewRecord> &records)
{
    QStringList out;
    for (const InterviewRecord &record : records)
        out.append(record.title());
    return out;
}

QStringList titles(const ScheduledMeetingListModel &model)
{
    QStringList out;
    for (const Card &card : model.cards())
        out.append(card.title);
    return out;
}

// The year is fixed at 2026 because weekday names are compared too: 14 December 2026 is a Monday.
QDateTime utc(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), QTimeZone::utc());
}

// A coordinator with an onboarded account and a store, with meetings scheduled through the setup.
struct HomeFixture : MeetingFixture {
    // As a member of the derived struct, the model is destroyed before the base's coordinator and
    // account, to which it is connected.
    MeetingHomeModel home;
    HomeFixture()
    {
        // Clock and zone come before the coordinator and the account, so whatever the model works
        // out on receiving those can already use the virtual time and Berlin.
        home.setClock(account.clock);
        home.setZone(berlin, english);
        home.setInterview(&interviews);
        home.setAuth(account.auth.get());
    }
    // The profile is written before the sign-in, so that it is already there when the account
    // comes in; if writing fails, the sign-in is not tried. The user ID is the one the tests later
    // load records with.
    bool onboarded() { return storeProfile(InterviewSetup{.onboardingVersion = 1}, "user-1") && signIn(); }
    // Schedules a meeting the way the user does, through the setup, and waits for the save to
    // finish before returning. The result is the ID of the meeting then selected, or nothing if
    // the save did not go through, so callers check it before using it.
    std::optional<QUuid> schedule(const QString &title, std::optional<QDateTime> at)
    {
        interviews.requestSetup(std::nullopt, true);
        // The setup is copied, changed and handed back whole, which keeps the fields that opening
        // it filled in.
        InterviewSetup setup = interviews.setup();
        setup.meetingTitle = title;
        setup.scheduledAt = at;
        interviews.setSetup(setup);
        QCoro::waitFor(interviews.saveScheduledMeeting());
        // A setup still open after the save counts as a failed save.
        if (interviews.showSetup()) return std::nullopt;
        return interviews.selectedID();
    }
};

} // namespace

// The rows set several flags at once to fix which one wins. Until the store has loaded, an open
// setup does not count: the content is Loading, or StorageRecovery if there is an error. After
// loading, an open setup comes before the onboarding in the workspace, while the assistant surface
// keeps its strip.
void HomeTest::contentFollowsTheMeetingState_data()
{
    QTest::addColumn<HomeInputs>("in");
    QTest::addColumn<Content>("content");
    // loaded, storage error, setup open, assistant surface, onboarding complete
    QTest::newRow("store opening") << HomeInputs{false, false, true, false, true} << Content::Loading;
    QTest::newRow("store key lost") << HomeInputs{false, true, false, true, true} << Content::StorageRecovery;
    QTest::newRow("setup in the workspace, even before onboarding")
        << HomeInputs{true, false, true, false, false} << Content::Setup;
    // The storage error is set here as well: once the meetings are loaded, an error no longer
    // takes the place of the onboarding.
    QTest::newRow("onboarding") << HomeInputs{true, true, false, false, false} << Content::Onboarding;
    QTest::newRow("assistant surface keeps the strip while a setup is open")
        << HomeInputs{true, false, true, true, true} << Content::Strip;
    QTest::newRow("workspace") << HomeInputs{true, false, false, false, true} << Content::Workspace;
}

void HomeTest::contentFollowsTheMeetingState()
{
    QFETCH(HomeInputs, in);
    QFETCH(Content, content);
    QCOMPARE(MeetingHomeRules::content(in), content);
}

// The account decides before the other two flags. Being signed in makes up for a welcome never
// accepted, and a test already passed does not spare a signed-out user the sign-in page.
void HomeTest::onboardingPageFollowsTheAccount_data()
{
    QTest::addColumn<bool>("welcomeAccepted");
    QTest::addColumn<bool>("authenticated");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<OnboardingPage>("page");
    QTest::newRow("first look") << false << false << false << OnboardingPage::Welcome;
    QTest::newRow("welcome passed") << true << false << false << OnboardingPage::SignIn;
    QTest::newRow("signed in at launch skips the welcome") << false << true << false << OnboardingPage::LiveTest;
    QTest::newRow("test passed") << true << true << true << OnboardingPage::Finishing;
    QTest::newRow("signed out again") << true << false << true << OnboardingPage::SignIn;
}

void HomeTest::onboardingPageFollowsTheAccount()
{
    QFETCH(bool, welcomeAccepted);
    QFETCH(bool, authenticated);
    QFETCH(bool, verified);
    QFETCH(OnboardingPage, page);
    QCOMPARE(onboardingPage(welcomeAccepted, authenticated, verified), page);
}

// An error alone is enough for the offer only while the meetings are not loaded. Once they are, it
// also takes a failed save or a profile that waits for its key; any other notice is shown without
// the offer.
void HomeTest::storageRecoveryIsOfferedWhereItMends_data()
{
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("saveFailed");
    QTest::addColumn<bool>("profileSealed");
    QTest::addColumn<bool>("offered");
    QTest::newRow("the meetings could not be loaded") << true << false << false << false << true;
    QTest::newRow("a meeting's save failed") << true << true << true << false << true;
    QTest::newRow("loaded, the saved setup waits for its key") << true << true << false << true << true;
    QTest::newRow("loaded, with a notice (a setup set aside, unreadable files)")
        << true << true << false << false << false;
    QTest::newRow("nothing to tell") << false << false << false << false << false;
}

void HomeTest::storageRecoveryIsOfferedWhereItMends()
{
    QFETCH(bool, error);
    QFETCH(bool, loaded);
    QFETCH(bool, saveFailed);
    QFETCH(bool, profileSealed);
    QFETCH(bool, offered);
    QCOMPARE(offersStorageRecovery(error, loaded, saveFailed, profileSealed), offered);
}

// The four rows are the whole truth table: the page waits while a save runs or as long as no
// failure has been told. The last row covers the moment before a save has begun, when the page
// must not look as if it had failed.
void HomeTest::finishingWaitsUntilAFailureIsTold_data()
{
    QTest::addColumn<bool>("saving");
    QTest::addColumn<bool>("failureTold");
    QTest::addColumn<bool>("waits");
    QTest::newRow("saving") << true << false << true;
    QTest::newRow("saving past an earlier notice") << true << true << true;
    QTest::newRow("failed") << false << true << false;
    QTest::newRow("nothing told yet") << false << false << true;
}

void HomeTest::finishingWaitsUntilAFailureIsTold()
{
    QFETCH(bool, saving);
    QFETCH(bool, failureTold);
    QFETCH(bool, waits);
    QCOMPARE(finishingWaits(saving, failureTold), waits);
}

// The first row meets all three conditions, and each of the others breaks exactly one, so a
// condition dropped from the rule fails a row of its own.
void HomeTest::resumeOfferWaits_data()
{
    QTest::addColumn<bool>("offer");
    QTest::addColumn<bool>("onboarded");
    QTest::addColumn<bool>("setupOpen");
    QTest::addColumn<bool>("shown");
    QTest::newRow("offered") << true << true << false << true;
    QTest::newRow("before onboarding") << true << false << false << false;
    QTest::newRow("setup open") << true << true << true << false;
    QTest::newRow("nothing to offer") << false << true << false << false;
}

void HomeTest::resumeOfferWaits()
{
    QFETCH(bool, offer);
    QFETCH(bool, onboarded);
    QFETCH(bool, setupOpen);
    QFETCH(bool, shown);
    QCOMPARE(showsResumeAlert(offer, onboarded, setupOpen), shown);
}

void HomeTest::resumeOfferNamesWhatIsKept_data()
{
    QTest::addColumn<bool>("summary");
    QTest::addColumn<int>("lines");    // -1: a summary that does not count them
    QTest::addColumn<int>("messages"); // likewise
    QTest::addColumn<QString>("kept");
    QTest::newRow("both") << true << 3 << 2 << "Your saved transcript and chat are available.";
    QTest::newRow("transcript only") << true << 3 << 0 << "Your saved transcript is available.";
    QTest::newRow("chat only") << true << 0 << 2 << "Your saved chat is available.";
    QTest::newRow("first snapshot only") << true << 0 << 0 << "No transcript or chat of it is available.";
    // An unknown count is not a zero: where the summary does not say, the message names both
    // transcript and chat, while counts of 0 and 0 say that neither is available.
    QTest::newRow("uncounted summary") << true << -1 << -1 << "Your saved transcript and chat are available.";
    QTest::newRow("whole record, chat only") << false << 0 << 1 << "Your saved chat is available.";
}

void HomeTest::resumeOfferNamesWhatIsKept()
{
    QFETCH(bool, summary);
    QFETCH(int, lines);
    QFETCH(int, messages);
    QFETCH(QString, kept);
    const QDateTime at = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    InterviewRecord record(QStringLiteral("user-1"), InterviewSetup(), at);
    // Real lines and messages are appended, so the summary's counts come from metadata() and are
    // not set by hand. With -1 neither loop runs.
    for (int i = 0; i < lines; ++i)
        record.transcript.append({QStringLiteral("Line."), at, 0});
    for (int i = 0; i < messages; ++i)
        record.messages.append({QUuid::createUuid(), InterviewRecord::Message::userRole, QStringLiteral("Asked."),
                                std::nullopt, std::nullopt});
    if (summary) {
        // From here on the record is only its summary, and the message has to rely on the counts.
        // Rows with `summary` false keep the whole record, whose lists can be counted directly.
        record = record.metadata();
        // Clearing the optional leaves the count missing, which is a different case from zero.
        if (lines < 0) record.transcriptLineCount.reset();
        if (messages < 0) record.messageCount.reset();
    }
    QCOMPARE(resumeMessage(record), kept + QStringLiteral(" Recovery starts a new segment after readiness checks."));
}

void HomeTest::modeNames_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    // Rows are made from the presets themselves, so a new selectable mode is covered without a
    // change here. The rows after the loop cover IDs outside that list: a built-in one keeps its
    // own name, and anything unknown falls back to "Meeting".
    for (const AssistMode &preset : AssistMode::selectablePresets())
        QTest::newRow(qPrintable(preset.id)) << preset.id << preset.name;
    QTest::newRow("built-in, not selectable") << "general"
                                              << "General";
    QTest::newRow("user-made mode") << "my-own-mode"
                                    << "Meeting";
    QTest::newRow("empty") << ""
                           << "Meeting";
}

void HomeTest::modeNames()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QCOMPARE(modeName(id), name);
}

void HomeTest::listsOfTheWorkspaceAndStrip()
{
    // The two 9 o'clock meetings share an instant and differ only in creation, 60 seconds apart.
    // The later one stands first in the input, so the expected order cannot come from the input
    // order.
    const QDateTime created = utc(12, 1, 8);
    // Three on 15 December local time (09:00, 14:30, 09:00), one whose instant falls on 16 December in
    // Berlin though it was scheduled at 23:30 in London's 15th, one past, and two without a date.
    const QList<InterviewRecord> records{
        scheduled("Late 9", utc(12, 15, 8), created.addSecs(60)),
        scheduled("Afternoon", utc(12, 15, 13, 30), created),
        scheduled("Early 9", utc(12, 15, 8), created),
        scheduled("London night", QDateTime(QDate(2026, 12, 15), QTime(23, 30), QTimeZone("Europe/London")), created,
                  "Europe/London"),
        scheduled("Missed", utc(11, 2, 8), created),
        scheduled("Undated second", std::nullopt, created.addSecs(5)),
        scheduled("Undated first", std::nullopt, created),
    };
    const QList<InterviewRecord> upcoming = MeetingPresentation::upcoming(records);
    // The day is picked by its date in Berlin, whatever the hour: 20:00 UTC is 21:00 there, still
    // the 15th. Meetings at the same time follow their creation.
    QCOMPARE(titles(dayRecords(upcoming, utc(12, 15, 20), berlin)), (QStringList{"Early 9", "Late 9", "Afternoon"}));
    // 23:30 in London is 23:30 UTC in December and so 00:30 on the 16th in Berlin. The viewer's
    // zone decides the day, not the meeting's own.
    QCOMPARE(titles(dayRecords(upcoming, utc(12, 16, 6), berlin)), QStringList{"London night"});
    QCOMPARE(titles(dayRecords(upcoming, utc(11, 2, 6), berlin)), QStringList{"Missed"}); // past stays listed
    QCOMPARE(titles(undatedRecords(upcoming)), (QStringList{"Undated first", "Undated second"}));
    // Seven meetings less the two undated ones; the two at the same instant are both counted.
    QCOMPARE(scheduledDates(upcoming).size(), 5);
    // The strip takes the first two in order of time, and a meeting already past still holds its
    // place.
    QCOMPARE(titles(stripRecords(upcoming)), (QStringList{"Missed", "Early 9"}));
    QVERIFY(showsViewAll(upcoming.size()));
    // Two meetings fit the strip, so there is nothing more to view.
    QVERIFY(!showsViewAll(2));
    // A list shorter than the strip is returned as it is.
    QCOMPARE(stripRecords(upcoming.mid(0, 1)).size(), 1);
}

void HomeTest::dayTexts()
{
    // 11:00 in Berlin. Only the current local day gets a word; the day before is given as a date,
    // like any other.
    const QDateTime now = utc(12, 14, 10);
    QCOMPARE(dayHeading(utc(12, 14, 22, 30), now, berlin, english), "Today");  // 23:30 in Berlin: still today
    QCOMPARE(dayHeading(utc(12, 14, 23, 30), now, berlin, english), "Dec 15"); // 00:30 on the 15th there
    QCOMPARE(dayHeading(utc(12, 13, 12), now, berlin, english), "Dec 13");
    QCOMPARE(headerDate(now, berlin, english), "Monday, December 14");
}

void HomeTest::cardTexts_data()
{
    QTest::addColumn<std::optional<QDateTime>>("at");
    QTest::addColumn<bool>("assistantSurface");
    QTest::addColumn<QStringList>("badge");
    QTest::addColumn<QString>("countdown");
    // cardTexts() passes the same instant to card(), so the two must be changed together.
    const QDateTime now = utc(12, 14, 10);
    QTest::newRow("no date, strip") << std::optional<QDateTime>() << true << QStringList{"Anytime", ""} << "";
    QTest::newRow("no date, workspace") << std::optional<QDateTime>() << false << QStringList{"Anytime", ""} << "";
    // 14:30 UTC is 3:30 PM in Berlin. The meeting is 28 and a half hours away, yet "Tomorrow" goes
    // by the calendar day.
    QTest::newRow("strip: date and countdown")
        << std::optional(utc(12, 15, 14, 30)) << true << QStringList{"3:30 PM", "Dec 15"} << "Tomorrow";
    // 600 seconds before 11:00 local time is 10:50; a start that has passed reads "Starting now"
    // instead of a negative time.
    QTest::newRow("strip: passed") << std::optional(now.addSecs(-600)) << true << QStringList{"10:50 AM", "Dec 14"}
                                   << "Starting now";
    QTest::newRow("strip: 30 seconds away")
        << std::optional(now.addSecs(30)) << true << QStringList{"11:00 AM", "Dec 14"} << "In less than a minute";
    QTest::newRow("workspace: winter abbreviation")
        << std::optional(utc(12, 15, 14, 30)) << false << QStringList{"3:30 PM", "CET"} << "";
    // 13:30 UTC is 3:30 PM under summer time. Now is in December, so CEST can only come from the
    // meeting's own date.
    QTest::newRow("workspace: summer abbreviation of that date")
        << std::optional(utc(7, 15, 13, 30)) << false << QStringList{"3:30 PM", "CEST"} << "";
}

void HomeTest::cardTexts()
{
    QFETCH(std::optional<QDateTime>, at);
    QFETCH(bool, assistantSurface);
    QFETCH(QStringList, badge);
    QFETCH(QString, countdown);
    InterviewRecord record = scheduled("Panel", at, utc(12, 1, 8), "Asia/Tokyo"); // its own zone is not shown
    // An ID that no preset has, which is why the card must say "Meeting".
    record.setup.modeID = "my-own-mode";
    const Card out = card(record, assistantSurface, utc(12, 14, 10), berlin, english);
    // ICU versions differ in the space before the day period (a narrow no-break space or a plain one).
    QCOMPARE(QStringList({out.badgeTime, out.badgeSecondLine}).join('|').replace(QChar(0x202f), u' '), badge.join('|'));
    QCOMPARE(out.countdown, countdown);
    QCOMPARE(out.hasDate, at.has_value());
    QCOMPARE(out.modeName, "Meeting");
    QCOMPARE(out.documentCount, 0);
}

void HomeTest::newMeetingMenu()
{
    const QList<ActionMenuItem> two = newMeetingActions(false);
    QCOMPARE(two.size(), 2);
    QCOMPARE(two.at(0).id, "new-meeting-start-now");
    QCOMPARE(two.at(1).title, "Schedule meeting");
    // Two entries take 64 and the menu with the workspace entry takes 92, so that entry adds 28. A
    // change of the entry height has to keep both values in step.
    QCOMPARE(newMeetingMenuHeight(false), 64.0);
    QCOMPARE(newMeetingActions(true).last().title, "Scheduled meetings");
    QCOMPARE(newMeetingMenuHeight(true), 92.0);
    // The one combination that allows a new meeting; the three lines after it each spoil a single
    // condition.
    QVERIFY(newMeetingEnabled(false, true, false));
    QVERIFY(!newMeetingEnabled(true, true, false));   // a meeting is live
    QVERIFY(!newMeetingEnabled(false, false, false)); // records not loaded
    QVERIFY(!newMeetingEnabled(false, true, true));   // starting or ending
}

void HomeTest::cardButtonLook()
{
    QVERIFY(!cardButtonHighlighted(false, true, true, true)); // disabled never highlights
    // One of the remaining flags is enough to highlight an enabled button.
    QVERIFY(cardButtonHighlighted(true, false, true, false));
    QCOMPARE(cardButtonForeground(CardButtonKind::Edit, true), QColor(10, 132, 255));
    QCOMPARE(cardButtonForeground(CardButtonKind::Delete, true), QColor(255, 69, 58));
    QCOMPARE(cardButtonForeground(CardButtonKind::Delete, false), OverlayTheme::textSecondary());
    QCOMPARE(cardButtonForeground(CardButtonKind::Start, false), OverlayTheme::textPrimary());
    QCOMPARE(cardButtonFillOpacity(CardButtonKind::Start, false, false), 0.04);
    // QCOMPARE's tolerance for doubles is relative, so against 0.0 only an exact zero passes: at
    // rest the button has no fill at all, unlike Start with its 0.04.
    QCOMPARE(cardButtonFillOpacity(CardButtonKind::Edit, false, false), 0.0);
    QCOMPARE(cardButtonFillOpacity(CardButtonKind::Edit, true, true), 0.12);
}

void HomeTest::countdownFollowsTheClock()
{
    HomeFixture f;
    QVERIFY(f.onboarded());
    // The assistant surface is the one that shows the strip, so the model is put on it before the
    // strip's cards are read.
    f.home.setAssistantSurface(true);
    // 150 seconds are two and a half minutes, and the text rounds down to 2.
    QVERIFY(f.schedule("Soon", f.account.clock.now().addSecs(150)));
    QCOMPARE(f.home.strip()->cards().first().countdown, "In 2 minutes");
    // The text keeps its value between the minute ticks, then follows the clock.
    f.account.clock.advance(40'000);
    // 110 seconds remain, which would already read "In 1 minute"; the old text shows that no tick
    // has come yet.
    QCOMPARE(f.home.strip()->cards().first().countdown, "In 2 minutes");
    // Together with the 40 seconds before, this makes a full minute, so the tick comes and finds
    // 90 seconds left.
    f.account.clock.advance(20'000);
    QCOMPARE(f.home.strip()->cards().first().countdown, "In 1 minute");
    // Now the start lies 30 seconds back.
    f.account.clock.advance(120'000);
    QCOMPARE(f.home.strip()->cards().first().countdown, "Starting now");
}

void HomeTest::cardsStartEditAndDeleteTheirOwnMeeting()
{
    HomeFixture f;
    QVERIFY(f.onboarded());
    // The day is taken from the virtual clock in Berlin, the zone the model was given, so that
    // "tomorrow" means the same to both.
    const QDate day = f.account.clock.now().toTimeZone(berlin).date().addDays(1);
    const QDateTime tomorrow(day, QTime(9, 0), berlin); // both on the same local day, whatever the hour now
    const std::optional<QUuid> first = f.schedule("First", tomorrow);
    const std::optional<QUuid> second = f.schedule("Second", tomorrow.addSecs(3600));
    const std::optional<QUuid> undated = f.schedule("Whenever", std::nullopt);
    // The IDs are dereferenced below, so a failed save has to stop the test here.
    QVERIFY(first && second && undated);
    // The day list follows the selected date; the undated list is filled whatever day is chosen.
    f.home.setSelectedDate(tomorrow);
    QCOMPARE(titles(*f.home.day()), (QStringList{"First", "Second"}));
    QCOMPARE(titles(*f.home.undated()), QStringList{"Whenever"});

    // Edit opens the setup of that meeting, to change its schedule.
    f.home.editMeeting(second->toString());
    QVERIFY(f.interviews.showSetup());
    QVERIFY(f.interviews.scheduling());
    // The setup belongs to an existing meeting, so saving would change that one and not add
    // another.
    QVERIFY(f.interviews.isResuming());
    QCOMPARE(f.interviews.setup().meetingTitle, "Second");
    QCOMPARE(f.home.content(), Content::Setup);
    // Closed without saving, which leaves the meeting unchanged for the steps that follow.
    f.interviews.cancelSetup();
    QCOMPARE(f.home.content(), Content::Workspace);

    // Start opens it to check and start now.
    f.home.startMeeting(first->toString());
    QVERIFY(f.interviews.showSetup());
    // This tells Start from Edit: both open an existing meeting's setup, but only Edit is about
    // its schedule.
    QVERIFY(!f.interviews.scheduling());
    f.interviews.cancelSetup();

    // Delete asks first; confirming deletes exactly that one, from the lists and the store.
    f.home.requestDelete(second->toString());
    QVERIFY(f.home.deletePending());
    QCOMPARE(f.home.deleteTitle(), "Delete scheduled meeting?");
    QCOMPARE(f.home.deleteMessage(), "This removes the scheduled meeting from this computer.");
    f.home.cancelDelete();
    QVERIFY(!f.home.deletePending());
    QCOMPARE(f.interviews.interviews().size(), 3);
    // Cancelling dropped the pending request, so it has to be made again before it can be
    // confirmed.
    f.home.requestDelete(second->toString());
    f.home.confirmDelete();
    QVERIFY(!f.home.deletePending());
    // The question closes at once, while the deletion itself takes its time and is waited for.
    QVERIFY(f.settle([&] { return f.interviews.interviews().size() == 2; }));
    QCOMPARE(titles(*f.home.day()), QStringList{"First"});
    QCOMPARE(titles(*f.home.undated()), QStringList{"Whenever"});
    // The store is asked directly, since a meeting gone only from the lists would come back at the
    // next load. The first meeting must still load.
    QVERIFY(!f.files().load(*second, "user-1"));
    QVERIFY(f.files().load(*first, "user-1"));
}

void HomeTest::deletingAMeetingThatIsGone()
{
    HomeFixture f;
    QVERIFY(f.onboarded());
    // A fresh ID that no record has. The model cannot tell that it was a scheduled meeting, so the
    // question uses the general wording about transcript and answers.
    const QString gone = QUuid::createUuid().toString();
    f.home.requestDelete(gone);
    QCOMPARE(f.home.deleteTitle(), "Delete meeting?");
    QCOMPARE(f.home.deleteMessage(), "This removes the saved transcript and answers.");
    f.home.confirmDelete(); // asks the coordinator, which has nothing to delete
    QVERIFY(!f.home.deletePending());
    QCOMPARE(f.home.storageError(), QString());
}

QTEST_MAIN(HomeTest)
#include "tst_home.moc"
