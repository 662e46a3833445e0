/*
 * Drives an interview coordinator through fakes and checks what the user can reach before a
 * meeting runs. Most tests build a SetupFixture, put stored records and a profile in place, sign
 * in, open the sheet with requestSetup, and then change a copy of the setup and hand it back with
 * setSetup. Work that ends later is waited for with settle or QCoro::waitFor before its result is
 * compared. Onboarding decides much of the flow: until it is finished, a request for the sheet is
 * held back and opens afterwards. The rules for that are also tested alone, as plain functions on
 * a gate and a kept request.
 */
#include "InterviewFakes.h"

#include "interview/SetupRequestRules.h"

#include <QtTest>

// The setup sheet, its drafts, scheduling, the profile, the readiness checks and attaching documents.
class InterviewSetupTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs each slot with the one of the same name plus _data and runs it once per row,
    // so a renamed slot needs its partner renamed too.
    void sheetOpensOnlyWhenReady_data();
    void sheetOpensOnlyWhenReady();
    void draftsPerMeeting();
    void scheduledMeetingIsSaved();
    void finishingOnboarding();
    void setupRequests_data();
    void setupRequests();
    void requestBeforeOnboardingFollowsIt_data();
    void requestBeforeOnboardingFollowsIt();
    void readinessRuns_data();
    void readinessRuns();
    void newerCheckReplacesOlder();
    void testSoundPlaysWhereTheAudioTestListens();
    void sheetStartRefusals();
    void documentsFromAChangedForm_data();
    void documentsFromAChangedForm();
};

using SetupRequest = std::optional<SetupRequestRules::Request>;
// QFETCH and addColumn carry values through the meta-type system, which needs these two types
// declared before a column can hold them.
Q_DECLARE_METATYPE(SetupRequest)
Q_DECLARE_METATYPE(SetupRequestRules::Gate)

namespace {

// Adds a scripted audio capture and document import to the meeting fixture, so that a test decides
// what the check hears and when an extraction ends.
struct SetupFixture : MeetingFixture {
    std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
    ScriptedImport import;
    SetupFixture()
    {
        // Each check gets the same capture object, so its stop count adds up over several checks
        // and levels changed between two checks reach the later one.
        interviews.setCaptureFactory([this] { return capture; });
        interviews.setDocumentImport(&import);
    }
    // The profile is stored before the sign-in, so the account finds its onboarding already
    // finished. If storing fails, no sign-in is tried and the caller's QVERIFY fails here.
    bool onboarded() { return storeProfile(InterviewSetup{.onboardingVersion = 1}, "user-1") && signIn(); }
    // True means that the check ended, not that it passed. The outcome has to be read from
    // readiness(), canStart() or readinessError().
    bool check(bool firstRun = false)
    {
        interviews.runReadiness(firstRun);
        return settle([this] { return !interviews.checking(); });
    }
};

// Each call makes a new id, so two documents of the same name stay distinct. The size is just a
// claimed number: document("cv.pdf", 100) holds the 14 characters "text of cv.pdf".
MeetingDocument document(const QString &name, qint64 bytes)
{
    return {QUuid::createUuid(), name, bytes, QStringLiteral("text of ") + name};
}

} // namespace

// Each named row takes away one condition or adds one obstacle. The empty row has none and is the
// case where the sheet must open.
void InterviewSetupTest::sheetOpensOnlyWhenReady_data()
{
    QTest::addColumn<QString>("blocker");
    QTest::newRow("signed out") << "signedOut";
    QTest::newRow("onboarding unfinished") << "onboarding";
    QTest::newRow("meeting live") << "live";
    QTest::newRow("nothing") << "";
}

