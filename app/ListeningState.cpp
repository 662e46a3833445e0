/*
 * Takes live listening from the user's toggle through consent, service and permission checks to a
 * running capture, and back down again. A start is a coroutine that can be overtaken while it
 * waits, so it carries a request ID; a running capture carries a generation ID that its
 * transcript, status, audio and level callbacks must match. Changing either ID is how a stop or a
 * newer start retires older work. Statuses from the transcription service drive the listening
 * flag, the session clock and the live notes, while the meeting-audio state is derived afresh from
 * the setting, the active flag and the starting flag.
 */
#include "app/ListeningState.h"

#include "app/AppState.h"

#include "account/AuthService.h"
#include "account/FeatureAccess.h"
#include "account/UsageSessionReporter.h"
#include "app/ListeningStatusRules.h"
#include "interview/InterviewCoordinator.h"
#include "knowledge/KnowledgeStore.h"
#include "overlay/OverlayUIHelpers.h"
#include "permissions/PermissionDiagnosticsService.h"
#include "records/LiveMeetingNotes.h"
#include "settings/ModeFileStore.h"
#include "settings/ModeStore.h"
#include "settings/SettingsStore.h"
#include "support/Assign.h"
#include "support/Clock.h"
#include "transcription/MeetingTranscriptionService.h"
#include "transcription/ModeFileTextReader.h"
#include "transcription/STTVocabularyBuilder.h"
#include "transcription/TranscriptSegments.h"

#include <QCoroFuture>

ListeningState::ListeningState(AppState &app, AppServices services, ChatSession &chat, QuestionsState &questions)
    : QObject(&app)
    , m_app(app)
    , m_services(services)
    , m_chat(chat)
    , m_questions(questions)
    , m_meetingAudioGrace(new ClockTimer(services.clock, this))
    , m_sessionTick(new ClockTimer(services.clock, this))
{
    m_meetingAudioGrace->setSingleShot(true);
    // The grace period ran out with no word that audio started. Dropping the starting flag lets
    // the refresh show a failed capture, but the capture itself isn't stopped, so a later start
    // notice still turns the state active.
    connect(m_meetingAudioGrace, &ClockTimer::timeout, this, [this] {
        if (!m_meetingAudioStarting || m_systemAudioActive) return;
        m_meetingAudioStarting = false;
        refreshMeetingAudioPresentation();
    });
    m_sessionTick->setInterval(1000);
    connect(m_sessionTick, &ClockTimer::timeout, this, [this] {
        if (!m_meetingListening) {
            m_sessionTick->stop();
            return;
        }
        if (!m_meetingSessionStartedAt) return;
        // Elapsed time is measured from the start time instead of counted in ticks, so late ticks
        // cause no drift: a start at 10:00:00 and a tick at 10:01:05 give 65. The floor of 0
        // covers a clock set back.
        setSessionElapsedSeconds(int(std::max<qint64>(0, m_meetingSessionStartedAt->secsTo(m_services.clock.now()))));
    });
}

void ListeningState::setMeetingMode(bool on)
{
    if (assign(m_meetingMode, on)) emit meetingModeChanged();
}

void ListeningState::setMeetingStatusMessage(const QString &message)
{
    if (assign(m_meetingStatusMessage, message)) emit meetingStatusMessageChanged();
}

void ListeningState::setShowRecordingConsentAlert(bool show)
{
    if (assign(m_showRecordingConsentAlert, show)) emit showRecordingConsentAlertChanged();
}

void ListeningState::setSuggestedModeIdText(const QString &id)
{
    // An empty id stands for no suggestion and is stored as nullopt, which is what
    // applySuggestedMode tests for.
    const std::optional<QString> value = id.isEmpty() ? std::nullopt : std::optional(id);
    if (assign(m_suggestedModeId, value)) emit suggestedModeIdChanged();
}

