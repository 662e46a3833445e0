#include "interview/InterviewCoordinator.h"

#include "account/AuthService.h"
#include "app/AppState.h"
#include "app/FeatureAccess.h"
#include "records/MeetingNotesExporter.h"
#include "support/Clock.h"

InterviewCoordinator::InterviewCoordinator(AuthService &auth, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_clock(clock)
{
    // The live meeting is listed too ("In progress"), so a start, an end or a new line changes the list.
    connect(this, &InterviewCoordinator::currentChanged, this, &InterviewCoordinator::recordsChanged);
    connect(this, &InterviewCoordinator::liveTranscriptChanged, this, &InterviewCoordinator::recordsChanged);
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
    } else if (liveMeetingOfAnotherAccount()) {
        setWarning(otherAccountMessage);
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

bool InterviewCoordinator::liveMeetingOfAnotherAccount() const
{
    return m_current && std::optional(m_current->ownerID) != m_auth.userID();
}

void InterviewCoordinator::ingest(const QString &line)
{
    if (!m_current) return;
    m_current->transcript.append(line);
    emit liveTranscriptChanged();
}

QString InterviewCoordinator::liveMeetingId() const
{
    return m_current ? m_current->id.toString(QUuid::WithoutBraces) : QString();
}

QString InterviewCoordinator::stoppedInterviewId() const
{
    if (m_interviews.isEmpty() || std::optional(m_interviews.first().ownerID) != m_auth.userID()) return {};
    return m_interviews.first().id.toString(QUuid::WithoutBraces);
}

QVariantList InterviewCoordinator::interviewRecords() const
{
    QVariantList records;
    const auto add = [&records](const Record &record) {
        records << QVariantMap{{QStringLiteral("id"), record.id.toString(QUuid::WithoutBraces)},
                               {QStringLiteral("ownerID"), record.ownerID},
                               {QStringLiteral("createdAt"), record.createdAt},
                               {QStringLiteral("modeID"), QString()},
                               {QStringLiteral("endedAt"), record.endedAt ? QVariant(*record.endedAt) : QVariant()},
                               {QStringLiteral("isScheduled"), false},
                               {QStringLiteral("hasDetails"), true},
                               {QStringLiteral("hasExportableContent"), !record.transcript.isEmpty()},
                               {QStringLiteral("transcript"), record.transcript},
                               {QStringLiteral("title"), QStringLiteral("Meeting")}};
    };
    if (m_current) add(*m_current);
    for (const Record &record : m_interviews)
        add(record);
    return records;
}

void InterviewCoordinator::requestSetup(const QString &id, bool schedule)
{
    // Meetings start at once: there is no setup sheet and nothing to schedule yet.
    if (m_current || m_transitioning || schedule || !m_auth.userID()) return;
    if (const std::optional<qsizetype> found = indexOfEnded(id);
        found && m_interviews.at(*found).ownerID == m_auth.userID()) {
        Record resumed = m_interviews.takeAt(*found);
        resumed.endedAt.reset();
        m_current = resumed;
        m_paused = true;
        emit currentChanged();
        emit liveTranscriptChanged();
    }
    toggleAudio();
}

void InterviewCoordinator::download(const QString &id)
{
    // The live meeting exports what it has so far.
    const Record *found = nullptr;
    if (m_current && m_current->id.toString(QUuid::WithoutBraces) == id)
        found = &*m_current;
    else if (const std::optional<qsizetype> index = indexOfEnded(id))
        found = &m_interviews.at(*index);
    if (!found || std::optional(found->ownerID) != m_auth.userID()) return;
    if (found->transcript.isEmpty()) {
        setStorageError(QStringLiteral("This meeting has no transcript or answers to export."));
        return;
    }
    const auto written = MeetingNotesExporter::exportNotes(found->transcript.join(u'\n'), {}, {}, std::nullopt,
                                                           MeetingExportFormat::markdown, m_clock.now());
    if (!written) {
        setStorageError(QStringLiteral("Download failed: ") + written.error().description());
        return;
    }
    setStorageError(QString());
    if (m_app) m_app->setStatus(QStringLiteral("Exported Markdown notes: ") + *written);
}

void InterviewCoordinator::deleteRecord(const QString &id)
{
    const std::optional<qsizetype> index = indexOfEnded(id);
    if (!index) return;
    m_interviews.removeAt(*index);
    emit recordsChanged();
}

std::optional<qsizetype> InterviewCoordinator::indexOfEnded(const QString &id) const
{
    for (qsizetype i = 0; i < m_interviews.size(); ++i)
        if (m_interviews.at(i).id.toString(QUuid::WithoutBraces) == id) return i;
    return std::nullopt;
}

void InterviewCoordinator::receiveAudioLevel(double level)
{
    if (!m_current || m_paused || level == m_audioLevel) return;
    m_audioLevel = level;
    emit audioLevelChanged();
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
