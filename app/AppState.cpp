#include "app/AppState.h"

#include "account/AuthService.h"
#include "account/FeatureAccess.h"
#include "account/UsageSessionReporter.h"
#include "app/ChatMessageRecords.h"
#include "interview/InterviewCoordinator.h"
#include "records/LiveMeetingNotes.h"
#include "settings/ModeStore.h"

#include <QTimer>

namespace {
AppState *sharedState = nullptr;
}

AppState::AppState(Services services, QObject *parent)
    : InterviewHost(parent)
    , m_services(services)
    , m_liveNotes(new LiveMeetingNotes(services.clock, this))
    , m_memoryRelease(services.clock, FreeMemoryRelease::defaultDelayMs, this)
    , m_status(QStringLiteral("Open Settings (Ctrl+,) and sign in to Quillet Cloud."))
    , m_chat(*this, services, m_listening, m_questions, m_capture)
    , m_listening(*this, services, m_chat, m_questions)
    , m_questions(*this, services, m_chat, m_listening, m_capture)
    , m_capture(*this, services, m_chat, m_listening)
{
    sharedState = this;
    installLiveNotesHooks();
    connect(&m_chat, &ChatSession::messagesChanged, this, &InterviewHost::messagesChanged);
    m_services.interviews.configure(*this);
    // The meeting's pause and resume are the coordinator's; the usage record follows them.
    connect(&m_services.interviews, &InterviewCoordinator::pausedChanged, this,
            [this] { m_services.usage.notePaused(m_services.interviews.paused()); });
    // What a finished answer's stream, a meeting's end (its record written out, its views gone) and a
    // cleared chat let go goes back to the system.
    connect(&m_chat, &ChatSession::isLoadingChanged, this, [this] {
        if (!m_chat.isLoading()) m_memoryRelease.request();
    });
    connect(&m_services.interviews, &InterviewCoordinator::currentChanged, this, [this] {
        if (!m_services.interviews.isActive()) m_memoryRelease.request();
    });
    // A meeting whose End could not be saved stays open: the line says so, until an End succeeds.
    for (const auto signal : {&InterviewCoordinator::warningChanged, &InterviewCoordinator::currentChanged})
        connect(&m_services.interviews, signal, this, [this] {
            if (m_services.interviews.failedEndWarning() != m_failedEndShown) setRestingStatus(baseStatus());
        });
    // The gate's refusal is untrue once the setup is finished (no meeting can listen before): it goes then,
    // wherever it was shown.
    connect(&m_services.interviews, &InterviewCoordinator::loadedChanged, this, [this] {
        if (m_status == liveSetupFirstMessage && m_services.interviews.onboardingComplete())
            setRestingStatus(baseStatus());
    });
    // The start-up task: runs once the launch work in progress has finished.
    QTimer::singleShot(0, this, &AppState::refreshStatusOnItsOwn);
}

AppState::~AppState()
{
    if (sharedState == this) sharedState = nullptr;
}

AppState *AppState::shared()
{
    return sharedState;
}

void AppState::setStatus(const QString &status)
{
    showStatus(status, false, false);
}

void AppState::setRestingStatus(const QString &status)
{
    showStatus(status, true, false);
}

void AppState::offerStatus(const QString &status)
{
    showStatus(status, false, true);
}

void AppState::showStatus(const QString &line, bool resting, bool offered)
{
    // What the app says by itself never covers what the user's own action said: that line stays until the
    // action writes its next state, or the account it was said under is gone.
    const std::optional<QString> account = m_services.auth.userID();
    if (offered && m_showsActionLine && m_actionLineAccount == account) return;
    m_showsActionLine = !offered && !resting;
    m_actionLineAccount = account;
    m_failedEndShown = m_services.interviews.failedEndWarning();
    // Every writer comes through here, so no line it writes hides that the meeting is still open.
    QString shown = line;
    if (!m_failedEndShown.isEmpty() && line != m_failedEndShown)
        shown = resting || line.isEmpty() ? m_failedEndShown : line + QStringLiteral(" · ") + m_failedEndShown;
    if (m_status == shown) return;
    m_status = shown;
    emit statusChanged();
}