void ListeningState::setListening(bool listening)
{
    // An unchanged value returns here, so the usage reporter hears of real changes only, not of
    // each status that repeats the same state.
    if (!assign(m_meetingListening, listening)) return;
    m_services.usage.noteListening(listening);
    emit meetingListeningChanged();
    emit meetingAudioChanged(); // the banner shows only while listening
}

void ListeningState::setSystemAudioActive(bool active)
{
    if (assign(m_systemAudioActive, active)) emit systemAudioActiveChanged();
}

void ListeningState::setShowExportPrompt(bool show)
{
    if (assign(m_showExportPrompt, show)) emit showExportPromptChanged();
}

void ListeningState::setNeedsScreenRecording(bool needs)
{
    if (assign(m_needsScreenRecording, needs)) emit screenRecordingChanged();
}

void ListeningState::setSessionElapsedSeconds(int seconds)
{
    if (assign(m_sessionElapsedSeconds, seconds)) emit sessionElapsedSecondsChanged();
}

void ListeningState::setTranscript(const QString &transcript, const QString &latestLine)
{
    // The single | is deliberate: || would skip the second assign whenever the transcript changed,
    // leaving the latest line stale.
    const bool changed = assign(m_liveTranscript, transcript) | assign(m_latestTranscriptLine, latestLine);
    if (changed) emit transcriptChanged();
}

void ListeningState::reportStartMessage(const QString &message)
{
    setMeetingStatusMessage(message);
    sayStatus(message);
}

void ListeningState::sayStatus(const QString &line)
{
    // Kept as well as shown, so that liveStatus can hand the same line back later.
    m_statusLine = line;
    m_app.setStatus(line);
}

std::optional<QString> ListeningState::liveStatus() const
{
    // The kept line counts only during an active interview that is listening or waiting for the
    // consent answer; otherwise an old line could be shown as current.
    if (!m_services.interviews.isActive() || !(m_meetingMode || m_showRecordingConsentAlert) || m_statusLine.isEmpty())
        return std::nullopt;
    return m_statusLine;
}

QCoro::Task<> ListeningState::toggleListenModeFlow()
{
    co_await m_services.interviews.toggleAudio();
}

QCoro::Task<> ListeningState::toggleAudioCapture()
{
    // The object may be destroyed while the coroutine is suspended, so self is tested after a wait
    // before members are touched.
    QPointer self(this);
    if (!m_services.interviews.isActive()) co_return;
    m_app.bringOverlayToFront();
    // With meeting mode off the toggle is a start. Mode is set first because
    // startMeetingWithPermissions gives up after its waits when it finds the mode off.
    if (!m_meetingMode) {
        setShowExportPrompt(false);
        setMeetingMode(true);
        co_await startMeetingWithPermissions();
        if (self) self->m_app.bringOverlayToFront();
        co_return;
    }

    // Both IDs change before the wait below. A start still suspended in a check then sees a
    // foreign request and returns, and late transcript or status callbacks of this capture are
    // dropped instead of undoing the reset.
    m_audioStartRequestID = QUuid::createUuid();
    m_audioCaptureGeneration = QUuid::createUuid();
    const bool wasLoading = m_chat.isLoading();
    setMeetingMode(false);
    co_await m_services.meeting.stopAndWait();
    if (!self) co_return;
    setListening(false);
    setMeetingStatusMessage(QString());
    m_listenEngineLabel.clear();
    m_questions.setDetectedQuestion(QString(), false);
    setSuggestedModeIdText(QString());
    // These fields are written without signals of their own; the single meetingAudioChanged below
    // announces them once they agree with each other.
    m_showMeetingAudioNudge = false;
    m_meetingAudioNudgeDismissed = false;
    m_meetingAudioGrace->stop();
    m_meetingAudioStarting = false;
    m_meetingAudioState = MeetingAudioState::notRequested;
    stopSessionTimer();
    m_meetingSessionStartedAt.reset();
    emit meetingAudioChanged();
    if (wasLoading) {
        // The answer in flight stops through the same path as any cancellation.
        m_chat.cancelInFlightAssist();
        m_chat.handleAssistFailure(AssistCancelled{}, std::nullopt, true);
    }
    m_questions.clearDynamicActions();
    m_app.finishLiveNotes();
    // The interview was active on entry, so this holds only if it has ended since then. A toggle
    // that leaves it active offers no export, and neither does a session with no transcript,
    // messages or notes.
    if (!m_services.interviews.isActive() &&
        (!m_liveTranscript.isEmpty() || !m_chat.messages().isEmpty() || m_app.liveNotes()->hasContent())) {
        setShowExportPrompt(true);
        m_app.setStatus(QStringLiteral("Session ended — export notes?"));
    }
    clearScreenRecordingHint();
    setSystemAudioActive(false);
    m_app.refreshStatus();
}

