#include "FullDisk.h"
#include "InterviewFakes.h"

#include "interview/MeetingPromptRules.h"
#include "interview/MeetingRecoveryRules.h"
#include "records/InterviewStorageKey.h"
#include "settings/KeychainStorage.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <thread>
#include <unistd.h>

// A meeting from its setup to its end on fakes of the central state and the desktop, over a real store,
// on a virtual clock.
class InterviewLifecycleTest : public QObject {
    Q_OBJECT

private slots:
    void scriptedMeeting();
    void checkpointTiming();
    void promptRules_data();
    void promptRules();
    void quietMeetingPrompts();
    void ignoredMeetingAppQuitDoesNotCarryOver();
    void pauseResumeAndCaptureFailure();
    void warningLastsAsLongAsItsCause_data();
    void warningLastsAsLongAsItsCause();
    void pauseSavesWhatTheCaptureDeliveredOnItsWayOut();
    void resumeWaitsBehindTheFirstRunPermissionWindow();
    void toggleWithoutAMeetingOpensTheSetup();
    void eachSaveReportsItsOwnResult();
    void failedEndKeepsTheMeetingOpen();
    void fullDiskStaysNamedUntilTheEndSucceeds();
    void failedSaveNeverReturnsOverANewerOne();
    void flushWaitingForTheStoreReturnsWhenTheCoordinatorGoes();
    void accountSwitchWhileLive();
    void failedEndHoldsUpTheAccountSwitch();
    void refusedSessionKeepsTheMeeting_data();
    void refusedSessionKeepsTheMeeting();
    void recoverStorage_data();
    void recoverStorage();
    void recoverStorageKeepsTheLiveMeeting();
    void resumedMeetingKeepsItsStoredContent();
    void newMeetingStartsAnEmptyChat();
    void recoveryOffer_data();
    void recoveryOffer();
    void dismissedOffers_data();
    void dismissedOffers();
    void recoveryAndStaleSweep();
    void damagedJournalIsOfferedForRecovery();
    void damagedProfileLeavesTheHistory_data();
    void damagedProfileLeavesTheHistory();
    void profileOfAnotherKeyWaitsForRecovery();
    void historyDetailsAndDeletion();
    void stoppedMeetingIsOfferedAfterARelaunch();
};

namespace {

InterviewRecord unfinished(const QString &owner, const QDateTime &updatedAt, const QString &line)
{
    InterviewRecord record(owner, InterviewSetup(), updatedAt.addSecs(-600));
    record.beginSegment(updatedAt.addSecs(-600));
    record.transcript.append({line, updatedAt, 0});
    record.updatedAt = updatedAt;
    return record;
}

QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
}

// Makes saves of one record fail: a folder where its journal goes.
bool blockJournal(const InterviewFileStore &files, const QUuid &id)
{
    return QDir().mkpath(files.journalPath(id) + QStringLiteral("/blocked"));
}

} // namespace