void AppState::refreshAccountAndStatus(bool offered)
{
    const std::optional<QString> owner = m_services.auth.userID();
    if (owner != m_chat.assistContextOwnerID()) {
        // The live meeting's last exchange reaches its record before the chat it belongs to goes: its
        // account's checkpoint would otherwise find another account's (empty) chat.
        if (const auto &live = m_services.interviews.current();
            live && m_chat.assistContextOwnerID() == std::optional(live->ownerID))
            m_services.interviews.checkpoint();
        // A new account (or none) starts a new chat session.
        m_chat.cancelInFlightAssist();
        m_chat.startNewSession();
        m_chat.setInput(QString());
        m_listening.setTranscript(QString(), QString());
        m_questions.resetQuestionQueue();
        m_chat.setAssistContextOwnerID(owner);
    }
    enforceAppFeatureAccess();
    // A listening meeting's line is its own, warnings included: a refresh (a late sign-in check) words it again
    // rather than replacing it.
    if (const std::optional<QString> listening = m_listening.liveStatus())
        showStatus(*listening, false, offered);
    else
        showStatus(baseStatus(), true, offered);
}

QString AppState::baseStatus() const
{
    return m_services.auth.isLoggedIn() ? QStringLiteral("Ready — Quillet Cloud (cloud). Type below and press Enter.")
                                        : QStringLiteral("Sign in to Quillet Cloud (Settings → Account).");
}

void AppState::startUsageReporting()
{
    m_services.usage.start(m_chat.assistClientSessionID(), m_listening.meetingListening());
}

void AppState::restoreInterview(const InterviewRecord &record)
{
    m_chat.cancelInFlightAssist();
    m_storedChatRecord.reset();
    // The meeting's answers are asked under its own client session, for its own account.
    m_chat.setAssistContextOwnerID(record.ownerID);
    m_chat.restoreSession(record.id.toString(QUuid::WithoutBraces).toUpper(),
                          ChatMessageRecords::chatMessages(record.messages));
    m_listening.setTranscript(record.fullTranscript().right(ListeningState::liveTranscriptMaxCharacters), QString());
    cancelLiveNotesFinish();
    m_liveNotes->reset();
    m_capture.setLastAssistViewedScreen(false);
    m_chat.setInput(QString());
    m_listening.setSessionElapsedSeconds(int(record.elapsed(m_services.clock.now())));
    m_listening.setShowExportPrompt(false);
    m_questions.resetQuestionQueue();
    setRestingStatus(baseStatus()); // what the line said about the last session does not belong to this one
}

void AppState::endedMeetingStored(const QUuid &recordID)
{
    // Behind the meetings home nothing shows the ended chat, and Resume reads it back from the record: it
    // goes now, with its renderings, as a cleared chat does.
    m_chat.releaseMessages();
    m_storedChatRecord = recordID;
    releaseRenderings();
}

void AppState::syncScreenWatch()
{
    // Nothing starts a screen watch yet: every decision about it ends in stop().
    m_screenWatch.stop();
}

void AppState::setLastScreenPackage(const std::optional<ScreenContextPackage> &package)
{
    if (package == m_lastScreenPackage) return;
    m_lastScreenPackage = package;
    emit lastScreenPackageChanged();
}

QString AppState::activeModeId() const
{
    return m_services.modes.activeModeId();
}

bool AppState::offersMode(const QString &modeID) const
{
    const QList<AssistMode> modes = m_services.modes.allModes();
    return std::any_of(modes.begin(), modes.end(), [&modeID](const AssistMode &mode) { return mode.id == modeID; });
}

std::optional<QString> AppState::sessionModeID() const
{
    return m_services.modes.sessionModeID();
}

void AppState::setSessionModeID(const std::optional<QString> &modeID)
{
    m_services.modes.setSessionModeID(modeID);
}

void AppState::cancelInterviewAssist()
{
    m_chat.cancelInFlightAssist();
}