QCoro::Task<> ListeningState::startMeetingWithPermissions()
{
    QPointer self(this);
    // Each call claims the start with a fresh ID. After every wait the coroutine compares it and
    // leaves quietly if another start or a stop has replaced it, so two overlapping starts can't
    // both reach beginCapture.
    const QUuid request = QUuid::createUuid();
    m_audioStartRequestID = request;

    // This refusal and the consent one return before the reset below, so the previous session's
    // transcript survives them. Refusals further down come after it.
    if (!m_app.canUseAppFeatures()) {
        setMeetingMode(false);
        setListening(false);
        reportStartMessage(FeatureAccessRules::message(FeatureAccess::signedOut));
        co_return;
    }
    // The start isn't held open for the answer. It ends here with meeting mode off, and
    // acknowledgeRecordingConsentAndStart begins a new one from the top.
    if (!m_services.settings.recordingConsentAcknowledged()) {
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
    m_questions.setDetectedQuestion(QString(), false);
    m_questions.clearDynamicActions();
    setSuggestedModeIdText(QString());
    m_showMeetingAudioNudge = false;
    m_meetingAudioNudgeDismissed = false;
    m_meetingAudioGrace->stop();
    m_meetingAudioStarting = false;
    m_meetingSessionStartedAt.reset();
    setSessionElapsedSeconds(0);
    m_questions.resetQuestionQueue();
    // Written directly so that the hint, the flag and the issue go out under one signal, sent even
    // when nothing changed.
    m_needsScreenRecording = false;
    m_screenRecordingHint.clear();
    m_meetingPermissionIssue.reset();
    emit screenRecordingChanged();
    setSystemAudioActive(false);
    m_meetingAudioState =
        m_services.settings.captureSystemAudio() ? MeetingAudioState::starting : MeetingAudioState::notRequested;
    emit meetingAudioChanged();
    reportStartMessage(QStringLiteral("Checking permissions…"));

    // Read before the waits: if the setting was on here and is switched off during them, the check
    // for meeting audio further down still lets this start continue.
    const bool wantsMeetingAudio = m_services.settings.captureSystemAudio();
    co_await m_services.auth.checkHealth();
    // self comes first because the other two tests read members. The mode is tested as well as the
    // ID because it can be turned off without a new ID, as cancelRecordingConsent does.
    if (!self || m_audioStartRequestID != request || !m_meetingMode) co_return;

    // Asked after the health check has returned, because the answer depends on the auth service's
    // sign-in, reachability and transcription state.
    const std::optional<QString> refusal = serviceRefusal();
    if (refusal) {
        failStart(*refusal);
        co_return;
    }

    // The mode's attached files are read off the main thread: a large PDF would stall the window.
    STTVocabularySources sources;
    sources.modeId = m_services.modes.activeMode().id;
    sources.customWords = m_services.settings.customSTTWords();
    // The live meeting's documents name the people, products and terms its speakers will say.
    if (const auto &record = m_services.interviews.current())
        for (const MeetingDocument &document : record->setup.attachedDocuments())
            sources.meetingDocumentTexts.append(document.text);
    // The user's library names the projects and tools they will be asked about.
    sources.useKnowledgeBase = m_services.settings.useKnowledgeBase();
    sources.knowledgeChunks = m_services.knowledge.vocabularyChunks();
    // Attachments whose path can't be resolved are left out, and with no paths at all the
    // coroutine skips the wait altogether.
    QStringList paths;
    for (const ModeFileAttachment &file : m_services.modeFiles.files(sources.modeId))
        if (const auto path = m_services.modeFiles.resolvedPath(sources.modeId, file)) paths << *path;
    if (!paths.isEmpty()) {
        sources.modeFileTexts = co_await ModeFileTextReader::readInBackground(paths);
        // Reading files is another wait, so the start must prove again that it is still the
        // current one.
        if (!self || m_audioStartRequestID != request || !m_meetingMode) co_return;
    }
    const STTVocabulary vocabulary = STTVocabularyBuilder::build(sources);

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
        // Waits for a refreshed result instead of using the last one collected, which could
        // predate a change on the machine. Without a diagnostics service the check is skipped and
        // the start goes on.
        const PermissionsHelper::Diagnostics diagnostics = co_await m_permissionDiagnostics->refreshed();
        if (!self || m_audioStartRequestID != request || !m_meetingMode) co_return;
        if (const auto issue = PermissionsHelper::meetingIssue(diagnostics)) {
            m_meetingPermissionIssue = issue;
            // The permission issue has no signal of its own here; it is published through this
            // one, which also refreshes the hint once diagnostics are connected.
            emit screenRecordingChanged();
            systemAudioCaptureDidFail();
            reportStartMessage(QStringLiteral("Listen needs the sound server’s output monitor to hear the meeting."));
            setMeetingMode(false); // refused: the meeting pauses, nothing is counted as listened
            emit permissionSetupRequested(PermissionSetupCard::screenAndSystemAudio);
            co_return;
        }
    }
    clearScreenRecordingHint();
    beginCapture(vocabulary);
}

