#include "app/AppState.h"

#include "account/AuthService.h"
#include "account/FeatureAccess.h"
#include "account/UsageSessionReporter.h"
#include "app/AnswerWatchdog.h"
#include "app/ChatMessageListModel.h"
#include "app/StreamingTextBuffer.h"
#include "interview/InterviewCoordinator.h"
#include "records/LiveMeetingNotes.h"
#include "settings/SettingsStore.h"
#include "support/Clock.h"
#include "support/JsonCoding.h"

#include <QTimer>

namespace {
AppState *sharedState = nullptr;
}

AppState::AppState(Services services, QObject *parent)
    : InterviewHost(parent)
    , m_services(services)
    , m_messageList(new ChatMessageListModel(this))
    , m_liveNotes(new LiveMeetingNotes(this))
    , m_status(QStringLiteral("Open Settings (Ctrl+,) and sign in to Quillet Cloud."))
    , m_assistClientSessionID(JsonCoding::newUuidText())
    , m_stream(new StreamingTextBuffer(
          services.clock, [this](const QUuid &id, const QString &text) { return appendToMessage(id, text); }, this))
    , m_watchdog(new ClockTimer(services.clock, this))
    , m_meetingAudioGrace(new ClockTimer(services.clock, this))
    , m_sessionTick(new ClockTimer(services.clock, this))
    , m_detectedExpiry(new ClockTimer(services.clock, this))
{
    sharedState = this;
    m_services.interviews.configure(*this);
    connect(this, &AppState::messagesChanged, this, [this] { m_messageList->sync(m_messages); });
    // The meeting's pause and resume are the coordinator's; the usage record follows them.
    connect(&m_services.interviews, &InterviewCoordinator::pausedChanged, this,
            [this] { m_services.usage.notePaused(m_services.interviews.paused()); });

    m_meetingAudioGrace->setSingleShot(true);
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
        const int seconds = int(std::max<qint64>(0, m_meetingSessionStartedAt->secsTo(m_services.clock.now())));
        if (seconds == m_sessionElapsedSeconds) return;
        m_sessionElapsedSeconds = seconds;
        emit sessionElapsedSecondsChanged();
    });
    m_detectedExpiry->setSingleShot(true);
    connect(m_detectedExpiry, &ClockTimer::timeout, this, [this] {
        m_queue.pending.clear();
        updateQuestionPill();
    });

    m_watchdog->setInterval(AnswerWatchdog::pollIntervalMs);
    connect(m_watchdog, &ClockTimer::timeout, this, [this] {
        if (!m_isLoading) {
            m_watchdog->stop();
            return;
        }
        const qint64 now = m_services.clock.elapsedMs();
        if (AnswerWatchdog::shouldCancel(now - m_watchdogLastProgressMs.value_or(m_watchdogStartMs),
                                         now - m_watchdogStartMs, m_firstTokenSeen))
            fireAssistWatchdog();
    });
    // The start-up task: runs once the launch work in progress has finished.
    QTimer::singleShot(0, this, &AppState::refreshStatus);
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
    if (m_status == status) return;
    m_status = status;
    emit statusChanged();
}

void AppState::setInput(const QString &input)
{
    if (m_input == input) return;
    m_input = input;
    emit inputChanged();
}

QString AppState::streamingAssistantIDText() const
{
    return m_streamingAssistantID ? m_streamingAssistantID->toString(QUuid::WithoutBraces) : QString();
}

QAbstractItemModel *AppState::messageList() const
{
    return m_messageList;
}

QString AppState::lastAnswerText() const
{
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it)
        if (it->role == ChatMessage::Role::assistant) return it->responseText();
    return {};
}

double AppState::absoluteNow() const
{
    return JsonCoding::referenceSeconds(m_services.clock.now());
}

void AppState::refreshStatus()
{
    const std::optional<QString> owner = m_services.auth.userID();
    if (owner != m_assistContextOwnerID) {
        // A new account (or none) starts a new chat session.
        cancelInFlightAssist();
        m_assistClientSessionID = JsonCoding::newUuidText();
        emit assistClientSessionIDChanged(m_assistClientSessionID);
        m_messages.clear();
        m_requestOrigins.clear();
        emit messagesChanged();
        setInput(QString());
        setTranscript(QString(), QString());
        resetQuestionQueue();
        m_assistContextOwnerID = owner;
    }
    enforceAppFeatureAccess();
    setStatus(m_services.auth.isLoggedIn()
                  ? QStringLiteral("Ready — Quillet Cloud (cloud). Type below and press Enter.")
                  : QStringLiteral("Sign in to Quillet Cloud (Settings → Account)."));
}

void AppState::submitTypedQuestion()
{
    const double submitAt = absoluteNow();
    const QString text = m_input.trimmed();
    if (text.isEmpty() || m_isLoading || m_pendingSubmission || m_captureSolvePhase == CaptureSolvePhase::capturing ||
        m_captureSolvePhase == CaptureSolvePhase::reading)
        return;
    if (!canUseAppFeatures()) {
        setStatus(FeatureAccessRules::message(FeatureAccess::signedOut));
        return;
    }
    if (m_services.interviews.liveMeetingOfAnotherAccount()) {
        setStatus(InterviewCoordinator::otherAccountMessage);
        return;
    }
    if (!m_typedSubmitGuard.shouldAccept(text, submitAt)) return;
    setInput(QString());
    m_pendingSubmission = true;
    if (m_services.settings.overlayCollapsed()) m_services.settings.setOverlayCollapsed(false);
    Question question;
    question.text = text;
    question.displayUserText = text;
    question.submitAt = submitAt;
    question.guardAcceptedAt = submitAt;
    const quint64 submission = ++m_submission;
    [](QPointer<AppState> self, Question asked, quint64 submission) -> QCoro::Task<> {
        co_await self->sendUserMessage(asked);
        // A cancelled question has already let go; a newer one holds the flag now.
        if (self && self->m_submission == submission) self->m_pendingSubmission = false;
    }(this, std::move(question), submission);
}

void AppState::cancelInterviewAssist()
{
    cancelInFlightAssist();
}
