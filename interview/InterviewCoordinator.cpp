#include "interview/InterviewCoordinator.h"

#include "account/AuthService.h"
#include "app/AppState.h"
#include "app/FeatureAccess.h"
#include "support/Clock.h"

InterviewCoordinator::InterviewCoordinator(AuthService &auth, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_clock(clock)
{
}

void InterviewCoordinator::configure(AppState &app)
{
    m_app = &app;
}

bool InterviewCoordinator::isDashboard() const
{
    return !m_current.has_value();
}

void InterviewCoordinator::setShowEndConfirmation(bool show)
{
    if (m_showEndConfirmation == show) return;
    m_showEndConfirmation = show;
    emit showEndConfirmationChanged();
}

QCoro::Task<> InterviewCoordinator::toggleAudio()
{
    QPointer self(this);
    if (!m_app || m_transitioning) co_return;
    const std::optional<QString> owner = m_auth.userID();
    if (!m_current) {
        if (!owner) {
            m_app->setStatus(FeatureAccessRules::message(FeatureAccess::signedOut));
            co_return;
        }
        m_current = Record{QUuid::createUuid(), *owner, m_clock.now(), std::nullopt, {}};
        setWarning(QString());
        emit currentChanged();
    } else if (m_current->ownerID != owner) {
        setWarning(QStringLiteral("Sign in to the interview’s account to continue."));
        co_return;
    }
    const bool starting = !m_app->meetingMode();
    const bool fresh = starting && m_current->transcript.isEmpty() && !m_paused;
    setTransitioning(true);
    co_await m_app->toggleAudioCapture();
    if (!self) co_return;
    setTransitioning(false);
    if (!m_app || !m_current) co_return;
    if (fresh && !m_app->meetingMode()) {
        // The start was refused before anything was heard: there is no meeting to keep.
        m_current.reset();
        setPaused(false);
        emit currentChanged();
        co_return;
    }
    setPaused(!m_app->meetingMode());
}

void InterviewCoordinator::ingest(const QString &line)
{
    if (m_current) m_current->transcript.append(line);
}

QCoro::Task<> InterviewCoordinator::captureFailed(QString status)
{
    QPointer self(this);
    if (!m_current || !m_app) co_return;
    if (m_app->meetingMode()) {
        setTransitioning(true);
        co_await m_app->toggleAudioCapture();
        if (!self) co_return;
        setTransitioning(false);
    }
    setPaused(true);
    setWarning(status + QStringLiteral(" Audio paused; saved content is available."));
}

void InterviewCoordinator::requestEnd()
{
    if (m_current) setShowEndConfirmation(true);
}

void InterviewCoordinator::confirmEnd()
{
    setShowEndConfirmation(false);
    end();
}

QCoro::Task<> InterviewCoordinator::end()
{
    QPointer self(this);
    if (!m_current || !m_app || m_transitioning) co_return;
    setTransitioning(true);
    m_app->cancelInterviewAssist();
    if (m_app->meetingMode()) co_await m_app->toggleAudioCapture();
    if (!self) co_return;
    setTransitioning(false);
    if (!m_current) co_return;
    Record ended = *m_current;
    ended.endedAt = m_clock.now();
    m_interviews.prepend(ended);
    m_current.reset();
    setPaused(false);
    setWarning(QString());
    emit currentChanged();
}

void InterviewCoordinator::setPaused(bool paused)
{
    if (m_paused == paused) return;
    m_paused = paused;
    emit pausedChanged();
}

void InterviewCoordinator::setTransitioning(bool transitioning)
{
    if (m_transitioning == transitioning) return;
    m_transitioning = transitioning;
    emit transitioningChanged();
}

void InterviewCoordinator::setWarning(const QString &warning)
{
    if (m_warning == warning) return;
    m_warning = warning;
    emit warningChanged();
}

QCoro::Task<bool> InterviewCoordinator::flushForTermination()
{
    setStorageError(QString());
    // Meetings live in memory for now: there is nothing to write, so nothing can fail.
    co_return true;
}

void InterviewCoordinator::setStorageError(const QString &error)
{
    if (m_storageError == error) return;
    m_storageError = error;
    emit storageErrorChanged();
}