// Call this once, with a live service: a second call would add every connection again. The final
// refresh picks up diagnostics that were collected before the connections existed.
void ListeningState::setPermissionDiagnostics(PermissionDiagnosticsService *diagnostics)
{
    m_permissionDiagnostics = diagnostics;
    connect(diagnostics, &PermissionDiagnosticsService::diagnosticsChanged, this,
            &ListeningState::refreshPermissionHint);
    connect(&m_services.settings, &SettingsStore::usesScreenChanged, this, &ListeningState::refreshPermissionHint);
    connect(&m_services.settings, &SettingsStore::captureSystemAudioChanged, this,
            &ListeningState::refreshPermissionHint);
    // needsScreenRecording is published with the listening state; the hint is written only when it changes.
    connect(this, &ListeningState::screenRecordingChanged, this, &ListeningState::refreshPermissionHint);
    refreshPermissionHint();
}

void ListeningState::refreshPermissionHint()
{
    // Until a first collection has finished there is nothing to judge, so the hint keeps its
    // present value.
    if (!m_permissionDiagnostics || !m_permissionDiagnostics->hasCollected()) return;
    const SettingsStore &settings = m_services.settings;
    const std::optional<QString> hint = m_permissionDiagnostics->diagnostics().userFacingHint(
        settings.captureSystemAudio() || m_needsScreenRecording || settings.usesScreen(), settings.usesScreen(),
        settings.captureSystemAudio());
    // Must not emit screenRecordingChanged: that signal is connected to this very slot and would
    // call it again without end.
    if (assign(m_permissionHint, hint)) emit permissionHintChanged();
}

QString ListeningState::meetingPermissionIssue() const
{
    return m_meetingPermissionIssue ? PermissionsHelper::meetingIssueName(*m_meetingPermissionIssue) : QString();
}

// The user's own settings and sign-in are tested before the server's state, so the message names
// something the user can change first. nullopt means the start may go on.
std::optional<QString> ListeningState::serviceRefusal() const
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

