/*
 * Checks how the listening state reacts to what a fake permission probe reports about audio and
 * screen capture. Each test builds its own signed-in fixture, sets the probe's facts where it
 * needs particular ones, and then either drives a meeting or reads the permission hint. Starting
 * and resuming settle asynchronously, so the meeting tests wait with advanceUntil before they
 * assert. The number of captures made shows whether listening got as far as opening audio or was
 * refused first.
 */
#include "AccountFixture.h"
#include "AppStateServices.h"
#include "FakePermissionProbe.h"
#include "MeetingStart.h"
#include "WavFileCapture.h"

#include "app/AppState.h"
#include "app/CaptureSolveServices.h"
#include "interview/InterviewCoordinator.h"
#include "permissions/PermissionDiagnosticsService.h"
#include "settings/SettingsStore.h"

#include <QSignalSpy>
#include <QTest>

using PermissionsHelper::AudioCapture;
using PermissionsHelper::ScreenGrab;

namespace {

// The central state over a signed-in account, a capture that would play silence, and this machine's
// diagnostics as a fake probe reports them.
struct DiagnosedFixture : AccountFixture {
    std::shared_ptr<WavFileCapture> capture = std::make_shared<WavFileCapture>(PCMBuffer{});
    // Counts calls of the factory below, not distinct objects, since that factory hands out the
    // same shared capture each time.
    int capturesMade = 0;
    AppStateServices appServices{*this, [this] {
                                     ++capturesMade;
                                     return capture;
                                 }};
    // Built from appServices, so it has to be declared after it: members are initialised in
    // declaration order.
    AppState state{appServices.services};
    FakePermissionProbe probe;
    PermissionDiagnosticsService diagnostics{probe, [] { return true; }};

    bool signInReady()
    {
        if (!signIn()) return false;
        settings->setRecordingConsentAcknowledged(true);
        settings->setCaptureSystemAudio(true);
        settings->setLiveTranscriptionEnabled(true);
        // Passed by address; the fixture keeps ownership of the diagnostics.
        state.listening().setPermissionDiagnostics(&diagnostics);
        return true;
    }
};

} // namespace

// Qt Test runs each private slot as a separate test, and the fixture is a local in each, so no
// account, setting or count carries over.
class PermissionsListeningTest : public QObject {
    Q_OBJECT
private slots:
    void missingMonitorIsExplainedBeforeListening();
    void workingAudioStartsListening();
    void hintFollowsTheDiagnostics();
};