void InterviewLifecycleTest::scriptedMeeting()
{
    MeetingFixture f;
    auto capture = std::make_shared<ScriptedCapture>();
    capture->levels = {0.0f, 0.2f};
    f.interviews.setCaptureFactory([capture] { return capture; });
    QVERIFY(f.storeProfile(InterviewSetup{.role = "Engineer", .onboardingVersion = 1}, "user-1"));
    QVERIFY(f.signIn());
    QVERIFY(f.interviews.onboardingComplete());
    QCOMPARE(f.interviews.profileRole(), "Engineer");

    // Set up: a new meeting takes the active mode; the check hears audio for 5 s.
    f.interviews.requestSetup(std::nullopt, false);
    QVERIFY(f.interviews.showSetup());
    QCOMPARE(f.interviews.setup().modeID, "coding");
    InterviewSetup setup = f.interviews.setup();
    setup.company = "Acme";
    f.interviews.setSetup(setup);
    f.interviews.runReadiness(false);
    QVERIFY(f.interviews.checking());
    f.account.clock.advance(4'900);
    QVERIFY(!f.interviews.canStart());
    QVERIFY(f.settle([&] { return !f.interviews.checking(); }));
    QVERIFY(f.interviews.readiness().audioWorks && f.interviews.readiness().audioDetected);
    QVERIFY(f.interviews.canStart());

    // Start: listening, a segment, the chat restored empty under the meeting's own session.
    f.interviews.start();
    QVERIFY(f.settle([&] { return f.interviews.isActive() && !f.interviews.transitioning(); }));
    QVERIFY(!f.interviews.showSetup() && !f.interviews.paused() && f.host.listening);
    QCOMPARE(f.host.sessionMode, "coding");
    QCOMPARE(f.host.restoreCount, 1);
    QVERIFY(f.host.restored->messages.isEmpty());
    QCOMPARE(f.environment.holds, QList<bool>{true});
    const QUuid id = f.interviews.current()->id;
    QCOMPARE(f.interviews.selectedID(), id);

    // Lines and chat.
    f.interviews.ingest("Tell me about yourself.");
    f.host.say("Tell me about yourself.");
    f.host.say("I build things.", false);
    f.account.clock.advance(4'000);
    QVERIFY(f.idle());
    QCOMPARE(f.files().load(id, "user-1")->messages.size(), 2);
    QCOMPARE(f.files().load(id, "user-1")->transcript.size(), 1);

    // Pause and resume: a closed period and a new one.
    f.interviews.toggleAudio();
    QVERIFY(f.settle([&] { return f.interviews.paused() && !f.interviews.transitioning(); }));
    QVERIFY(!f.host.listening);
    f.account.clock.advance(10'000);
    f.interviews.toggleAudio();
    QVERIFY(f.settle([&] { return !f.interviews.paused() && !f.interviews.transitioning(); }));
    QCOMPARE(f.interviews.current()->segments.size(), 2);

    // The machine sleeps: paused, saved, and only then let go.
    f.environment.sleep();
    QVERIFY(f.settle([&] { return f.environment.handled == 1; }));
    QVERIFY(f.interviews.paused());
    QCOMPARE(f.interviews.warning(), InterviewCoordinator::sleepWarning);
    QVERIFY(f.files().load(id, "user-1")->segments.last().endedAt.has_value());

    // End: the store holds the ended record, the list its summary, the sleep is no longer held.
    f.interviews.requestEnd();
    QVERIFY(f.interviews.showEndConfirmation());
    f.interviews.confirmEnd();
    QVERIFY(f.settle([&] { return !f.interviews.isActive() && !f.interviews.transitioning(); }));
    const auto ended = f.files().load(id, "user-1");
    QVERIFY(ended && ended->endedAt && ended->segments.size() == 2 && ended->messages.size() == 2);
    QCOMPARE(ended->setup.company, "Acme");
    QVERIFY(!QFile::exists(f.files().journalPath(id))); // folded into its snapshot
    QCOMPARE(f.interviews.interviews().size(), 1);
    QVERIFY(!f.interviews.interviews().first().hasDetails());
    QVERIFY(f.interviews.paused() && f.interviews.storageError().isEmpty());
    QCOMPARE(f.host.sessionMode, std::nullopt);
    QCOMPARE(f.environment.holds, (QList<bool>{true, false}));
    // The next meeting starts with this one's choices.
    QCOMPARE(f.files().loadProfile("user-1")->lastInterview->company, "Acme");
}

void InterviewLifecycleTest::checkpointTiming()
{
    MeetingFixture f(false);
    QVERIFY(f.signIn());
    QVERIFY(f.startMeeting());
    const auto copied = [&] { return f.interviews.current()->messages.size(); };
    // The tick runs from the binding on: its phase is arbitrary here, its 3 s are counted from a checkpoint.

    // A burst of chat changes is copied once, 2 s after the last change (the tick's 3 s come later).
    f.account.clock.advance(100);
    f.host.say("one");
    f.account.clock.advance(800);
    f.host.say("two");
    f.account.clock.advance(1'900);
    QCOMPARE(copied(), 0);
    f.account.clock.advance(100);
    QCOMPARE(copied(), 2);

    // The tick checkpoints when at least 3 s passed since the last checkpoint, and not before.
    const QDateTime last = f.interviews.current()->updatedAt;
    f.account.clock.advance(2'000);
    QCOMPARE(f.interviews.current()->updatedAt, last);
    f.account.clock.advance(2'000);
    const qint64 since = last.msecsTo(f.interviews.current()->updatedAt);
    QVERIFY2(since >= 3'000 && since <= 4'000, qPrintable(QString::number(since)));
    QVERIFY(f.host.elapsedSeconds >= 5); // the listened seconds, once a second
}

void InterviewLifecycleTest::promptRules_data()
{
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("capturing");
    QTest::addColumn<int>("silentMs");
    QTest::addColumn<bool>("dismissed");
    QTest::addColumn<bool>("appClosed");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<bool>("suggest");
    QTest::newRow("19.9 s quiet") << false << true << 19'900 << false << false << false << false;
    QTest::newRow("20 s quiet") << false << true << 20'000 << false << false << true << false;
    QTest::newRow("consent still asked") << false << false << 100'000 << false << false << false << false;
    QTest::newRow("paused") << true << true << 100'000 << false << false << false << false;
    QTest::newRow("89.9 s quiet") << false << true << 89'900 << false << false << true << false;
    QTest::newRow("90 s quiet") << false << true << 90'000 << false << false << true << true;
    QTest::newRow("90 s, dismissed") << false << true << 90'000 << true << false << true << false;
    QTest::newRow("meeting app quit") << false << true << 0 << false << true << false << true;
    QTest::newRow("meeting app quit, dismissed") << false << true << 0 << true << true << false << false;
}

void InterviewLifecycleTest::promptRules()
{
    QFETCH(bool, paused);
    QFETCH(bool, capturing);
    QFETCH(int, silentMs);
    QFETCH(bool, dismissed);
    QFETCH(bool, appClosed);
    QFETCH(bool, warning);
    QFETCH(bool, suggest);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const MeetingPromptRules::State state{true, paused, now.addMSecs(-silentMs), dismissed, appClosed, capturing};
    QCOMPARE(MeetingPromptRules::silenceWarning(state, now), warning);
    QCOMPARE(MeetingPromptRules::suggestEnd(state, now), suggest);
}

void InterviewLifecycleTest::quietMeetingPrompts()
{
    MeetingFixture f(false);
    QVERIFY(f.signIn());
    QSignalSpy prompts(&f.interviews, &InterviewCoordinator::promptChanged);
    f.interviews.receiveAudioLevel(0.5); // no meeting: ignored
    QCOMPARE(f.interviews.audioLevel(), 0.0);
    QVERIFY(f.startMeeting());
    f.account.clock.advance(15'000);
    f.interviews.receiveAudioLevel(0.01); // shown, but not counted as heard
    QCOMPARE(f.interviews.audioLevel(), 0.01);
    f.account.clock.advance(5'000);
    QVERIFY(f.interviews.silenceWarning());
    QVERIFY(prompts.count() >= 20); // the views re-read the prompts at every tick
    f.interviews.receiveAudioLevel(0.011);
    QVERIFY(!f.interviews.silenceWarning());
    f.account.clock.advance(90'000);
    QVERIFY(f.interviews.suggestEnd());
    f.interviews.dismissEndSuggestion();
    QVERIFY(!f.interviews.suggestEnd());
    f.interviews.receiveAudioLevel(0.3); // new sound re-arms it
    f.account.clock.advance(90'000);
    QVERIFY(f.interviews.suggestEnd());
}

void InterviewLifecycleTest::ignoredMeetingAppQuitDoesNotCarryOver()
{
    MeetingFixture f(false);
    QVERIFY(f.signIn());
    f.environment.quit("Zoom"); // no meeting: nothing
    QVERIFY(f.startMeeting());
    QVERIFY(!f.interviews.suggestEnd());
    f.environment.quit("Zoom");
    QVERIFY(f.interviews.suggestEnd());
    // Left unanswered, and the meeting ended by hand.
    f.interviews.end();
    QVERIFY(f.settle([&] { return !f.interviews.isActive(); }));
    QVERIFY(f.startMeeting());
    QVERIFY(!f.interviews.suggestEnd());
    // While paused a quit does not count.
    f.interviews.toggleAudio();
    QVERIFY(f.settle([&] { return f.interviews.paused() && !f.interviews.transitioning(); }));
    f.environment.quit("Zoom");
    QVERIFY(!f.interviews.suggestEnd());
}

void InterviewLifecycleTest::pauseResumeAndCaptureFailure()
{
    MeetingFixture f(false);
    QVERIFY(f.signIn());
    QVERIFY(f.startMeeting());
    f.interviews.captureFailed("Audio capture stopped.");
    QVERIFY(f.settle([&] { return f.interviews.paused(); }));
    QCOMPARE(f.interviews.warning(), "Audio capture stopped. Audio paused; saved content is available.");
    QVERIFY(f.interviews.current()->segments.last().endedAt.has_value());
    f.interviews.captureFailed("Again."); // already paused: nothing changes
    QCOMPARE(f.interviews.warning(), "Audio capture stopped. Audio paused; saved content is available.");

    // A resume that listening refuses closes its new period again at once.
    f.host.refuseListening = true;
    f.interviews.toggleAudio();
    QVERIFY(f.settle([&] { return !f.interviews.transitioning(); }));
    QVERIFY(f.interviews.paused());
    QCOMPARE(f.interviews.current()->segments.size(), 2);
    QVERIFY(f.interviews.current()->segments.last().endedAt.has_value());

    // Signing out ends the meeting; the toggle then starts nothing.
    f.account.auth->signOut();
    QVERIFY(f.settle([&] { return !f.interviews.isActive() && !f.interviews.transitioning(); }));
    f.interviews.toggleAudio();
    QVERIFY(!f.interviews.isActive());
}

void InterviewLifecycleTest::warningLastsAsLongAsItsCause_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("goesWithListening");
    QTest::newRow("capture failed") << "capture"
                                    << "Live transcription unavailable — check your connection and try again. Audio "
                                       "paused; saved content is available."
                                    << true;
    QTest::newRow("start refused") << "refused"
                                   << "Live transcription isn't available right now." << true;
    QTest::newRow("computer slept") << "sleep" << InterviewCoordinator::sleepWarning << true;
    QTest::newRow("end refused") << "end" << InterviewCoordinator::endFailedWarning << false;
}

// A warning about why the meeting stopped listening goes when it listens again; one about an end that could
// not be saved stays until an end succeeds.
void InterviewLifecycleTest::warningLastsAsLongAsItsCause()
{
    QFETCH(QString, cause);
    QFETCH(QString, warning);
    QFETCH(bool, goesWithListening);
    MeetingFixture f;
    QVERIFY(f.signIn());
    if (cause == u"refused") {
        // A meeting that listens from its start, which listening refuses.
        auto capture = std::make_shared<ScriptedCapture>();
        capture->levels = {0.2f};
        f.interviews.setCaptureFactory([capture] { return capture; });
        f.interviews.completeTextOnlySetup();
        QVERIFY(f.settle([&] { return f.interviews.onboardingComplete(); }));
        f.interviews.requestSetup(std::nullopt, false);
        InterviewSetup setup = f.interviews.setup();
        setup.audioEnabled = true;
        f.interviews.setSetup(setup);
        f.interviews.runReadiness(false);
        QVERIFY(f.settle([&] { return f.interviews.canStart(); }));
        f.host.refuseListening = true;
        f.interviews.start();
        QVERIFY(f.settle([&] { return f.interviews.isActive() && !f.interviews.transitioning(); }));
        f.host.refuseListening = false;
    } else {
        QVERIFY(f.startMeeting());
    }
    if (cause == u"capture")
        f.interviews.captureFailed(QStringLiteral("Live transcription unavailable — check your "
                                                  "connection and try again."));
    if (cause == u"sleep") f.environment.sleep();
    if (cause == u"end") {
        const QUuid id = f.interviews.current()->id;
        QVERIFY(f.idle());
        QVERIFY(QFile::remove(f.files().journalPath(id)) && blockJournal(f.files(), id));
        f.interviews.end();
    }
    QVERIFY(f.settle([&] { return f.interviews.paused() && !f.interviews.transitioning(); }));
    QCOMPARE(f.interviews.warning(), warning);

    f.interviews.toggleAudio();
    QVERIFY(f.settle([&] { return !f.interviews.paused() && !f.interviews.transitioning(); }));
    QVERIFY(f.host.listening);
    QCOMPARE(f.interviews.warning(), goesWithListening ? QString() : warning);
}

// The last line that the stopping capture queues is in the record that the pause saves, before the
// machine is let go to sleep.
void InterviewLifecycleTest::pauseSavesWhatTheCaptureDeliveredOnItsWayOut()
{
    MeetingFixture f;
    QVERIFY(f.signIn());
    QVERIFY(f.startMeeting());
    const QUuid id = f.interviews.current()->id;
    f.host.deliveredOnStop = [&] { f.interviews.ingest(QStringLiteral("And that is my answer.")); };
    f.environment.sleep();
    QVERIFY(f.settle([&] { return f.environment.handled == 1; }));
    const auto saved = f.files().load(id, "user-1");
    QVERIFY(saved && !saved->transcript.isEmpty());
    QCOMPARE(saved->transcript.last().text, QStringLiteral("And that is my answer."));
    QVERIFY(saved->segments.last().endedAt.has_value());
}

void InterviewLifecycleTest::resumeWaitsBehindTheFirstRunPermissionWindow()
{
    MeetingFixture f(false);
    QVERIFY(f.signIn());
    QVERIFY(f.startMeeting());
    f.interviews.toggleAudio();
    QVERIFY(f.settle([&] { return f.interviews.paused() && !f.interviews.transitioning(); }));

    int shown = 0;
    bool due = true;
    f.interviews.setPermissionGate([&] {
        ++shown;
        return due;
    });
    f.interviews.toggleAudio();
    QVERIFY(f.settle([&] { return shown == 1; }));
    QVERIFY(f.interviews.paused() && !f.interviews.transitioning() && !f.host.listening);
    QCOMPARE(f.interviews.current()->segments.size(), 1);

    due = false; // done with the window: the resume goes ahead
    f.interviews.toggleAudio();
    QVERIFY(f.settle([&] { return !f.interviews.paused() && !f.interviews.transitioning(); }));
    QVERIFY(f.host.listening);
    QCOMPARE(f.interviews.current()->segments.size(), 2);
    f.interviews.toggleAudio(); // pausing never asks for the window
    QVERIFY(f.settle([&] { return f.interviews.paused() && !f.interviews.transitioning(); }));
    QCOMPARE(shown, 2);
}

// Listening always begins in the setup sheet: the toggle with no live meeting starts nothing by itself.
void InterviewLifecycleTest::toggleWithoutAMeetingOpensTheSetup()
{
    MeetingFixture f;
    QVERIFY(f.storeProfile(InterviewSetup{.onboardingVersion = 1}, "user-1"));
    QVERIFY(f.signIn());
    QSignalSpy home(&f.interviews, &InterviewCoordinator::homeShowRequested);
    f.interviews.toggleAudio();
    QVERIFY(f.interviews.showSetup() && !f.interviews.isResuming() && !f.interviews.scheduling());
    QCOMPARE(home.size(), 1);
    QVERIFY(f.idle());
    QVERIFY(!f.interviews.isActive() && f.interviews.paused() && !f.host.listening);
    QVERIFY(f.interviews.interviews().isEmpty());
    QCOMPARE(f.files().loadAll("user-1", false)->records.size(), 0);
}

void InterviewLifecycleTest::eachSaveReportsItsOwnResult()
{
    MeetingFixture f;
    const InterviewRecord left = unfinished("user-1", f.account.clock.now().addSecs(-3'600), "Earlier.");
    QVERIFY(f.store(left));
    // Its journal cannot be written (a link into nowhere), though the record still reads.
    QVERIFY(QFile::link("/nonexistent-quillet-folder/journal", f.files().journalPath(left.id)));
    QVERIFY(f.signIn());
    QCOMPARE(f.interviews.recoveryID(), left.id);
    f.interviews.finishRecovered();
    QVERIFY(f.settle([&] { return !f.interviews.storageError().isEmpty(); }));
    const QString failure = f.interviews.storageError();
    QVERIFY(failure.startsWith("Meeting could not be saved: "));
    QCOMPARE(f.interviews.recoveryID(), left.id); // the offer stays

    // Another record saves fine: the start goes ahead and the first record's failure is still shown.
    QVERIFY(startMeetingThroughSetup(f.interviews, f.account));
    QVERIFY(f.files().load(f.interviews.current()->id, "user-1").has_value());
    QCOMPARE(f.interviews.storageError(), failure);

    // The failed record was kept and is written once its store works again.
    QVERIFY(QFile::remove(f.files().journalPath(left.id)));
    QVERIFY(f.settle([&] { return f.interviews.storageError().isEmpty(); }));
    QVERIFY(f.files().load(left.id, "user-1")->endedAt.has_value());
}

void InterviewLifecycleTest::failedEndKeepsTheMeetingOpen()
{
    MeetingFixture f;
    QVERIFY(f.signIn());
    QVERIFY(f.startMeeting(false));
    const QUuid id = f.interviews.current()->id;
    QVERIFY(blockJournal(f.files(), id));
    f.interviews.end();
    QVERIFY(f.settle([&] { return !f.interviews.transitioning(); }));
    QVERIFY(f.interviews.isActive() && f.interviews.paused());
    QVERIFY(!f.interviews.current()->endedAt);
    QCOMPARE(f.interviews.warning(), InterviewCoordinator::endFailedWarning);

    // Space freed: End again succeeds.
    QVERIFY(QDir(f.files().journalPath(id)).removeRecursively());
    f.interviews.end();
    QVERIFY(f.settle([&] { return !f.interviews.isActive(); }));
    QVERIFY(f.files().load(id, "user-1")->endedAt.has_value());
}

// A disk too full for the snapshot that an end folds the journal into still takes the small saves after
// it: the cause stays shown beside the warning until an end succeeds.
void InterviewLifecycleTest::fullDiskStaysNamedUntilTheEndSucceeds()
{
    MeetingFixture f;
    QVERIFY(f.signIn());
    QVERIFY(f.startMeeting(false));
    const QUuid id = f.interviews.current()->id;
    f.interviews.ingest(QString(200'000, u'w'));
    f.interviews.checkpoint();
    QVERIFY(f.idle());
    {
        std::optional<FullDisk> disk(std::in_place, 64 * 1024);
        f.interviews.end();
        QVERIFY(f.settle([&] { return !f.interviews.transitioning(); }));
        disk.emplace(64 * 1024); // the half-written snapshot was removed, its room is free again
        QVERIFY(f.interviews.isActive());
        QCOMPARE(f.interviews.warning(), InterviewCoordinator::endFailedWarning);
        const QString cause = f.interviews.storageError();
        QVERIFY2(cause.startsWith("Meeting could not be finalized: ") && cause.contains("No space left on device"),
                 qPrintable(cause));

        f.interviews.ingest(QStringLiteral("Said after the refused end."));
        f.account.clock.advance(4'000); // the tick's checkpoint
        QVERIFY(f.idle());
        QCOMPARE(f.files().load(id, "user-1")->transcript.size(), 2);
        QCOMPARE(f.interviews.storageError(), cause);
    }
    f.interviews.end();
    QVERIFY(f.settle([&] { return !f.interviews.isActive() && !f.interviews.transitioning(); }));
    QVERIFY(f.interviews.storageError().isEmpty());
    QVERIFY(f.files().load(id, "user-1")->endedAt.has_value());
}

namespace {

// A disk whose first sync waits until the test lets it go and then fails, as a full disk does; the syncs after it
// pass. A save held in it is still running when the test queues the next one.
class HeldFailingSync {
public:
    HeldFailingSync()
    {
        s_syncs = 0;
        s_released = false;
    }
    ~HeldFailingSync() { release(); }
    void release() { s_released = true; }

private:
    static int fsync(int fd)
    {
        if (s_syncs.fetch_add(1) > 0) return ::fsync(fd);
        while (!s_released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        errno = ENOSPC;
        return -1;
    }

    static inline std::atomic<int> s_syncs;
    static inline std::atomic<bool> s_released;
    const FileSystemCalls::Calls m_calls{::write, fsync, ::link};
    const FileSystemCalls::Override m_override{m_calls};
};

} // namespace

// A save that fails while a newer copy of the record waits (here the End's): once the newer one is written, the
// older one is not tried again. It would hold the End back, and then put the record back as it was before.
void InterviewLifecycleTest::failedSaveNeverReturnsOverANewerOne()
{
    MeetingFixture f;
    QVERIFY(f.signIn());
    QVERIFY(f.startMeeting(false));
    const QUuid id = f.interviews.current()->id;
    {
        HeldFailingSync disk;
        f.interviews.ingest(QStringLiteral("First line."));
        f.interviews.checkpoint(); // its save waits in the sync that fails
        f.interviews.end();        // the End's saves are queued while that one runs
        disk.release();
        QVERIFY(f.settle([&] { return !f.interviews.isActive() && !f.interviews.transitioning(); }));
    }
    QVERIFY(f.interviews.storageError().isEmpty());
    f.account.clock.advance(60'000); // long past any retry
    QVERIFY(f.idle());
    const auto stored = f.files().load(id, "user-1");
    QVERIFY(stored);
    QVERIFY(stored->endedAt.has_value());
    QCOMPARE(stored->transcript.size(), 1);
}

// A forced quit gives up on the meeting's last save at its deadline and the coordinator goes: the flush then
// returns instead of staying suspended for good with every frame that awaits it.
void InterviewLifecycleTest::flushWaitingForTheStoreReturnsWhenTheCoordinatorGoes()
{
    MeetingFixture f;
    QVERIFY(f.signIn());
    QVERIFY(f.startMeeting());
    const QCoro::Task<bool> flushing = f.interviews.flushForTermination();
    QVERIFY(!flushing.isReady()); // the save runs on the store's worker
    QVERIFY(f.interviews.hasUnsavedMeetings());
    f.coordinator.reset();
    QVERIFY(flushing.isReady());
}

void InterviewLifecycleTest::accountSwitchWhileLive()
{
    MeetingFixture f;
    QVERIFY(f.signIn());
    QVERIFY(f.startMeeting());
    const QUuid id = f.interviews.current()->id;
    f.host.say("Mine.");
    f.interviews.ingest("First account's line.");
    f.interviews.checkpoint();

    // The app has already swapped the chat to the next account when the coordinator hears of it.
    f.host.chat = {{QUuid::createUuid(), "You", "Someone else's.", std::nullopt, std::nullopt}};
    f.host.chatOwner = std::nullopt;
    f.account.auth->signOut();
    QVERIFY(f.settle([&] { return !f.interviews.isActive() && !f.interviews.transitioning(); }));
    f.account.account->userID = "user-2";
    QVERIFY(f.signIn());

    const auto stored = f.files().load(id, "user-1");
    QVERIFY(stored && stored->endedAt);
    QCOMPARE(stored->messages.size(), 1);
    QCOMPARE(stored->messages.first().text, "Mine.");
    QCOMPARE(stored->transcript.size(), 1);
    QVERIFY(f.interviews.interviews().isEmpty()); // the second account's list
    QVERIFY(!f.interviews.liveMeetingOfAnotherAccount());

    // Its own meeting now, with its own chat.
    QVERIFY(f.startMeeting());
    QCOMPARE(f.interviews.current()->ownerID, "user-2");
    QVERIFY(f.interviews.current()->messages.isEmpty());
}

void InterviewLifecycleTest::failedEndHoldsUpTheAccountSwitch()
{
    MeetingFixture f;
    QVERIFY(f.signIn());
    QVERIFY(f.startMeeting(false));
    const QUuid id = f.interviews.current()->id;
    QVERIFY(blockJournal(f.files(), id));
    f.account.auth->signOut();
    QVERIFY(f.settle([&] {
        return f.interviews.warning() == InterviewCoordinator::endFailedWarning && !f.interviews.transitioning();
    }));
    // The meeting stays open under its owner; of the list only the live meeting is left.
    QVERIFY(f.interviews.isActive() && f.interviews.paused());
    QCOMPARE(f.interviews.current()->ownerID, "user-1");
    QVERIFY(!f.interviews.selectedID());
    for (const InterviewRecord &record : f.interviews.interviews())
        QCOMPARE(record.id, id);
    f.interviews.toggleAudio();
    QCOMPARE(f.interviews.warning(), InterviewCoordinator::otherAccountMessage);

    // Once the end is saved the switch goes on.
    QVERIFY(QDir(f.files().journalPath(id)).removeRecursively());
    f.interviews.end();
    QVERIFY(f.settle([&] { return !f.interviews.isActive() && !f.interviews.transitioning(); }));
    QVERIFY(f.files().load(id, "user-1")->endedAt.has_value());
    QVERIFY(f.settle([&] { return f.interviews.interviews().isEmpty() && !f.interviews.loaded(); }));
}

void InterviewLifecycleTest::refusedSessionKeepsTheMeeting_data()
{
    QTest::addColumn<bool>("afterRefresh"); // refused by a request after its refresh, else by the refresh itself
    QTest::newRow("refresh refused") << false;
    QTest::newRow("request refused after a refresh") << true;
}

// The cloud ends the session during a meeting: the meeting is not the user's to have ended, so it is kept
// unfinished and offered for recovery at the next sign-in.
void InterviewLifecycleTest::refusedSessionKeepsTheMeeting()
{
    QFETCH(bool, afterRefresh);
    MeetingFixture f;
    QVERIFY(f.signIn());
    QVERIFY(f.startMeeting());
    const QUuid id = f.interviews.current()->id;
    f.interviews.ingest("Said before the session ended.");
    f.account.refuseSession(afterRefresh);
    QVERIFY(f.settle([&] { return !f.interviews.isActive() && !f.interviews.transitioning(); }));
    QVERIFY(f.idle());
    const auto stored = f.files().load(id, "user-1");
    QVERIFY(stored);
    QVERIFY(!stored->endedAt);
    QCOMPARE(stored->transcript.last().text, "Said before the session ended.");

    QVERIFY(f.signIn());
    QCOMPARE(f.interviews.recoveryID(), id);
}

void InterviewLifecycleTest::recoverStorage_data()
{
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("recovers");
    QTest::newRow("locked keyring") << false
                                    << "Your keyring is locked, so Quillet cannot read its saved interview encryption "
                                       "key. Click Recover storage and unlock the keyring when asked. Existing "
                                       "interviews are preserved."
                                    << true;
    QTest::newRow("no keyring") << true
                                << "No keyring is running, so Quillet cannot read its saved interview encryption key. "
                                   "Start your desktop’s keyring (such as GNOME Keyring or KWallet), then click "
                                   "Recover storage. Existing interviews are preserved."
                                << false;
}

// The store's key sits in a keyring that a load never unlocks; "Recover storage" is the one way to it.
void InterviewLifecycleTest::recoverStorage()
{
    QFETCH(bool, missing);
    QFETCH(QString, notice);
    QFETCH(bool, recovers);
    MeetingFixture f(false);
    FakeSecretStore secrets;
    UserDefaults defaults(f.folder.filePath("keys.json"));
    KeychainStorage keychain(secrets, defaults);
    secrets.items_.insert({KeychainStorage::secretsService, KeychainStorage::interviewStorageKeyAccount},
                          f.key.toBase64());
    InterviewRecord earlier = unfinished("user-1", f.account.clock.now().addSecs(-7'200), "Kept.");
    earlier.endedAt = earlier.updatedAt;
    QVERIFY(f.store(earlier));
    f.interviews.setStoreOpener([&]() -> std::expected<std::unique_ptr<InterviewRepository>, InterviewStorageError> {
        const auto key = InterviewStorageKey::production(keychain, f.storeFolder);
        if (!key) return std::unexpected(key.error());
        return std::make_unique<InterviewRepository>(f.storeFolder, *key);
    });
    f.interviews.setStorageKeyRecovery([&] { return keychain.recoverInterviewStorageKey(); });
    secrets.locked = true;
    secrets.missing = missing;
    secrets.holdUnlock = true; // the user takes their time with the keyring's prompt
    QVERIFY(f.account.signIn());
    QVERIFY(f.settle([&] { return !f.interviews.storageError().isEmpty(); }));
    QCOMPARE(f.interviews.storageError(), notice);
    QCOMPARE(secrets.unlockCalls, 0); // a load never unlocks

    f.interviews.retryStorage();
    QCOMPARE(secrets.unlockCalls, 1);
    if (recovers) {
        // While the prompt waits the banner says so, and a second press asks for no second prompt.
        QVERIFY(f.interviews.waitingForKeyring());
        QCOMPARE(f.interviews.storageError(), InterviewCoordinator::keyringWaitMessage);
        f.interviews.retryStorage();
        QCOMPARE(secrets.unlockCalls, 1);
        // Dismissed: the error is back and recovery can be asked for again.
        secrets.answerUnlock(false);
        QVERIFY(f.settle([&] { return !f.interviews.waitingForKeyring(); }));
        QCOMPARE(f.interviews.storageError(), notice);
        f.interviews.retryStorage();
        QCOMPARE(secrets.unlockCalls, 2);
        secrets.answerUnlock(true);
        QVERIFY(f.settle([&] { return f.interviews.loaded(); }));
        QCOMPARE(f.interviews.interviews().size(), 1);
        QVERIFY(f.interviews.storageError().isEmpty());
    } else {
        QVERIFY(f.idle());
        QVERIFY(!f.interviews.loaded() && f.interviews.interviews().isEmpty());
        QCOMPARE(f.interviews.storageError(), notice);
    }
    QVERIFY(QFile::exists(f.files().snapshotPath(earlier.id))); // nothing re-keyed or removed
}

// "Recover storage" during a meeting, with the keyring's prompt left open as long as the user likes: the
// meeting goes on being heard and saved meanwhile, is never ended or hidden, and what failed to save is tried
// again once the prompt is answered.
void InterviewLifecycleTest::recoverStorageKeepsTheLiveMeeting()
{
    MeetingFixture f;
    FakeSecretStore secrets;
    UserDefaults defaults(f.folder.filePath("keys.json"));
    KeychainStorage keychain(secrets, defaults);
    f.interviews.setStorageKeyRecovery([&] { return keychain.recoverInterviewStorageKey(); });
    QVERIFY(f.signIn());
    QVERIFY(f.startMeeting(false));
    const QUuid id = f.interviews.current()->id;
    // A save failed; the banner offers recovery while the meeting is live.
    QVERIFY(blockJournal(f.files(), id));
    f.interviews.ingest("Unsaved line.");
    f.interviews.checkpoint();
    QVERIFY(f.settle([&] { return !f.interviews.storageError().isEmpty(); }));
    QSignalSpy hidden(&f.interviews, &InterviewCoordinator::hideOverlayRequested);
    QVERIFY(QDir(f.files().journalPath(id)).removeRecursively());

    secrets.locked = true;
    secrets.holdUnlock = true;
    f.interviews.retryStorage();
    QVERIFY(secrets.unlockPending());
    QCOMPARE(f.interviews.storageError(), InterviewCoordinator::keyringWaitMessage);
    f.interviews.ingest("Heard while the prompt waits.");
    f.interviews.checkpoint();
    QVERIFY(f.settle([&] { return f.files().load(id, "user-1")->transcript.size() == 2; }));
    QVERIFY(f.interviews.isActive() && f.interviews.waitingForKeyring());

    secrets.answerUnlock(true);
    QVERIFY(f.settle([&] { return f.interviews.storageError().isEmpty() && !f.interviews.waitingForKeyring(); }));
    QCOMPARE(secrets.unlockCalls, 1);
    QVERIFY(f.interviews.isActive() && !f.interviews.transitioning());
    QCOMPARE(f.interviews.current()->id, id);
    QVERIFY(hidden.isEmpty());
}

void InterviewLifecycleTest::resumedMeetingKeepsItsStoredContent()
{
    MeetingFixture f;
    InterviewRecord earlier = unfinished("user-1", f.account.clock.now().addSecs(-7'200), "Stored line.");
    earlier.messages.append({QUuid::createUuid(), "Assistant", "Stored answer.", std::nullopt, std::nullopt});
    earlier.endedAt = earlier.updatedAt;
    earlier.closeSegment(earlier.updatedAt);
    QVERIFY(f.store(earlier));
    QVERIFY(f.signIn());
    QVERIFY(!f.interviews.interviews().first().hasDetails()); // a summary

    f.interviews.completeTextOnlySetup();
    QVERIFY(f.settle([&] { return f.interviews.onboardingComplete(); }));
    f.interviews.openSetup(earlier.id.toString(QUuid::WithoutBraces));
    QVERIFY(f.settle([&] { return f.interviews.isResuming(); })); // its details are loaded first
    InterviewSetup setup = f.interviews.setup();
    setup.audioEnabled = false;
    f.interviews.setSetup(setup);
    f.interviews.runReadiness(false);
    f.interviews.start();
    QVERIFY(f.settle([&] { return f.interviews.isActive() && !f.interviews.transitioning(); }));
    QVERIFY(f.idle());
    QCOMPARE(f.interviews.current()->id, earlier.id);
    QCOMPARE(f.host.restored->messages.size(), 1); // its chat is back
    const auto stored = f.files().load(earlier.id, "user-1");
    QCOMPARE(stored->transcript.size(), 1);
    QCOMPARE(stored->messages.size(), 1);
    QCOMPARE(stored->segments.size(), 2);
    QVERIFY(!stored->endedAt);
}

void InterviewLifecycleTest::newMeetingStartsAnEmptyChat()
{
    MeetingFixture f(false);
    QVERIFY(f.signIn());
    QVERIFY(f.startMeeting());
    f.host.say("Meeting A.");
    f.interviews.end();
    QVERIFY(f.settle([&] { return !f.interviews.isActive(); }));
    QVERIFY(f.startMeeting());
    QVERIFY(f.host.restored->messages.isEmpty());
    QVERIFY(f.host.chat.isEmpty());
    QCOMPARE(f.interviews.interviews().last().messages.size(), 1); // A keeps its own
}

void InterviewLifecycleTest::recoveryOffer_data()
{
    QTest::addColumn<QList<int>>("hoursAgo"); // one unfinished record per entry, in list order
    QTest::addColumn<int>("offered");         // index, -1 for none
    QTest::newRow("latest update wins") << QList<int>{2, 0} << 1;
    QTest::newRow("23 hours") << QList<int>{23} << 0;
    QTest::newRow("25 hours") << QList<int>{25} << -1;
    QTest::newRow("equal times: first in list") << QList<int>{1, 1} << 0;
}

void InterviewLifecycleTest::recoveryOffer()
{
    QFETCH(QList<int>, hoursAgo);
    QFETCH(int, offered);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<InterviewRecord> records;
    for (const int hours : hoursAgo)
        records.append(unfinished("u", now.addSecs(-hours * 3'600 - (hours ? 0 : 1'800)), "x"));
    const auto chosen = MeetingRecoveryRules::offer(records, now, {});
    QCOMPARE(chosen, offered < 0 ? std::nullopt : std::optional(records.at(offered).id));
    QCOMPARE(MeetingRecoveryRules::stale(records, now).isEmpty(), !hoursAgo.contains(25));
}

void InterviewLifecycleTest::dismissedOffers_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("offered");
    const QDateTime updated = fixedNow().addSecs(-600);
    const double seconds = double(updated.toMSecsSinceEpoch()) / 1000.0;
    const QString key = "11111111-2222-3333-4444-555555555555";
    QTest::newRow("postponed at this change") << QVariant(QVariantMap{{key, seconds}}) << false;
    QTest::newRow("changed since") << QVariant(QVariantMap{{key, seconds - 60}}) << true;
    QTest::newRow("one text value spoils all") << QVariant(QVariantMap{{key, seconds}, {"other", "x"}}) << true;
    QTest::newRow("not a map") << QVariant(QStringLiteral("junk")) << true;
}

void InterviewLifecycleTest::dismissedOffers()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, offered);
    const QDateTime now = fixedNow();
    InterviewRecord record = unfinished("u", now.addSecs(-600), "x");
    record.id = QUuid("11111111-2222-3333-4444-555555555555");
    const auto dismissed = MeetingRecoveryRules::dismissedFromStored(stored);
    QCOMPARE(MeetingRecoveryRules::offer({record}, now, dismissed).has_value(), offered);
}

void InterviewLifecycleTest::recoveryAndStaleSweep()
{
    MeetingFixture f;
    f.interviews.setDefaults(f.account.defaults.get());
    const QDateTime now = f.account.clock.now();
    const InterviewRecord recent = unfinished("user-1", now.addSecs(-23 * 3'600), "Recent.");
    const InterviewRecord old = unfinished("user-1", now.addSecs(-25 * 3'600), "Old.");
    QVERIFY(f.store(recent) && f.store(old));
    QVERIFY(f.signIn());
    QCOMPARE(f.interviews.recoveryID(), recent.id);
    // The 25-hour meeting ends at its last activity.
    QVERIFY(f.settle([&] {
        const auto stored = f.files().load(old.id, "user-1");
        return stored && stored->endedAt.has_value();
    }));
    const auto closed = f.files().load(old.id, "user-1");
    QVERIFY(qAbs(closed->endedAt->msecsTo(old.updatedAt)) <= 1);
    QVERIFY(qAbs(closed->segments.last().endedAt->msecsTo(old.updatedAt)) <= 1);
    QVERIFY(!f.files().load(recent.id, "user-1")->endedAt);

    // Postponed: not offered again until it changes.
    f.interviews.postponeRecovery();
    QVERIFY(!f.interviews.recoveryID());
    QVERIFY(f.account.defaults->value(InterviewCoordinator::recoveriesKey)
                .toMap()
                .contains(recent.id.toString(QUuid::WithoutBraces).toUpper()));
    f.interviews.retryStorage();
    QVERIFY(f.settle([&] { return f.interviews.loaded(); }));
    QVERIFY(!f.interviews.recoveryID());
}

void InterviewLifecycleTest::damagedJournalIsOfferedForRecovery()
{
    MeetingFixture f;
    InterviewRecord left = unfinished("user-1", f.account.clock.now().addSecs(-3'600), "Earlier.");
    left.setup.meetingTitle = "Budget call";
    QVERIFY(f.store(left));
    left.transcript.append({"Kept checkpoint.", left.updatedAt.addSecs(30), 0});
    left.updatedAt = left.updatedAt.addSecs(30);
    QVERIFY(f.store(left));
    // A power cut left four zero bytes after the last frame.
    QFile journal(f.files().journalPath(left.id));
    QVERIFY(journal.open(QIODevice::Append));
    journal.write(QByteArray(4, '\0'));
    journal.close();

    QVERIFY(f.signIn());
    QCOMPARE(f.interviews.recoveryID(), left.id);
    QVERIFY2(f.interviews.storageError().contains("Budget call") &&
                 f.interviews.storageError().contains(".journal.corrupt-"),
             qPrintable(f.interviews.storageError()));
    f.interviews.finishRecovered();
    QVERIFY(f.settle([&] { return !f.interviews.recoveryID(); }));
    const auto stored = f.files().load(left.id, "user-1");
    QVERIFY(stored && stored->endedAt.has_value());
    QCOMPARE(stored->transcript.last().text, "Kept checkpoint.");
}

void InterviewLifecycleTest::damagedProfileLeavesTheHistory_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("onboardedHere");
    QTest::newRow("200 arbitrary bytes") << false << true;
    QTest::newRow("a folder in its place") << true << true;
    QTest::newRow("onboarded on another computer") << false << false;
}

// The account's profile cannot be read: History still lists the meetings, the user is told which file it is,
// and the meeting setup starts from the default one. Arbitrary bytes fail a sealed box's check as another key's
// seal does, so they stay in place for Recover storage until the next saved setup moves them aside, and the
// notice names both (told without the Recover storage step where that button is not); a folder is set aside
// at once. The new setup never takes the place of what was there. An onboarding finished on this computer
// stands.
void InterviewLifecycleTest::damagedProfileLeavesTheHistory()
{
    QFETCH(bool, folder);
    QFETCH(bool, onboardedHere);
    MeetingFixture f;
    f.interviews.setSettings(f.account.settings.get());
    f.account.settings->setHasCompletedOnboarding(onboardedHere);
    InterviewRecord earlier = unfinished("user-1", f.account.clock.now().addSecs(-7'200), "Kept.");
    earlier.endedAt = earlier.updatedAt;
    QVERIFY(f.store(earlier));
    InterviewSetup profile;
    profile.role = "Engineer";
    QVERIFY(f.storeProfile(profile, "user-1"));
    const QString path = f.files().profilePath("user-1");
    QVERIFY(QFile::remove(path));
    const QByteArray junk(200, '\xa7');
    if (folder) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(junk);
    }
    const auto aside = [&] {
        return QDir(f.storeFolder)
            .entryList({QFileInfo(path).fileName() + ".corrupt-*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    const auto bytes = [](const QString &file) {
        QFile read(file);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    };

    QVERIFY(f.signIn());
    QCOMPARE(f.interviews.interviews().size(), 1);
    QCOMPARE(f.interviews.interviews().first().id, earlier.id);
    QCOMPARE(f.interviews.profileRole(), QString());
    QCOMPARE(f.interviews.onboardingComplete(), onboardedHere);
    const QString notice = f.interviews.storageError();
    QVERIFY2(notice.contains("default setup") && notice.contains("meetings are not affected"), qPrintable(notice));
    if (folder) {
        QCOMPARE(aside().size(), 1);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(f.interviews.storageErrorFile(), QDir::toNativeSeparators(f.storeFolder + '/' + aside().first()));
    } else {
        QCOMPARE(aside(), QStringList());
        QCOMPARE(bytes(path), junk);
        QVERIFY2(notice.contains("Recover storage") && notice.contains("damaged, or sealed with another key"),
                 qPrintable(notice));
        const QString elsewhere = f.interviews.storageErrorWithoutRecovery();
        QVERIFY2(!elsewhere.contains("Recover storage") && elsewhere.contains("damaged, or sealed with another key"),
                 qPrintable(elsewhere));
        QCOMPARE(f.interviews.storageErrorFile(), QDir::toNativeSeparators(path));
        QVERIFY(f.interviews.profileSealedElsewhere());
    }

    f.interviews.setProfile("Designer", QString());
    QCoro::waitFor(f.interviews.saveProfile(false));
    QCOMPARE(f.files().loadProfile("user-1")->role, "Designer");
    QCOMPARE(aside().size(), 1);
    QVERIFY(!f.interviews.profileSealedElsewhere());
    if (!folder) {
        QCOMPARE(bytes(f.storeFolder + '/' + aside().first()), junk);
        const QString moved = f.interviews.storageError();
        QVERIFY2(!moved.contains("Recover storage"), qPrintable(moved));
        QCOMPARE(f.interviews.storageErrorFile(), QDir::toNativeSeparators(f.storeFolder + '/' + aside().first()));
    }
}

// The account's files were sealed with a key the store does not have now (the keyring's key lost, later
// recovered): the saved setup is kept as it is, the load says so and offers Recover storage, and once the
// keyring holds that key again Recover storage reads the setup and the meetings with it.
void InterviewLifecycleTest::profileOfAnotherKeyWaitsForRecovery()
{
    MeetingFixture f;
    const QByteArray sealedWith(32, 'a');
    InterviewFileStore earlier(f.storeFolder, sealedWith);
    InterviewRecord ended = unfinished("user-1", f.account.clock.now().addSecs(-7'200), "Kept.");
    ended.endedAt = ended.updatedAt;
    QVERIFY(earlier.save(ended));
    InterviewSetup profile;
    profile.role = "Engineer";
    profile.onboardingVersion = 1;
    QVERIFY(earlier.saveProfile(profile, "user-1"));
    const QString path = earlier.profilePath("user-1");
    const auto bytes = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray sealed = bytes();

    QVERIFY(f.account.signIn());
    QVERIFY(f.settle([&] { return f.interviews.loaded(); }));
    QCOMPARE(bytes(), sealed);
    QCOMPARE(QDir(f.storeFolder).entryList({"*.corrupt-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
    const QString notice = f.interviews.storageError();
    // A tag that does not verify cannot say whether another key sealed the file or it was damaged.
    QVERIFY2(notice.contains("Recover storage") && notice.contains("damaged, or sealed with another key"),
             qPrintable(notice));
    QCOMPARE(f.interviews.storageErrorFile(), QDir::toNativeSeparators(path));
    QCOMPARE(f.interviews.profileRole(), QString()); // the default setup meanwhile

    f.key = sealedWith; // what the keyring gives now
    f.interviews.retryStorage();
    QVERIFY(f.settle([&] { return f.interviews.loaded(); }));
    QCOMPARE(f.interviews.profileRole(), "Engineer");
    QVERIFY(f.interviews.onboardingComplete());
    QCOMPARE(f.interviews.interviews().size(), 1);
    QCOMPARE(f.interviews.storageError(), QString());
}

void InterviewLifecycleTest::historyDetailsAndDeletion()
{
    MeetingFixture f;
    const QDateTime now = f.account.clock.now();
    InterviewRecord a = unfinished("user-1", now.addSecs(-7'200), "A.");
    a.endedAt = a.updatedAt;
    InterviewRecord b = unfinished("user-1", now.addSecs(-3'600), "B.");
    b.endedAt = b.updatedAt;
    QVERIFY(f.store(a) && f.store(b));
    QVERIFY(f.signIn());
    const auto detailed = [&](const QUuid &id) {
        for (const InterviewRecord &record : f.interviews.interviews())
            if (record.id == id) return record.hasDetails();
        return false;
    };
    QVERIFY(QCoro::waitFor(f.interviews.loadDetails(a.id)).has_value());
    QVERIFY(QCoro::waitFor(f.interviews.loadDetails(b.id)).has_value());
    QVERIFY(detailed(b.id) && !detailed(a.id)); // one saved record keeps its details

    // A failed deletion is reported and can be retried.
    QVERIFY(QFile::rename(f.files().snapshotPath(a.id), f.files().snapshotPath(a.id) + ".away"));
    QVERIFY(QDir().mkpath(f.files().snapshotPath(a.id) + "/x"));
    QCoro::waitFor(f.interviews.deleteMeeting(a.id));
    QCOMPARE(f.interviews.failedDeletionID(), a.id);
    QVERIFY(f.interviews.storageError().startsWith("Meeting could not be deleted: "));
    QVERIFY(QDir(f.files().snapshotPath(a.id)).removeRecursively());
    QVERIFY(QFile::rename(f.files().snapshotPath(a.id) + ".away", f.files().snapshotPath(a.id)));
    QCoro::waitFor(f.interviews.deleteMeeting(a.id));
    QVERIFY(!f.interviews.failedDeletionID() && f.interviews.storageError().isEmpty());
    QCOMPARE(f.interviews.interviews().size(), 1);
}

// The toolbar offers to resume the meeting stopped last, also once the app has started again.
void InterviewLifecycleTest::stoppedMeetingIsOfferedAfterARelaunch()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    InterviewRecord earlier = unfinished("user-1", now.addSecs(-7'200), "Earlier.");
    earlier.endedAt = earlier.updatedAt;
    InterviewRecord unfinishedSince = unfinished("user-1", now.addSecs(-600), "Left open.");
    QUuid stopped;
    MeetingFixture f;
    QVERIFY(f.store(earlier) && f.store(unfinishedSince));
    QVERIFY(f.signIn());
    QCOMPARE(f.interviews.stoppedInterviewId(), earlier.id.toString(QUuid::WithoutBraces));
    QVERIFY(f.startMeeting());
    stopped = f.interviews.current()->id;
    f.interviews.end();
    QVERIFY(f.settle([&] { return !f.interviews.isActive() && !f.interviews.transitioning(); }));
    QCOMPARE(f.interviews.stoppedInterviewId(), stopped.toString(QUuid::WithoutBraces));

    // The app starts again over the same store.
    f.coordinator = std::make_unique<InterviewCoordinator>(*f.account.auth, f.account.clock);
    f.coordinator->setStoreOpener([&f] { return std::make_unique<InterviewRepository>(f.storeFolder, f.key); });
    f.coordinator->configure(f.host);
    QVERIFY(f.settle([&] { return f.coordinator->loaded(); }));
    QCOMPARE(f.coordinator->stoppedInterviewId(), stopped.toString(QUuid::WithoutBraces));
}

QTEST_GUILESS_MAIN(InterviewLifecycleTest)
#include "tst_interview_lifecycle.moc"