void ListeningState::failStart(const QString &message)
{
    reportStartMessage(message);
    setMeetingMode(false);
}

void ListeningState::beginCapture(const STTVocabulary &vocabulary)
{
    m_listenEngineLabel = OverlayUIHelpers::listenBadge(m_systemAudioActive);
    // The new generation is stored and also copied into the listeners. Once a later start or stop
    // stores another, callbacks from this capture no longer match and do nothing.
    const QUuid generation = QUuid::createUuid();
    m_audioCaptureGeneration = generation;
    // Committed lines are tied to the interview, not the generation. A line finished while the
    // capture is shutting down still reaches the questions, but not if a different interview has
    // become current or none is left.
    const std::optional<QUuid> interview =
        m_services.interviews.current() ? std::optional(m_services.interviews.current()->id) : std::nullopt;
    emit meetingAudioChanged();
    // Runs before the service starts, so a start notice that arrives at once isn't overwritten by
    // the starting state.
    beginMeetingAudioCapture();

    QPointer self(this);
    MeetingTranscriptionService::Listeners listeners;
    listeners.onCommittedLine = [self, interview](const QString &line) {
        if (!self) return;
        const auto &current = self->m_services.interviews.current();
        if ((current ? std::optional(current->id) : std::nullopt) != interview) return; // another interview's
        self->m_questions.handleCommittedTranscriptLine(line);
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
    // Listening begins here, not when the meeting started: a recording consent held open is no silence.
    m_services.interviews.listeningBegan();
    m_services.meeting.start(vocabulary, listeners, m_chat.assistClientSessionID());
}

void ListeningState::handleTranscript(const QString &transcript, const QString &latestLine, const QUuid &generation)
{
    // Text from a retired capture is dropped here, or it would refill the transcript that a new
    // start has just emptied.
    if (generation != m_audioCaptureGeneration) return;
    // Only the newest characters are kept: with a limit of 100, a transcript of 130 would lose its
    // first 30.
    const QString kept =
        transcript.size() > liveTranscriptMaxCharacters ? transcript.right(liveTranscriptMaxCharacters) : transcript;
    setTranscript(kept, TranscriptSegments::compressRepeatingPhrases(latestLine));
    // Reads the stored transcript and latest line, so it has to follow setTranscript.
    updateModeSuggestion();
    m_questions.updateDynamicActions();
}

void ListeningState::handleListeningStatus(const QString &status, const QUuid &generation)
{
    if (generation != m_audioCaptureGeneration) return;
    // Stored first because showListeningStatus words its line from this member, not from the
    // status argument.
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
    // Sets the flag from the worded status. The session clock, the notes and the banner below all
    // read it, so they come after.
    setListening(showListeningStatus());
    // Only the first listening status of a session sets the start time; later ones find it set and
    // leave the clock running.
    if (m_meetingListening && !m_meetingSessionStartedAt) {
        m_meetingSessionStartedAt = m_services.clock.now();
        startSessionTimer();
    }
    if (m_meetingListening && !m_app.liveNotes()->isSessionActive()) m_app.liveNotes()->beginSession();
    // The banner needs m_meetingListening, which may have changed since the audio signal above
    // refreshed it.
    refreshMeetingAudioPresentation();
    if (ListeningStatusRules::isCaptureFailure(status)) m_services.interviews.captureFailed(status);
    // Comes last so that a status which ends listening has the final say over the flag set above.
    if (ListeningStatusRules::endsListening(status)) setListening(false);
}

// Writes the status line as well as returning whether the message counts as listening. The caller
// stores the result.
bool ListeningState::showListeningStatus()
{
    // The meeting is heard once its audio is captured: while the speech service connects, the audio waits in
    // the spool for it, so the line agrees with the header's "Listening".
    const bool heard = m_systemAudioActive;
    const QString human = OverlayUIHelpers::humanMeetingStatus(m_meetingStatusMessage, heard);
    const bool listening = ListeningStatusRules::isListening(m_meetingStatusMessage, human);
    // A source is credited only while listening with audio active. The last flag asks for
    // listening alone, and is set when the gate isn't using its model.
    sayStatus(ListeningStatusRules::statusLine(human, listening && heard, m_services.meeting.heardSource(),
                                               listening && !m_services.meeting.gateUsesModel()));
    return listening;
}

void ListeningState::startSessionTimer()
{
    // The start time is still recorded by the caller; only the ticking is left out.
    if (m_services.interviews.isActive()) return; // the interview keeps its own elapsed time
    setSessionElapsedSeconds(0);
    m_sessionTick->start();
}

void ListeningState::stopSessionTimer()
{
    m_sessionTick->stop();
}

void ListeningState::updateModeSuggestion()
{
    const auto suggested =
        TranscriptSegments::suggestedModeId(m_liveTranscript, m_latestTranscriptLine, m_services.modes.activeMode().id);
    // No suggestion becomes an empty id, which clears an earlier suggestion that no longer fits
    // the transcript.
    setSuggestedModeIdText(suggested.value_or(QString()));
}

void ListeningState::applySuggestedMode()
{
    if (!m_suggestedModeId) return;
    const auto mode = m_services.modes.mode(*m_suggestedModeId);
    // The suggested mode may not be found any more; then the active mode and the suggestion stay
    // as they are.
    if (!mode) return;
    m_services.modes.setActive(mode->id);
    setSuggestedModeIdText(QString());
    m_app.setStatus(QStringLiteral("Switched to ") + mode->name + QStringLiteral(" mode."));
}

void ListeningState::retryMeetingPermissions()
{
    // Nobody awaits this task. The coroutine runs on by itself and relies on its own checks of
    // self and the request ID.
    if (m_meetingMode) startMeetingWithPermissions();
}

void ListeningState::retryListening()
{
    if (m_meetingMode) {
        retryMeetingPermissions();
        return;
    }
    // A refused start paused the meeting, or left none: resuming or starting runs the same checks again.
    if (!m_services.interviews.isActive() || m_services.interviews.paused()) m_services.interviews.toggleAudio();
}

void ListeningState::acknowledgeRecordingConsentAndStart()
{
    m_services.settings.setRecordingConsentAcknowledged(true);
    setShowRecordingConsentAlert(false);
    // Listening always belongs to a meeting: without a live one the toggle opens the setup sheet.
    if (!m_services.interviews.isActive()) {
        m_services.interviews.toggleAudio();
        return;
    }
    // The mode was turned off when consent was asked for, and the start returns after its first
    // wait unless it is on again.
    setMeetingMode(true);
    startMeetingWithPermissions();
}

void ListeningState::cancelRecordingConsent()
{
    setShowRecordingConsentAlert(false);
    setMeetingMode(false);
    setMeetingStatusMessage(QString());
    m_app.setStatus(QStringLiteral("Listening cancelled."));
    // No capture runs: the live meeting pauses and its listening period closes.
    m_services.interviews.cancelAudioStart();
}

QString ListeningState::meetingAudioStateName() const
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
    // The switch has no default, so compiler warnings can point out a state added later; this
    // return only covers a value outside the enum.
    return {};
}