void InterviewSetupTest::sheetOpensOnlyWhenReady()
{
    QFETCH(QString, blocker);
    SetupFixture f;
    if (blocker != "onboarding") QVERIFY(f.storeProfile(InterviewSetup{.onboardingVersion = 1}, "user-1"));
    if (blocker != "signedOut") QVERIFY(f.signIn());
    if (blocker == "live") QVERIFY(f.startMeeting());
    // The spy is made after sign-in and meeting start, so the count covers requestSetup alone.
    QSignalSpy home(&f.interviews, &InterviewCoordinator::homeShowRequested);
    f.interviews.requestSetup(std::nullopt, false);
    QCOMPARE(f.interviews.showSetup(), blocker.isEmpty());
    QCOMPARE(home.count(), 1); // the meetings workspace shows either way
}

void InterviewSetupTest::draftsPerMeeting()
{
    SetupFixture f;
    // Stored before the sign-in and the sole record, so it is the one that interviews().first()
    // yields further down.
    InterviewRecord scheduled("user-1", InterviewSetup{.company = "Later Inc", .scheduledForLater = true},
                              f.account.clock.now());
    QVERIFY(f.store(scheduled));
    QVERIFY(f.onboarded());
    f.interviews.requestSetup(std::nullopt, false);
    InterviewSetup typed = f.interviews.setup();
    typed.company = "Typed";
    typed.documents = QList<MeetingDocument>{document("cv.pdf", 100)};
    f.interviews.setSetup(typed);

    // Another meeting's sheet keeps this one as its draft; a summary is loaded first.
    f.interviews.requestSetup(f.interviews.interviews().first(), true);
    QVERIFY(f.settle([&] { return f.interviews.isResuming(); }));
    QCOMPARE(f.interviews.setup().company, "Later Inc");
    f.interviews.requestSetup(std::nullopt, false);
    QCOMPARE(f.interviews.setup(), typed);

    // Leaving keeps it, cancelling drops it.
    f.interviews.suspendSetup();
    QVERIFY(!f.interviews.showSetup());
    f.interviews.requestSetup(std::nullopt, false);
    QCOMPARE(f.interviews.setup().company, "Typed");
    // The draft "Typed" is still there at this point, so the empty company after the next request
    // proves that cancelling dropped it.
    f.interviews.cancelSetup();
    f.interviews.requestSetup(std::nullopt, false);
    QCOMPARE(f.interviews.setup().company, QString());
    QCOMPARE(f.interviews.setup().modeID, "coding"); // the active mode, no meeting before
}

void InterviewSetupTest::scheduledMeetingIsSaved()
{
    SetupFixture f;
    QVERIFY(f.onboarded());
    // The second argument asks for the scheduling form of the sheet, not an immediate start.
    f.interviews.requestSetup(std::nullopt, true);
    InterviewSetup setup = f.interviews.setup();
    setup.meetingTitle = "Panel";
    f.interviews.setSetup(setup);
    QSignalSpy dashboard(&f.interviews, &InterviewCoordinator::dashboardRequested);
    // Runs the event loop until the coroutine has finished, so the checks below see the completed
    // save.
    QCoro::waitFor(f.interviews.saveScheduledMeeting());
    QVERIFY(!f.interviews.showSetup());
    QCOMPARE(dashboard.count(), 1);
    const InterviewRecord saved = f.interviews.interviews().first();
    QVERIFY(saved.isScheduled());
    QVERIFY(saved.setup.timeZoneID.has_value());
    QCOMPARE(f.interviews.selectedID(), saved.id);
    // Reads the record back from the store, so the title is proved to be saved and not just
    // present in the list in memory.
    QCOMPARE(f.files().load(saved.id, "user-1")->setup.meetingTitle, "Panel");
}