void PermissionsListeningTest::missingMonitorIsExplainedBeforeListening()
{
    DiagnosedFixture f;
    QVERIFY(f.signInReady());
    f.probe.facts.audio = AudioCapture::noMonitor;
    // The spy has to exist before the meeting starts, because it records only signals emitted
    // after its construction.
    QSignalSpy setup(&f.state.listening(), &ListeningState::permissionSetupRequested);
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil([&] { return !f.state.listening().meetingPermissionIssue().isEmpty(); }));
    QCOMPARE(f.state.listening().meetingPermissionIssue(), "screenRecordingDenied");
    QCOMPARE(f.state.status(), "Listen needs the sound server’s output monitor to hear the meeting.");
    QVERIFY(!f.state.listening().meetingListening());
    QCOMPARE(f.capturesMade, 0); // no capture was tried
    // Exactly one request: a refusal that asked twice would fail here too.
    QCOMPARE(setup.size(), 1);
    QCOMPARE(setup.first().first().value<PermissionSetupCard>(), PermissionSetupCard::screenAndSystemAudio);
    // Refused: listening is off, and no meeting is left listening.
    InterviewCoordinator &interviews = f.appServices.interviews;
    // The issue can be set while the coordinator is still changing state, so wait for it to settle
    // before reading the mode.
    QVERIFY(f.advanceUntil([&] { return !interviews.transitioning(); }));
    QVERIFY(!f.state.listening().meetingMode());
    // Either outcome passes, a meeting that is not active or one that is paused.
    QVERIFY(!interviews.isActive() || interviews.paused());

    // A live meeting whose resume is refused: it shows paused, and a minute counts no listened time.
    f.probe.facts.audio = AudioCapture::available;
    // Three toggles follow: the first starts listening and takes the count from 0 to 1, the second
    // pauses, and the third is the resume that gets refused.
    f.state.listening().toggleListenMode();
    QVERIFY(f.advanceUntil([&] { return f.capturesMade == 1 && !interviews.transitioning(); }));
    f.state.listening().toggleListenMode();
    QVERIFY(f.advanceUntil([&] { return interviews.paused() && !interviews.transitioning(); }));
    f.probe.facts.audio = AudioCapture::noMonitor;
    f.state.listening().toggleListenMode();
    QVERIFY(f.advanceUntil([&] { return !f.state.listening().meetingPermissionIssue().isEmpty(); }));
    QVERIFY(f.advanceUntil([&] { return !interviews.transitioning(); }));
    QVERIFY(!f.state.listening().meetingMode());
    QVERIFY(interviews.isActive() && interviews.paused());
    // Read before the clock moves. If it were 5,000 here, it must still be 5,000 after the
    // advance, not 65,000.
    const qint64 listened = interviews.current()->elapsed(f.clock.now());
    f.clock.advance(60'000);
    QCOMPARE(interviews.current()->elapsed(f.clock.now()), listened);
    // Still the one capture from the first toggle, so the refused resume opened none.
    QCOMPARE(f.capturesMade, 1);

    // Fixed meanwhile: Retry resumes the meeting and starts listening, and the issue is gone.
    f.probe.facts.audio = AudioCapture::available;
    f.state.listening().retryListening();
    // The second capture is the one Retry made, which shows that audio was opened again and not
    // just the issue cleared.
    QVERIFY(f.advanceUntil([&] { return f.capturesMade == 2; }));
    QCOMPARE(f.state.listening().meetingPermissionIssue(), QString());
    QVERIFY(f.state.listening().meetingMode() && !interviews.paused());
}

// Sets no facts, so it relies on the fake probe's defaults letting audio through.
void PermissionsListeningTest::workingAudioStartsListening()
{
    DiagnosedFixture f;
    QVERIFY(f.signInReady());
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    // Waiting for a capture first gives the empty issue below its meaning: it is read once
    // listening has got past the permission check.
    QVERIFY(f.advanceUntil([&] { return f.capturesMade > 0; }));
    QCOMPARE(f.state.listening().meetingPermissionIssue(), QString());
}

void PermissionsListeningTest::hintFollowsTheDiagnostics()
{
    DiagnosedFixture f;
    QVERIFY(f.signInReady());
    // With screen context off, the missing screen grab set below must not show up in the hint,
    // which leaves the sound server as the problem named.
    f.settings->setUsesScreen(false);
    QCOMPARE(f.state.listening().permissionHint(), QString()); // nothing known yet, nothing claimed
    f.probe.facts = {AudioCapture::serverUnreachable, ScreenGrab::unavailable};
    // Changing the probe's facts is followed by a refresh here, so that the diagnostics hold the
    // new facts when the hint is read.
    f.diagnostics.refresh();
    QCOMPARE(f.state.listening().permissionHint(),
             "Meeting capture needs the sound server. Start PulseAudio or PipeWire, then start Listen again.");
    // Turning screen context on makes the missing screen grab the first thing to fix.
    f.settings->setUsesScreen(true);
    // No refresh since the setting changed: the hint follows the setting as well as the facts.
    // Only the start of the text is compared, so the rest may be reworded freely.
    QVERIFY(f.state.listening().permissionHint().startsWith("Screen capture needs an X11 session"));
    f.probe.facts = {AudioCapture::available, ScreenGrab::x11};
    f.diagnostics.refresh();
    // Screen context is still on, so an empty hint needs both the audio and the screen fact to be
    // good.
    QCOMPARE(f.state.listening().permissionHint(), QString());
}

// The class is declared in this source file, so its generated moc code has to be included here for
// Q_OBJECT to link.
QTEST_MAIN(PermissionsListeningTest)
#include "tst_permissions_listening.moc"