QCoro::Task<> ListeningState::finishMeetingCapture()
{
    QPointer self(this);
    // Retired up front, because the toggle below is skipped when meeting mode is off and a start
    // or capture may still be under way.
    m_audioStartRequestID = QUuid::createUuid();
    m_audioCaptureGeneration = QUuid::createUuid();
    // The test matters: with the mode off, the same toggle would start listening instead of
    // stopping it.
    if (m_meetingMode) co_await toggleAudioCapture();
    if (!self) co_return;
    // Not redundant after the toggle, which is skipped with the mode off and returns at once when
    // no interview is active.
    co_await m_services.meeting.stopAndWait();
    if (!self) co_return;
    setListening(false);
    setSystemAudioActive(false);
    setShowRecordingConsentAlert(false); // no start waits for its answer any more
    m_app.screenWatch().stop();
}

void ListeningState::dismissExportPrompt()
{
    setShowExportPrompt(false);
}

// Meeting audio.

void ListeningState::beginMeetingAudioCapture()
{
    // Stops a grace period left from an earlier capture, which could otherwise expire early and
    // report this one as failed.
    m_meetingAudioGrace->stop();
    if (!m_services.settings.captureSystemAudio()) {
        m_meetingAudioStarting = false;
        m_meetingAudioState = MeetingAudioState::notRequested;
        refreshMeetingAudioPresentation();
        return;
    }
    m_meetingAudioStarting = true;
    m_meetingAudioState = MeetingAudioState::starting;
    refreshMeetingAudioPresentation();
    m_meetingAudioGrace->start(meetingAudioGraceMs);
}

