// AppState: the feature gate, the stealth and screen-context switches, and clearing the chat.

#include "app/AppState.h"

#include "account/AuthService.h"
#include "account/FeatureAccess.h"
#include "app/CaptureSolveServices.h"
#include "interview/InterviewCoordinator.h"
#include "overlay/MainWindowController.h"
#include "records/LiveMeetingNotes.h"
#include "rendering/CodeHighlightCache.h"
#include "rendering/MessageRenderCache.h"
#include "rendering/ProseLineCache.h"
#include "settings/SettingsStore.h"
#include "transcription/MeetingTranscriptionService.h"

void AppState::setWindowController(MainWindowController *controller)
{
    m_windowController = controller;
}

void AppState::bringOverlayToFront()
{
    if (m_windowController) m_windowController->bringToFront();
}

bool AppState::canUseAppFeatures() const
{
    return FeatureAccessRules::isAllowed(FeatureAccessRules::evaluate(m_services.auth.isAuthenticated()));
}

bool AppState::requireAppFeatures(AppFeature feature)
{
    if (m_services.interviews.liveMeetingOfAnotherAccount()) {
        setStatus(InterviewCoordinator::otherAccountMessage);
        return false;
    }
    if (!canUseAppFeatures()) {
        setStatus(FeatureAccessRules::message(FeatureAccess::signedOut));
        return false;
    }
    if (!requiresActiveMeeting(feature)) return true;
    if (m_permissionSetupGate && m_permissionSetupGate()) {
        setStatus(QStringLiteral("Complete Quillet permission setup before using the tool."));
        return false;
    }
    // The live setup checks come before any meeting: without them even a current meeting is refused.
    if (!m_services.interviews.onboardingComplete()) {
        setStatus(liveSetupFirstMessage);
        emit meetingsWorkspaceRequested();
        return false;
    }
    if (m_services.interviews.isActive()) return true;
    setStatus(QStringLiteral("Start an interview from Home first."));
    emit meetingsWorkspaceRequested();
    return false;
}

void AppState::enforceAppFeatureAccess()
{
    if (canUseAppFeatures() || m_services.interviews.isActive()) return;
    if (m_listening.meetingMode() || m_listening.meetingListening()) {
        m_listening.setMeetingMode(false);
        m_services.meeting.stop();
        m_listening.setListening(false);
        m_listening.setMeetingStatusMessage(QString());
        finishLiveNotes();
    }
    const std::optional<QUuid> streaming = m_chat.streamingAssistantID();
    if (m_chat.isLoading()) m_chat.cancelInFlightAssist();
    m_questions.rollbackInFlightQueueAnswer(streaming);
    m_capture.setCapturingScreen(false);
    // Signed out (at a sign-out or at a signed-out launch) neither protected switch stays on. The line is the
    // refresh's to write, the signed-out base line.
    forceDisableProtectedState();
}

void AppState::forceDisableProtectedState()
{
    if (m_services.settings.stealthFromScreenShare()) {
        m_services.settings.setStealthFromScreenShare(false);
        if (m_windowController) m_windowController->applyStealthFromScreenShare(false);
    }
    if (m_services.settings.usesScreen()) m_services.settings.setUsesScreen(false);
    m_listening.clearScreenRecordingHint();
}

void AppState::setStealthFromScreenShare(bool on)
{
    if (on && !requireAppFeatures(AppFeature::stealth)) return;
    m_services.settings.setStealthFromScreenShare(on);
    if (m_windowController) {
        m_windowController->applyStealthFromScreenShare(on);
        setStatus(m_windowController->stealthStatusHint());
    }
}

void AppState::toggleStealthFromScreenShare()
{
    setStealthFromScreenShare(!m_services.settings.stealthFromScreenShare());
}

QCoro::Task<> AppState::stopListeningForStealth()
{
    if (m_listening.meetingMode()) co_await m_listening.toggleListenModeFlow();
}

void AppState::toggleUsesScreen()
{
    if (!requireAppFeatures(AppFeature::screenContext)) return;
    const bool on = !m_services.settings.usesScreen();
    m_services.settings.setUsesScreen(on);
    m_screenWatch.stop();
    if (!on) {
        refreshStatus();
        return;
    }
    // The switch stays on: the context follows once the session can capture the screen.
    if (const std::optional<ScreenCaptureError> refused = m_services.screen.unavailability()) {
        m_listening.setNeedsScreenRecording(true);
        setStatus(QStringLiteral("Screen context is unavailable — %1.").arg(refused->description()));
        return;
    }
    setStatus(QStringLiteral("Screen context enabled for meetings."));
}

void AppState::clearChat()
{
    if (m_services.interviews.isActive()) {
        setStatus(QStringLiteral("End this interview before starting a new one."));
        return;
    }
    m_chat.startNewSession();
    m_listening.setTranscript(QString(), QString());
    cancelLiveNotesFinish();
    m_liveNotes->reset();
    if (m_listening.meetingListening()) m_liveNotes->beginSession(); // notes go on for the running session
    m_questions.resetQuestionQueue();
    m_capture.setLastAssistViewedScreen(false);
    m_storedChatRecord.reset();
    refreshStatus();
    releaseRenderings();
}

void AppState::releaseRenderings()
{
    // The answers gone from the chat serve no view any more: their renderings go back with the rest of it.
    MessageRenderCache::shared().clear();
    CodeHighlightCache::shared().clear();
    ProseLineCache::shared().clear();
    m_memoryRelease.request();
}