void InterviewSetupTest::finishingOnboarding()
{
    SetupFixture f;
    f.interviews.setSettings(f.account.settings.get());
    QVERIFY(f.signIn());
    // Both texts are one character type repeated and too long: 301 characters become 300 in the
    // stored role, and 40,000 become 30,000 in the resume. The accented letter takes two bytes in
    // UTF-8, so a limit counted in bytes would leave 15,000 of them and fail the size check below.
    f.interviews.setProfile(QString(301, 'r'), QString(40'000, u'\u00e9'));
    QCoro::waitFor(f.interviews.saveProfile(true)); // before the permission test: refused
    QCOMPARE(f.interviews.storageError(), "Complete the live permission tests first.");
    QVERIFY(!f.interviews.onboardingComplete() && !f.account.settings->hasCompletedOnboarding());
    QCoro::waitFor(f.interviews.saveProfile(false)); // a profile edit finishes nothing
    QVERIFY(!f.account.settings->hasCompletedOnboarding());
    // Returns nothing to wait on, so the test polls onboardingComplete() instead. It is the first
    // step here that may finish the onboarding, after one refused save and one plain edit.
    f.interviews.completeTextOnlySetup();
    QVERIFY(f.settle([&] { return f.interviews.onboardingComplete(); }));
    QVERIFY(f.account.settings->hasCompletedOnboarding()); // the first-run permission window may come now
    const auto profile = f.files().loadProfile("user-1");
    QCOMPARE(profile->role.size(), 300);
    QCOMPARE(profile->resume.size(), 30'000);
    QCOMPARE(profile->onboardingVersion, 1);
    QCOMPARE(profile->lastInterview->audioEnabled, false); // typed questions only from now on
}

void InterviewSetupTest::setupRequests_data()
{
    using SetupRequestRules::Gate;
    const SetupRequest none;
    // The kept and the new request differ in both id and flag, so a rule that returned the wrong
    // one would be caught.
    const SetupRequest older = SetupRequestRules::Request{QUuid::createUuid(), false};
    const SetupRequest asked = SetupRequestRules::Request{std::nullopt, true};
    // Gate fields left out keep their defaults, so this gate has no live meeting and no running
    // transition.
    const Gate ready{.signedIn = true, .loaded = true, .onboardingComplete = true};
    const Gate onboarding{.signedIn = true, .loaded = true};
    QTest::addColumn<Gate>("gate");
    QTest::addColumn<SetupRequest>("kept");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<SetupRequest>("keptAfter"); // after `asked` met the gate
    QTest::addColumn<SetupRequest>("due");       // what the kept one does at this gate, without an ask
    QTest::addColumn<SetupRequest>("asked");
    QTest::newRow("ready: opens") << ready << none << true << none << none << asked;
    // The new request opens and nothing stays kept, while due(), asked separately with the
    // original kept request, yields the older one.
    QTest::newRow("ready: opens, the one kept is done with") << ready << older << true << none << older << asked;
    QTest::newRow("onboarding unfinished: waits") << onboarding << none << false << asked << none << asked;
    QTest::newRow("onboarding unfinished: the later ask waits instead")
        << onboarding << older << false << asked << none << asked;
    // Refusing differs from waiting: the new request is dropped and the older one stays kept,
    // whereas unfinished onboarding puts the new one in its place.
    QTest::newRow("still loading: refused") << Gate{.signedIn = true} << older << false << older << none << asked;
    QTest::newRow("signed out: refused") << Gate{.loaded = true} << older << false << older << none << asked;
    QTest::newRow("a meeting is live: refused")
        << Gate{.meetingLive = true, .signedIn = true, .loaded = true, .onboardingComplete = true} << older << false
        << older << none << asked;
    QTest::newRow("a start runs: refused")
        << Gate{.signedIn = true, .loaded = true, .onboardingComplete = true, .transitioning = true} << older << false
        << older << none << asked;
}

void InterviewSetupTest::setupRequests()
{
    QFETCH(SetupRequestRules::Gate, gate);
    QFETCH(SetupRequest, kept);
    QFETCH(bool, opens);
    QFETCH(SetupRequest, keptAfter);
    QFETCH(SetupRequest, due);
    QFETCH(SetupRequest, asked);
    // Every row fills in asked, so the optional holds a value here.
    const SetupRequestRules::Step step = SetupRequestRules::ask(kept, *asked, gate);
    QCOMPARE(step.open, opens);
    QCOMPARE(step.kept, keptAfter);
    QCOMPARE(SetupRequestRules::due(kept, gate), due);
}

void InterviewSetupTest::requestBeforeOnboardingFollowsIt_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("withoutAudio"); // "Continue without audio", else the live test and "Continue"
    QTest::newRow("Resume of the stopped meeting, without audio") << "resume" << true;
    QTest::newRow("Resume of the stopped meeting, after the live test") << "resume" << false;
    QTest::newRow("Start now of a scheduled meeting") << "scheduled" << true;
    QTest::newRow("New meeting, Start now") << "new" << true;
    QTest::newRow("Schedule meeting") << "schedule" << false;
}

// The user's own request, made while the onboarding is unfinished (the profile that recorded it is gone),
// brings up the onboarding and is what happens once it is done.
void InterviewSetupTest::requestBeforeOnboardingFollowsIt()
{
    QFETCH(QString, asked);
    QFETCH(bool, withoutAudio);
    SetupFixture f;
    // Gives the live test a sound to detect, for the rows that do not continue without audio.
    f.capture->levels = {0.2f};
    const QDateTime now = f.account.clock.now();
    // The ended meeting has one segment, from two hours ago to one hour ago, and was last updated
    // when it closed. The scheduled one below dates from 60 seconds ago, and the test relies on it
    // being first in the list.
    InterviewRecord ended("user-1", InterviewSetup{.meetingTitle = "Ended panel"}, now.addSecs(-7'200));
    ended.beginSegment(now.addSecs(-7'200));
    ended.closeSegment(now.addSecs(-3'600));
    ended.endedAt = now.addSecs(-3'600);
    ended.updatedAt = *ended.endedAt;
    QVERIFY(f.store(ended));
    InterviewRecord scheduled("user-1", InterviewSetup{.scheduledForLater = true, .meetingTitle = "Later panel"},
                              now.addSecs(-60));
    QVERIFY(f.store(scheduled));
    // No profile was stored, so signing in leaves the onboarding unfinished.
    QVERIFY(f.signIn());
    QVERIFY(!f.interviews.onboardingComplete());

    QSignalSpy home(&f.interviews, &InterviewCoordinator::homeShowRequested);
    if (asked == "resume") {
        QCOMPARE(f.interviews.stoppedInterviewId(), ended.id.toString(QUuid::WithoutBraces));
        f.interviews.openSetup(f.interviews.stoppedInterviewId()); // the toolbar's Resume
    } else if (asked == "scheduled") {
        f.interviews.requestSetup(f.interviews.interviews().first(), false); // its card's Start
    } else {
        f.interviews.requestSetup(std::nullopt, asked == "schedule");
    }
    QVERIFY(!f.interviews.showSetup());
    QCOMPARE(home.count(), 1); // the workspace, where the onboarding shows

    if (withoutAudio) {
        f.interviews.completeTextOnlySetup();
    } else {
        // The live test has to end before the permission step is completed, as finishing the
        // onboarding without it is refused.
        QVERIFY(f.check(true));
        f.interviews.completePermissionTest();
    }
    // The test makes no second request, so the sheet can open here only because the earlier one
    // was kept.
    QVERIFY(f.settle([&] { return f.interviews.showSetup(); }));
    QVERIFY(f.interviews.onboardingComplete());
    // Starting a scheduled meeting counts as resuming, since it opens an existing record.
    // Scheduling is true just for a request to plan a new one.
    QCOMPARE(f.interviews.isResuming(), asked == "resume" || asked == "scheduled");
    QCOMPARE(f.interviews.scheduling(), asked == "schedule");
    const QString title = asked == "resume" ? "Ended panel" : asked == "scheduled" ? "Later panel" : QString();
    QCOMPARE(f.interviews.setup().meetingTitle.value_or(QString()), title);
}

void InterviewSetupTest::readinessRuns_data()
{
    QTest::addColumn<bool>("audio");
    QTest::addColumn<QList<float>>("levels");
    QTest::addColumn<bool>("works");
    QTest::addColumn<bool>("detected");
    QTest::addColumn<bool>("startable");
    // Any buffer proves that capture works, even a silent one: level 0.0 gives works true,
    // detected false and still allows a start. An empty list means that no buffer arrives, which
    // blocks it.
    QTest::newRow("audio heard") << true << QList<float>{0.1f} << true << true << true;
    QTest::newRow("only silence") << true << QList<float>{0.0f} << true << false << true;
    QTest::newRow("no buffer") << true << QList<float>{} << false << false << false;
    QTest::newRow("audio off: no test") << false << QList<float>{} << false << false << true;
}

void InterviewSetupTest::readinessRuns()
{
    QFETCH(bool, audio);
    QFETCH(QList<float>, levels);
    QFETCH(bool, works);
    QFETCH(bool, detected);
    QFETCH(bool, startable);
    SetupFixture f;
    f.capture->levels = levels;
    QVERIFY(f.onboarded());
    f.interviews.requestSetup(std::nullopt, false);
    InterviewSetup setup = f.interviews.setup();
    setup.audioEnabled = audio;
    f.interviews.setSetup(setup);
    QVERIFY(f.check());
    QCOMPARE(f.interviews.readiness().audioWorks, works);
    QCOMPARE(f.interviews.readiness().audioDetected, detected);
    QCOMPARE(f.interviews.canStart(), startable);
    QCOMPARE(f.interviews.readiness().stealthEnabled, false); // no window can be kept out of screen capture
    if (!works && audio)
        QCOMPARE(f.interviews.readinessError(),
                 "No audio buffers received. Check that the system audio can be recorded and retry.");
    // With audio off the capture is never stopped because no test uses it. With audio on it must
    // be stopped once, even when no buffer came.
    QCOMPARE(f.capture->stops, audio ? 1 : 0);

    // An edit makes the result stale: the sheet cannot start until checked again, though the result it
    // shows stays.
    setup.company = "Changed";
    f.interviews.setSetup(setup);
    QVERIFY(!f.interviews.canStart());
    QCOMPARE(f.interviews.readiness().audioWorks, works);
    QVERIFY(f.interviews.readiness().validatedSetup.has_value());
}

void InterviewSetupTest::newerCheckReplacesOlder()
{
    SetupFixture f;
    QVERIFY(f.onboarded());
    f.interviews.requestSetup(std::nullopt, false);
    f.interviews.runReadiness(true);
    f.account.clock.advance(2'000);
    f.capture->levels = {0.5f};
    // Started without waiting for the first check, so the two overlap. The first was a live
    // permission test, and its running flag must be cleared as well.
    f.interviews.runReadiness(false);
    QVERIFY(f.settle([&] { return !f.interviews.checking(); }));
    QVERIFY(f.capture->stops >= 2); // the older capture was stopped too
    QVERIFY(f.interviews.readiness().validatedSetup.has_value());
    QVERIFY(!f.interviews.livePermissionTestRunning());

    // Signed out, a check fails at once.
    f.account.auth->signOut();
    // Waits until the account data is unloaded too, so the next check meets a completed sign-out.
    QVERIFY(f.settle([&] { return !f.account.auth->isAuthenticated() && !f.interviews.loaded(); }));
    f.interviews.runReadiness(false);
    QVERIFY(f.settle([&] { return !f.interviews.checking(); }));
    QCOMPARE(f.interviews.readinessError(), "Sign in before testing capture.");
}

// The test sound plays on the output the running audio test records (the one the meeting plays to), so
// that the test hears it; with no test running, on the default output.
void InterviewSetupTest::testSoundPlaysWhereTheAudioTestListens()
{
    SetupFixture f;
    NotedTestSound sound;
    f.interviews.setTestSound(&sound);
    f.capture->output = QStringLiteral("headset");
    QVERIFY(f.onboarded());
    f.interviews.playTestSound();
    // Calls runReadiness directly because check() would wait for the end, and the second sound has
    // to play while the test is running.
    f.interviews.runReadiness(true);
    QVERIFY(f.interviews.checking());
    f.interviews.playTestSound();
    QVERIFY(f.settle([&] { return !f.interviews.checking(); }));
    f.interviews.playTestSound();
    QCOMPARE(sound.outputs, (QStringList{QString(), QStringLiteral("headset"), QString()}));
    QCOMPARE(f.interviews.readinessError(), QString());
}

void InterviewSetupTest::sheetStartRefusals()
{
    SetupFixture f;
    f.capture->levels = {0.5f};
    QVERIFY(f.onboarded());
    f.interviews.requestSetup(std::nullopt, false);
    QVERIFY(f.check());
    // Changed after the check passed, so start() meets a host that no longer matches the result.
    // The sheet must stay open with the message.
    f.host.features = false;
    f.interviews.start();
    QVERIFY(f.settle([&] { return !f.interviews.transitioning(); }));
    QVERIFY(!f.interviews.isActive() && f.interviews.showSetup());
    QCOMPARE(f.interviews.readinessError(), InterviewCoordinator::readinessChangedMessage);

    // Listening refused after the start: the meeting is live, paused, and says why.
    f.host.features = true;
    // Checks again with the features back, so that the refused listening is the one obstacle left
    // for the second start.
    QVERIFY(f.check());
    f.host.refuseListening = true;
    f.interviews.start();
    QVERIFY(f.settle([&] { return f.interviews.isActive() && !f.interviews.transitioning(); }));
    QVERIFY(f.interviews.paused() && !f.interviews.showSetup());
    QCOMPARE(f.interviews.warning(), "Live transcription isn't available right now.");
    // The pause shows in the record as well: the first segment is already closed though the
    // meeting is active.
    QVERIFY(f.interviews.current()->segments.first().endedAt.has_value());
}

void InterviewSetupTest::documentsFromAChangedForm_data()
{
    QTest::addColumn<QString>("change"); // what the user does while the extraction runs
    QTest::addColumn<int>("attached");
    QTest::addColumn<bool>("told");
    QTest::newRow("nothing") << "" << 1 << false;
    QTest::newRow("edits the company") << "edit" << 1 << false;
    QTest::newRow("leaves the sheet") << "suspend" << 1 << false;
    QTest::newRow("cancels the sheet") << "cancel" << 0 << true;
    // The form holds five documents when the extraction ends, so the imported sixth is left out
    // and the user is told.
    QTest::newRow("fills the form meanwhile") << "full" << 5 << true;
}

void InterviewSetupTest::documentsFromAChangedForm()
{
    QFETCH(QString, change);
    QFETCH(int, attached);
    QFETCH(bool, told);
    SetupFixture f;
    QVERIFY(f.onboarded());
    f.interviews.requestSetup(std::nullopt, false);
    f.import.result = QList<MeetingDocument>{document("notes.md", 10)};
    f.interviews.importDocuments({QUrl::fromLocalFile("/tmp/notes.md")});
    // Confirms that the extraction is still pending, so the changes below happen before finish()
    // delivers the document.
    QVERIFY(f.interviews.importingDocuments());
    InterviewSetup setup = f.interviews.setup();
    if (change == "edit") setup.company = "Edited";
    if (change == "full")
        setup.documents = QList<MeetingDocument>{document("1", 1), document("2", 1), document("3", 1), document("4", 1),
                                                 document("5", 1)};
    f.interviews.setSetup(setup);
    if (change == "suspend") f.interviews.suspendSetup();
    if (change == "cancel") f.interviews.cancelSetup();
    f.import.finish();
    QVERIFY(f.settle([&] { return !f.interviews.importingDocuments(); }));
    // Reopening brings back the suspended draft, which must have received the document while the
    // sheet was closed.
    if (change == "suspend") f.interviews.requestSetup(std::nullopt, false);
    QCOMPARE(f.interviews.setup().attachedDocuments().size(), attached);
    QCOMPARE(!f.interviews.documentError().isEmpty(), told);
    if (change == "edit") QCOMPARE(f.interviews.setup().company, "Edited");
}

// Runs without a GUI application, so no display is needed. The moc include follows because a
// Q_OBJECT class defined in a source file needs its generated code compiled in the same place.
QTEST_GUILESS_MAIN(InterviewSetupTest)
#include "tst_interview_setup.moc"