void ListeningState::systemAudioCaptureDidStart()
{
    // Ends the wait for audio. The active flag is then set before the refresh, because the refresh
    // derives the state from it.
    m_meetingAudioGrace->stop();
    m_meetingAudioStarting = false;
    setSystemAudioActive(true);
    m_meetingAudioState = MeetingAudioState::active;
    clearScreenRecordingHint();
    refreshMeetingAudioPresentation();
}

void ListeningState::systemAudioCaptureDidFail()
{
    m_meetingAudioGrace->stop();
    m_meetingAudioStarting = false;
    setSystemAudioActive(false);
    m_meetingAudioState = m_services.settings.captureSystemAudio() && m_meetingMode ? MeetingAudioState::captureFailed
                                                                                    : MeetingAudioState::notRequested;
    refreshMeetingAudioPresentation();
}

// Recomputes the state in order of precedence, overriding what callers assigned: active audio
// wins, then a disabled setting, then the starting flag. With the setting on and neither flag set,
// the result is captureFailed.
void ListeningState::refreshMeetingAudioPresentation()
{
    if (m_systemAudioActive)
        m_meetingAudioState = MeetingAudioState::active;
    else if (!m_services.settings.captureSystemAudio())
        m_meetingAudioState = MeetingAudioState::notRequested;
    else if (m_meetingAudioStarting)
        m_meetingAudioState = MeetingAudioState::starting;
    else
        m_meetingAudioState = MeetingAudioState::captureFailed; // nothing to grant here: only a failed capture
    // Computed after the state, since the banner text depends on it.
    m_showMeetingAudioNudge = meetingAudioBannerMessage().has_value();
    m_listenEngineLabel = OverlayUIHelpers::listenBadge(m_systemAudioActive);
    emit meetingAudioChanged();
}

std::optional<QString> ListeningState::meetingAudioBannerMessage() const
{
    if (!m_services.settings.captureSystemAudio() || !m_meetingListening || m_meetingAudioNudgeDismissed) return {};
    return MeetingAudioBanner::message(m_meetingAudioState);
}

void ListeningState::dismissMeetingAudioNudge()
{
    // The dismissal holds through later refreshes until listening is stopped or a new start resets
    // it.
    m_meetingAudioNudgeDismissed = true;
    refreshMeetingAudioPresentation();
}

void ListeningState::clearScreenRecordingHint()
{
    // Only the screen-recording denial is cleared here; any other issue stays until the next start
    // resets it. An empty optional compares unequal, so having no issue counts as not denied.
    const bool deniedIssue = m_meetingPermissionIssue == PermissionsHelper::MeetingIssue::screenRecordingDenied;
    // Returning when there is nothing to clear avoids a needless signal and the hint refresh
    // connected to it.
    if (!m_needsScreenRecording && m_screenRecordingHint.isEmpty() && !deniedIssue) return;
    m_needsScreenRecording = false;
    m_screenRecordingHint.clear();
    if (deniedIssue) m_meetingPermissionIssue.reset();
    emit screenRecordingChanged();
}
