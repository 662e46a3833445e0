// AppState: listening to the meeting, and the meeting-audio state and banner.

#include "app/AppState.h"

#include "account/AuthService.h"
#include "account/FeatureAccess.h"
#include "account/UsageSessionReporter.h"
#include "app/ListeningStatusRules.h"
#include "interview/InterviewCoordinator.h"
#include "overlay/OverlayUIHelpers.h"
#include "permissions/PermissionDiagnosticsService.h"
#include "records/LiveMeetingNotes.h"
#include "settings/ModeFileStore.h"
#include "settings/ModeStore.h"
#include "settings/SettingsStore.h"
#include "support/Clock.h"
#include "transcription/MeetingTranscriptionService.h"
#include "transcription/ModeFileTextReader.h"
#include "transcription/STTVocabularyBuilder.h"
#include "transcription/TranscriptSegments.h"

#include <QCoroFuture>

namespace {

// Writes the field only when the value differs and says whether it did, so callers emit a signal
// just for real changes. Both arguments must deduce the same type, which is why callers pass an
// explicitly typed empty list or optional.
template <typename T> bool assign(T &field, const T &value)
{
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace

void AppState::setMeetingMode(bool on)
{
    if (assign(m_meetingMode, on)) emit listeningChanged();
}

void AppState::setMeetingStatusMessage(const QString &message)
{
    if (assign(m_meetingStatusMessage, message)) emit listeningChanged();
}

void AppState::setShowRecordingConsentAlert(bool show)
{
    if (assign(m_showRecordingConsentAlert, show)) emit listeningChanged();
}

// An empty id means no suggestion and is stored as nullopt, so applySuggestedMode needs to test
// only the optional.
void AppState::setSuggestedModeIdText(const QString &id)
{
    const std::optional<QString> value = id.isEmpty() ? std::nullopt : std::optional(id);
    if (assign(m_suggestedModeId, value)) emit listeningChanged();
}

void AppState::setListening(bool listening)
{
    // Repeated statuses call this with the same value; returning early means usage reporting and
    // the views hear only of transitions.
    if (!assign(m_meetingListening, listening)) return;
    m_services.usage.noteListening(listening);
    emit listeningChanged();
}

void AppState::setSystemAudioActive(bool active)
{
    if (assign(m_systemAudioActive, active)) emit listeningChanged();
}

void AppState::setShowExportPrompt(bool show)
{
    if (assign(m_showExportPrompt, show)) emit listeningChanged();
}

void AppState::setTranscript(const QString &transcript, const QString &latestLine)
{
    // The single | is deliberate: || would skip the second assign when the transcript changed,
    // leaving the latest line stale.
    const bool changed = assign(m_liveTranscript, transcript) | assign(m_latestTranscriptLine, latestLine);
    if (changed) emit transcriptChanged();
}

// Puts one message in both places that show it: the meeting's own status and the app's general
// status line.
void AppState::reportStartMessage(const QString &message)
{
    setMeetingStatusMessage(message);
    setStatus(message);
}

// Goes through the interview side rather than straight to toggleAudioCapture, which does nothing
// when no interview is active.
QCoro::Task<> AppState::toggleListenModeFlow()
{
    co_await m_services.interviews.toggleAudio();
}

// Turns listening on or off within an active interview, choosing by meeting mode. Both branches
// suspend, and this object may be gone when they resume, so the guarded pointer is tested before
// any member is touched again.
QCoro::Task<> AppState::toggleAudioCapture()
{
    QPointer self(this);
    if (!m_services.interviews.isActive()) co_return;
    bringOverlayToFront();
    if (!m_meetingMode) {
        setShowExportPrompt(false);
        // Meeting mode must be on before the start runs: after each of its waits the start gives
        // up if it finds the mode off.
        setMeetingMode(true);
        co_await startMeetingWithPermissions();
        if (self) self->bringOverlayToFront();
        co_return;
    }

    // A new request id makes a start that is still suspended give up when it resumes, and a new
    // generation makes late transcript, status, audio and level callbacks of the old capture fall
    // away. Both change before the wait below, during which such callbacks can still arrive.
    m_audioStartRequestID = QUuid::createUuid();
    m_audioCaptureGeneration = QUuid::createUuid();
    const bool wasLoading = m_isLoading;
    setMeetingMode(false);
    co_await m_services.meeting.stopAndWait();
    if (!self) co_return;
    setListening(false);
    setMeetingStatusMessage(QString());
    m_listenEngineLabel.clear();
    setDetectedQuestion(QString(), false);
    setSuggestedModeIdText(QString());
    m_showMeetingAudioNudge = false;
    m_meetingAudioNudgeDismissed = false;
    m_meetingAudioGrace->stop();
    m_meetingAudioStarting = false;
    m_meetingAudioState = MeetingAudioState::notRequested;
    stopSessionTimer();
    m_meetingSessionStartedAt.reset();
    // The label, the nudge flags and the audio state above are plain field writes with no signal
    // of their own; this one publishes them together.
    emit listeningChanged();
    if (wasLoading) {
        // The answer in flight stops through the same path as any cancellation.
        cancelInFlightAssist();
        handleAssistFailure(AssistCancelled{}, std::nullopt, true);
    }
    if (assign(m_dynamicActions, QList<DynamicAction>())) emit questionsChanged();
    finishLiveNotes();
    // Switching listening off inside a running interview offers no export. The prompt needs the
    // interview to have ended by the time the stop is done, and a transcript, a chat or notes to
    // export.
    if (!m_services.interviews.isActive() &&
        (!m_liveTranscript.isEmpty() || !m_messages.isEmpty() || m_liveNotes->hasContent())) {
        setShowExportPrompt(true);
        setStatus(QStringLiteral("Session ended — export notes?"));
    }
    clearScreenRecordingHint();
    setSystemAudioActive(false);
    refreshStatus();
}

// Runs the checks in order (account, consent, service, meeting-audio setting, machine) and begins
// the capture only when all of them pass. It suspends several times, so each wait is followed by a
// test that this start is still the wanted one.
QCoro::Task<> AppState::startMeetingWithPermissions()
{
    QPointer self(this);
    const QUuid request = QUuid::createUuid();
    // The newest start owns this id. An earlier start that is still waiting compares its own copy,
    // finds a difference and ends without touching the state.
    m_audioStartRequestID = request;

    if (!canUseAppFeatures()) {
        setMeetingMode(false);
        setListening(false);
        reportStartMessage(FeatureAccessRules::message(FeatureAccess::signedOut));
        co_return;
    }
    if (!m_services.settings.recordingConsentAcknowledged()) {
        // Meeting mode goes off again while the alert is up; acknowledgeRecordingConsentAndStart
        // switches it back on and begins afresh.
        setShowRecordingConsentAlert(true);
        setMeetingMode(false);
        setListening(false);
        reportStartMessage(QStringLiteral("Confirm recording consent to start listening."));
        co_return;
    }

    // A new session starts from nothing.
    setTranscript(QString(), QString());
    setListening(false);
    m_listenEngineLabel.clear();
    setDetectedQuestion(QString(), false);
    if (assign(m_dynamicActions, QList<DynamicAction>())) emit questionsChanged();
    setSuggestedModeIdText(QString());
    m_showMeetingAudioNudge = false;
    m_meetingAudioNudgeDismissed = false;
    m_meetingAudioGrace->stop();
    m_meetingAudioStarting = false;
    m_meetingSessionStartedAt.reset();
    if (assign(m_sessionElapsedSeconds, 0)) emit sessionElapsedSecondsChanged();
    resetQuestionQueue();
    m_needsScreenRecording = false;
    m_screenRecordingHint.clear();
    m_meetingPermissionIssue.reset();
    setSystemAudioActive(false);
    m_meetingAudioState =
        m_services.settings.captureSystemAudio() ? MeetingAudioState::starting : MeetingAudioState::notRequested;
    reportStartMessage(QStringLiteral("Checking permissions…"));

    // Read before the first wait, so the start remembers what was asked for even if the setting
    // changes while it is suspended.
    const bool wantsMeetingAudio = m_services.settings.captureSystemAudio();
    co_await m_services.auth.checkHealth();
    // The id catches a newer start or a stop; the mode is tested as well because
    // cancelRecordingConsent, for one, switches it off without changing the id. The object itself
    // comes first, since the other two tests read its members.
    if (!self || m_audioStartRequestID != request || !m_meetingMode) co_return;

    const std::optional<QString> refusal = serviceRefusal();
    if (refusal) {
        failStart(*refusal);
        co_return;
    }

    // The mode's attached files are read off the main thread: a large PDF would stall the window.
    STTVocabularySources sources;
    // The mode is fixed here for the whole vocabulary: its id selects the files, and changing
    // modes during the file reading does not mix two modes' words.
    sources.modeId = m_services.modes.activeMode().id;
    sources.customWords = m_services.settings.customSTTWords();
    QStringList paths;
    // An attachment whose path cannot be resolved is left out; it does not stop the start.
    for (const ModeFileAttachment &file : m_services.modeFiles.files(sources.modeId))
        if (const auto path = m_services.modeFiles.resolvedPath(sources.modeId, file)) paths << *path;
    if (!paths.isEmpty()) {
        sources.modeFileTexts = co_await ModeFileTextReader::readInBackground(paths);
        if (!self || m_audioStartRequestID != request || !m_meetingMode) co_return;
    }
    const STTVocabulary vocabulary = STTVocabularyBuilder::build(sources);

    // Reached only when the setting was off both at the start and now. Switched off during the
    // waits, it does not end this start; switched on during them, it counts.
    if (!(m_services.settings.captureSystemAudio() || wantsMeetingAudio)) {
        // Only the meeting's audio is ever listened to; there is nothing else to hear.
        clearScreenRecordingHint();
        systemAudioCaptureDidFail();
        reportStartMessage(QStringLiteral("Turn on Meeting audio in Settings to use Listen."));
        setMeetingMode(false);
        co_return;
    }
    // What this machine lacks is said before listening, not after a capture that cannot start.
    if (m_permissionDiagnostics) {
        const PermissionsHelper::Diagnostics diagnostics = co_await m_permissionDiagnostics->refreshed();
        if (!self || m_audioStartRequestID != request || !m_meetingMode) co_return;
        if (const auto issue = PermissionsHelper::meetingIssue(diagnostics)) {
            // Set before systemAudioCaptureDidFail, whose refresh emits listeningChanged, so views
            // reading the issue on that signal find it. Meeting mode stays on here, unlike in the
            // other refusals, and that is what lets retryMeetingPermissions start again.
            m_meetingPermissionIssue = issue;
            systemAudioCaptureDidFail();
            reportStartMessage(QStringLiteral("Listen needs the sound server’s output monitor to hear the meeting."));
            emit permissionSetupRequested(PermissionSetupCard::screenAndSystemAudio);
            co_return;
        }
    }
    clearScreenRecordingHint();
    beginCapture(vocabulary);
}

// Expects a non-null service and is meant to be called once, since each call would add the same
// connections again.
void AppState::setPermissionDiagnostics(PermissionDiagnosticsService *diagnostics)
{
    m_permissionDiagnostics = diagnostics;
    connect(diagnostics, &PermissionDiagnosticsService::diagnosticsChanged, this, &AppState::refreshPermissionHint);
    connect(&m_services.settings, &SettingsStore::usesScreenChanged, this, &AppState::refreshPermissionHint);
    connect(&m_services.settings, &SettingsStore::captureSystemAudioChanged, this, &AppState::refreshPermissionHint);
    // needsScreenRecording is published with the listening state; the hint is written only when it changes.
    connect(this, &AppState::listeningChanged, this, &AppState::refreshPermissionHint);
    // The diagnostics may have been collected before these connections existed, so the hint is
    // worked out once right away.
    refreshPermissionHint();
}

void AppState::refreshPermissionHint()
{
    // Until a first collection there is nothing to judge by, and the hint keeps its present value.
    if (!m_permissionDiagnostics || !m_permissionDiagnostics->hasCollected()) return;
    const SettingsStore &settings = m_services.settings;
    const std::optional<QString> hint = m_permissionDiagnostics->diagnostics().userFacingHint(
        settings.captureSystemAudio() || m_needsScreenRecording || settings.usesScreen(), settings.usesScreen(),
        settings.captureSystemAudio());
    // listeningChanged is connected back to this method. The emit re-enters it once, the same hint
    // is computed, assign reports no change and the loop ends.
    if (assign(m_permissionHint, hint)) emit listeningChanged();
}

QString AppState::meetingPermissionIssue() const
{
    return m_meetingPermissionIssue ? PermissionsHelper::meetingIssueName(*m_meetingPermissionIssue) : QString();
}

// Gives the first reason that applies, or nullopt when the start may go on. The user's own
// settings and sign-in are judged before the service's answer, so the message names what the user
// can act on first.
std::optional<QString> AppState::serviceRefusal() const
{
    if (!m_services.settings.liveTranscriptionEnabled())
        return QStringLiteral("Turn on Live transcription in Settings to use Listen.");
    if (!m_services.settings.useCloudAssist() || !m_services.auth.isAuthenticated())
        return QStringLiteral("Sign in to Quillet Cloud to use Listen.");
    // An unreachable service or a missing answer does not block the start.
    if (m_services.auth.apiReachable() && m_services.auth.apiSTTConfigured() == false)
        return QStringLiteral("Live transcription isn't available right now.");
    return std::nullopt;
}

// With meeting mode off, retryMeetingPermissions does nothing and the next toggle counts as a
// fresh start.
void AppState::failStart(const QString &message)
{
    reportStartMessage(message);
    setMeetingMode(false);
}

// Stamps the capture with a new generation, shows meeting audio as starting, then hands the
// service callbacks that carry the stamp. Callbacks from an older capture no longer match and are
// dropped.
void AppState::beginCapture(const STTVocabulary &vocabulary)
{
    m_listenEngineLabel = OverlayUIHelpers::listenBadge(m_systemAudioActive);
    const QUuid generation = QUuid::createUuid();
    m_audioCaptureGeneration = generation;
    const std::optional<QUuid> interview =
        m_services.interviews.current() ? std::optional(m_services.interviews.current()->id) : std::nullopt;
    emit listeningChanged();
    // Comes before the service starts: a notice that audio flows stops the grace timer, so the
    // timer must already be running by then.
    beginMeetingAudioCapture();

    QPointer self(this);
    MeetingTranscriptionService::Listeners listeners;
    // Committed lines are matched by interview, not by generation. A last line that arrives while
    // a stop is waiting, after the generation has been replaced, is still kept as long as the same
    // interview is current.
    listeners.onCommittedLine = [self, interview](const QString &line) {
        if (!self) return;
        const auto &current = self->m_services.interviews.current();
        if ((current ? std::optional(current->id) : std::nullopt) != interview) return; // another interview's
        self->handleCommittedTranscriptLine(line);
    };
    listeners.onTranscript = [self, generation](const QString &transcript, const QString &latestLine) {
        if (self) self->handleTranscript(transcript, latestLine, generation);
    };
    listeners.onStatus = [self, generation](const QString &status) {
        if (self) self->handleListeningStatus(status, generation);
    };
    listeners.onMeetingAudio = [self, generation](MeetingTranscriptionService::MeetingAudioNotice notice) {
        if (!self || generation != self->m_audioCaptureGeneration) return;
        if (notice == MeetingTranscriptionService::MeetingAudioNotice::started)
            self->systemAudioCaptureDidStart();
        else
            self->systemAudioCaptureDidFail();
    };
    listeners.onAudioLevel = [self, generation](double level) {
        if (self && generation == self->m_audioCaptureGeneration) self->m_services.interviews.receiveAudioLevel(level);
    };
    m_services.meeting.start(vocabulary, listeners, m_assistClientSessionID);
}

void AppState::handleTranscript(const QString &transcript, const QString &latestLine, const QUuid &generation)
{
    if (generation != m_audioCaptureGeneration) return;
    // Keeps the end of the transcript, where the newest speech is: a text ten characters over the
    // limit loses its first ten.
    const QString kept =
        transcript.size() > liveTranscriptMaxCharacters ? transcript.right(liveTranscriptMaxCharacters) : transcript;
    // Stored first, because the mode suggestion below reads the transcript and the latest line
    // from the fields.
    setTranscript(kept, TranscriptSegments::compressRepeatingPhrases(latestLine));
    updateModeSuggestion();
    updateDynamicActions();
}

// Turns one status text from the service into state: first meeting audio, then the status line,
// then listening with its timer and notes, and last what a failure or an end brings with it.
void AppState::handleListeningStatus(const QString &status, const QUuid &generation)
{
    if (generation != m_audioCaptureGeneration) return;
    setMeetingStatusMessage(status);
    // What the status says about meeting audio counts before the status line is worded: the line that
    // says audio flows must not be worded from the state before it.
    switch (ListeningStatusRules::meetingAudioSignal(status)) {
    case ListeningStatusRules::MeetingAudioSignal::started:
        systemAudioCaptureDidStart();
        break;
    case ListeningStatusRules::MeetingAudioSignal::failed:
        systemAudioCaptureDidFail();
        break;
    case ListeningStatusRules::MeetingAudioSignal::none:
        break;
    }
    const QString human = OverlayUIHelpers::humanMeetingStatus(status, m_systemAudioActive);
    const bool listening = ListeningStatusRules::isListening(status, human);
    setStatus(ListeningStatusRules::statusLine(human, listening && m_systemAudioActive,
                                               m_services.meeting.heardSource(),
                                               listening && !m_services.meeting.gateUsesModel()));
    setListening(listening);
    // Only the first listening status of a session sets the start time; later ones find it set and
    // leave the timer alone. A stop or a new start clears it.
    if (m_meetingListening && !m_meetingSessionStartedAt) {
        m_meetingSessionStartedAt = m_services.clock.now();
        startSessionTimer();
    }
    if (m_meetingListening && !m_liveNotes->isSessionActive()) m_liveNotes->setSessionActive(true);
    // The banner shows only while listening, which may have changed just above, so it is worked
    // out again here.
    refreshMeetingAudioPresentation();
    if (ListeningStatusRules::isCaptureFailure(status)) m_services.interviews.captureFailed(status);
    // Comes last so that a status that ends listening has the final word over the value set from
    // its wording above.
    if (ListeningStatusRules::endsListening(status)) setListening(false);
}

void AppState::startSessionTimer()
{
    if (m_services.interviews.isActive()) return; // the interview keeps its own elapsed time
    if (assign(m_sessionElapsedSeconds, 0)) emit sessionElapsedSecondsChanged();
    m_sessionTick->start();
}

void AppState::stopSessionTimer()
{
    m_sessionTick->stop();
}

// Having no suggestion is passed on as an empty id, which clears an earlier one once the talk no
// longer supports it.
void AppState::updateModeSuggestion()
{
    const auto suggested =
        TranscriptSegments::suggestedModeId(m_liveTranscript, m_latestTranscriptLine, m_services.modes.activeMode().id);
    setSuggestedModeIdText(suggested.value_or(QString()));
}

void AppState::applySuggestedMode()
{
    if (!m_suggestedModeId) return;
    const auto mode = m_services.modes.mode(*m_suggestedModeId);
    // If the suggested mode no longer exists, the active mode and the suggestion both stay as they
    // are.
    if (!mode) return;
    m_services.modes.setActive(mode->id);
    setSuggestedModeIdText(QString());
    setStatus(QStringLiteral("Switched to ") + mode->name + QStringLiteral(" mode."));
}

void AppState::retryMeetingPermissions()
{
    // The task is not awaited: a QCoro task begins running at once and goes on after its handle is
    // dropped. Its new request id retires any start still waiting.
    if (m_meetingMode) startMeetingWithPermissions();
}

void AppState::acknowledgeRecordingConsentAndStart()
{
    // Stored before anything starts, because the start reads this setting and would otherwise
    // raise the alert again.
    m_services.settings.setRecordingConsentAcknowledged(true);
    setShowRecordingConsentAlert(false);
    // Listening always belongs to a meeting: without a live one the toggle starts it.
    if (!m_services.interviews.isActive()) {
        m_services.interviews.toggleAudio();
        return;
    }
    // The refusal that raised the alert switched meeting mode off; without it the start would give
    // up after its first wait.
    setMeetingMode(true);
    startMeetingWithPermissions();
}

// The acknowledgement stays unset, so the next start asks for consent again.
void AppState::cancelRecordingConsent()
{
    setShowRecordingConsentAlert(false);
    setMeetingMode(false);
    setMeetingStatusMessage(QString());
    setStatus(QStringLiteral("Listening cancelled."));
}

QString AppState::meetingAudioStateName() const
{
    switch (m_meetingAudioState) {
    case MeetingAudioState::notRequested:
        return QStringLiteral("notRequested");
    case MeetingAudioState::starting:
        return QStringLiteral("starting");
    case MeetingAudioState::active:
        return QStringLiteral("active");
    case MeetingAudioState::captureFailed:
        return QStringLiteral("captureFailed");
    }
    return {};
}

// Brings the capture to a full stop and returns only when the service has stopped. The ids are
// replaced even when meeting mode is already off, so a start still suspended cannot begin a
// capture afterwards.
QCoro::Task<> AppState::finishMeetingCapture()
{
    QPointer self(this);
    m_audioStartRequestID = QUuid::createUuid();
    m_audioCaptureGeneration = QUuid::createUuid();
    if (m_meetingMode) co_await toggleAudioCapture();
    if (!self) co_return;
    // toggleAudioCapture returns at once when no interview is active or may not have been called
    // at all, so the stop is awaited here too and the listening flags are cleared below.
    co_await m_services.meeting.stopAndWait();
    if (!self) co_return;
    setListening(false);
    setSystemAudioActive(false);
    m_screenWatch.stop();
}

void AppState::dismissExportPrompt()
{
    setShowExportPrompt(false);
}

// Meeting audio.

void AppState::beginMeetingAudioCapture()
{
    // A grace period left from an earlier capture must not run out on this one.
    m_meetingAudioGrace->stop();
    if (!m_services.settings.captureSystemAudio()) {
        m_meetingAudioStarting = false;
        m_meetingAudioState = MeetingAudioState::notRequested;
        refreshMeetingAudioPresentation();
        return;
    }
    // Set before the refresh, which works the state out from this flag: with audio wanted but
    // neither active nor starting, it would show captureFailed.
    m_meetingAudioStarting = true;
    m_meetingAudioState = MeetingAudioState::starting;
    refreshMeetingAudioPresentation();
    m_meetingAudioGrace->start(meetingAudioGraceMs);
}

// Both the service's audio notice and the wording of a status can lead here for the same start; a
// repeat only sets the same values again.
void AppState::systemAudioCaptureDidStart()
{
    m_meetingAudioGrace->stop();
    m_meetingAudioStarting = false;
    setSystemAudioActive(true);
    m_meetingAudioState = MeetingAudioState::active;
    clearScreenRecordingHint();
    refreshMeetingAudioPresentation();
}

// Records the failure for the banner and the label but ends neither listening nor meeting mode;
// that is left to the callers.
void AppState::systemAudioCaptureDidFail()
{
    m_meetingAudioGrace->stop();
    m_meetingAudioStarting = false;
    setSystemAudioActive(false);
    m_meetingAudioState = m_services.settings.captureSystemAudio() && m_meetingMode ? MeetingAudioState::captureFailed
                                                                                    : MeetingAudioState::notRequested;
    refreshMeetingAudioPresentation();
}

void AppState::refreshMeetingAudioPresentation()
{
    // Works the state out afresh, the first match winning: audio that flows outranks the setting,
    // and the setting outranks a pending start. For example, with the setting on, no audio and the
    // starting flag cleared, the result is captureFailed.
    if (m_systemAudioActive)
        m_meetingAudioState = MeetingAudioState::active;
    else if (!m_services.settings.captureSystemAudio())
        m_meetingAudioState = MeetingAudioState::notRequested;
    else if (m_meetingAudioStarting)
        m_meetingAudioState = MeetingAudioState::starting;
    else
        m_meetingAudioState = MeetingAudioState::captureFailed; // nothing to grant here: only a failed capture
    m_showMeetingAudioNudge = meetingAudioBannerMessage().has_value();
    m_listenEngineLabel = OverlayUIHelpers::listenBadge(m_systemAudioActive);
    // Emitted even when nothing changed here, because callers rely on it to publish fields they
    // wrote directly, such as the dismissed flag.
    emit listeningChanged();
}

std::optional<QString> AppState::meetingAudioBannerMessage() const
{
    // No banner when meeting audio is not wanted, before listening has begun, or after the user
    // dismissed it; otherwise the state decides whether there is a message.
    if (!m_services.settings.captureSystemAudio() || !m_meetingListening || m_meetingAudioNudgeDismissed) return {};
    return MeetingAudioBanner::message(m_meetingAudioState);
}

void AppState::dismissMeetingAudioNudge()
{
    // The dismissal lasts for this session: stopping listening or starting it anew clears the
    // flag.
    m_meetingAudioNudgeDismissed = true;
    refreshMeetingAudioPresentation();
}

void AppState::clearScreenRecordingHint()
{
    // Only the screen-recording issue belongs to this hint. Any other permission issue stays until
    // the next start resets it.
    const bool deniedIssue = m_meetingPermissionIssue == PermissionsHelper::MeetingIssue::screenRecordingDenied;
    // Leaves without a signal when there is nothing to clear, as this is called on many paths
    // whether or not a hint is showing.
    if (!m_needsScreenRecording && m_screenRecordingHint.isEmpty() && !deniedIssue) return;
    m_needsScreenRecording = false;
    m_screenRecordingHint.clear();
    if (deniedIssue) m_meetingPermissionIssue.reset();
    emit listeningChanged();
}
