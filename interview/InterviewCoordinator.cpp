#include "interview/InterviewCoordinator.h"

#include "account/AuthService.h"
#include "interview/InterviewHost.h"
#include "interview/MeetingEnvironment.h"
#include "platform/FileRevealer.h"
#include "records/HistoryMeetingExporter.h"
#include "records/MeetingPresentation.h"
#include "settings/AssistMode.h"
#include "support/Assign.h"
#include "support/EventLoopPass.h"
#include "support/Logging.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// The chat's changes reach the record this long after the last one.
constexpr qint64 chatDebounceMs = 2'000;
constexpr qint64 tickMs = 1'000;
// The tick checkpoints a live meeting when this much has passed since the last checkpoint.
constexpr qint64 checkpointEveryMs = 3'000;

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

InterviewCoordinator::InterviewCoordinator(AuthService &auth, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_clock(clock)
    , m_writes(*new InterviewWriteQueue(clock, this))
    , m_tick(clock)
    , m_chatDebounce(clock)
    , m_lastAudibleAt(clock.now())
    , m_lastCheckpoint(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
    // The live meeting is listed too ("In progress"), so a start, an end or a new line changes the list.
    connect(this, &InterviewCoordinator::currentChanged, this, &InterviewCoordinator::recordsChanged);
    connect(this, &InterviewCoordinator::liveTranscriptChanged, this, &InterviewCoordinator::recordsChanged);
    connect(this, &InterviewCoordinator::currentChanged, this, &InterviewCoordinator::updateSleepHold);
    connect(this, &InterviewCoordinator::currentChanged, this, &InterviewCoordinator::promptChanged);
    connect(this, &InterviewCoordinator::pausedChanged, this, &InterviewCoordinator::promptChanged);
    connect(&m_writes, &InterviewWriteQueue::saved, this, &InterviewCoordinator::handleSaved);
    m_tick.setInterval(tickMs);
    connect(&m_tick, &ClockTimer::timeout, this, &InterviewCoordinator::tick);
    m_chatDebounce.setSingleShot(true);
    m_chatDebounce.setInterval(chatDebounceMs);
    connect(&m_chatDebounce, &ClockTimer::timeout, this, &InterviewCoordinator::checkpoint);
}

InterviewCoordinator::~InterviewCoordinator()
{
    if (m_environment && m_sleepHeld) m_environment->holdSleep(false);
}

void InterviewCoordinator::configure(InterviewHost &app)
{
    if (m_app) return; // bound once
    m_app = &app;
    // The chat reaches the record 2 s after its last change; the list present now does not count.
    connect(&app, &InterviewHost::messagesChanged, this, [this] { m_chatDebounce.start(); });
    // Each new account, and only a new one, is loaded; the current one follows the binding at once.
    connect(&m_auth, &AuthService::profileChanged, this, [this] {
        if (m_auth.userID() != m_observedOwner) {
            m_observedOwner = m_auth.userID();
            loadAccount(m_observedOwner);
        }
    });
    m_observedOwner = m_auth.userID();
    loadAccount(m_observedOwner);
    m_tick.start();
}

void InterviewCoordinator::setStoreOpener(StoreOpener open)
{
    m_openStore = std::move(open);
    setLoaded(false); // the store's meetings replace the ones in memory
    if (m_app) loadAccount(m_auth.userID());
}

void InterviewCoordinator::setEnvironment(MeetingEnvironment *environment)
{
    if (m_environment) m_environment->disconnect(this);
    m_environment = environment;
    m_sleepHeld = false;
    if (!environment) return;
    connect(environment, &MeetingEnvironment::aboutToSleep, this, [this] { pauseForSleep(); });
    connect(environment, &MeetingEnvironment::meetingApplicationQuit, this, [this](const QString &name) {
        if (!m_current || m_paused) return;
        qCInfo(lcRecords) << "meeting application quit:" << name;
        m_meetingAppClosed = true;
        emit promptChanged();
    });
    updateSleepHold();
}

void InterviewCoordinator::updateSleepHold()
{
    // The sleep waits for the pause and the checkpoint only while a meeting is live.
    const bool hold = m_current.has_value();
    if (!m_environment || hold == m_sleepHeld) return;
    m_sleepHeld = hold;
    m_environment->holdSleep(hold);
}

// --- derived state

bool InterviewCoordinator::isDashboard() const
{
    return !m_current || !ownedBySignedIn(*m_current);
}

bool InterviewCoordinator::liveMeetingOfAnotherAccount() const
{
    return m_current && std::optional(m_current->ownerID) != m_auth.userID();
}

bool InterviewCoordinator::onboardingComplete() const
{
    return m_auth.isLoggedIn() && m_loaded && m_savedOnboardingVersion.value_or(0) > 0;
}

MeetingPromptRules::State InterviewCoordinator::promptState() const
{
    return {m_current.has_value(), m_paused, m_lastAudibleAt, m_silentPromptDismissed, m_meetingAppClosed, m_capturing};
}

bool InterviewCoordinator::silenceWarning() const
{
    return MeetingPromptRules::silenceWarning(promptState(), m_clock.now());
}

bool InterviewCoordinator::suggestEnd() const
{
    return MeetingPromptRules::suggestEnd(promptState(), m_clock.now());
}

bool InterviewCoordinator::ownedBySignedIn(const Record &record) const
{
    return std::optional(record.ownerID) == m_auth.userID();
}

bool InterviewCoordinator::signedInOwner() const
{
    return m_ownerID && m_auth.userID() == m_ownerID;
}

void InterviewCoordinator::setShowEndConfirmation(bool show)
{
    if (assign(m_showEndConfirmation, show)) emit showEndConfirmationChanged();
}

QString InterviewCoordinator::liveMeetingId() const
{
    return m_current ? idText(m_current->id) : QString();
}

QStringList InterviewCoordinator::liveTranscriptLines() const
{
    QStringList lines;
    if (m_current)
        for (const InterviewRecord::TranscriptLine &line : m_current->transcript)
            lines.append(line.text);
    return lines;
}

std::optional<InterviewRecord> InterviewCoordinator::stoppedInterview() const
{
    if (!m_lastStoppedID) return std::nullopt;
    for (const InterviewRecord &record : m_interviews)
        if (record.id == *m_lastStoppedID && ownedBySignedIn(record) && record.endedAt) return record;
    return std::nullopt;
}

QString InterviewCoordinator::stoppedInterviewId() const
{
    const std::optional<Record> stopped = stoppedInterview();
    return stopped ? idText(stopped->id) : QString();
}

QVariantList InterviewCoordinator::interviewRecords() const
{
    QVariantList records;
    const auto add = [&records](const InterviewRecord &record) {
        QStringList lines;
        for (const InterviewRecord::TranscriptLine &line : record.transcript)
            lines.append(line.text);
        QVariantList messages;
        for (const InterviewRecord::Message &message : record.messages)
            messages.append(QVariantMap{{u"role"_s, message.isUser() ? InterviewRecord::Message::userRole
                                                                     : InterviewRecord::Message::assistantRole},
                                        {u"text"_s, message.text}});
        records << QVariantMap{{u"id"_s, idText(record.id)},
                               {u"ownerID"_s, record.ownerID},
                               {u"createdAt"_s, record.createdAt},
                               {u"modeID"_s, record.setup.modeID},
                               {u"endedAt"_s, record.endedAt ? QVariant(*record.endedAt) : QVariant()},
                               {u"isScheduled"_s, record.isScheduled()},
                               {u"hasDetails"_s, record.hasDetails()},
                               {u"hasExportableContent"_s, record.hasExportableContent()},
                               {u"transcript"_s, lines},
                               {u"messages"_s, messages},
                               {u"title"_s, MeetingPresentation::displayTitle(record)}};
    };
    if (m_current) add(*m_current);
    for (const InterviewRecord &record : m_interviews)
        if (!m_current || record.id != m_current->id) add(record);
    return records;
}

QString InterviewCoordinator::failedDeletionIDText() const
{
    return m_failedDeletionID ? idText(*m_failedDeletionID) : QString();
}

QString InterviewCoordinator::selectedIDText() const
{
    return m_selectedID ? idText(*m_selectedID) : QString();
}

QString InterviewCoordinator::recoveryIDText() const
{
    return m_recoveryID ? idText(*m_recoveryID) : QString();
}

// --- tick, levels, prompts

void InterviewCoordinator::tick()
{
    if (!m_current || !m_app) return;
    const QDateTime now = m_clock.now();
    m_app->setSessionElapsedSeconds(int(m_current->elapsed(now)));
    if (m_lastCheckpoint.msecsTo(now) >= checkpointEveryMs) checkpoint();
    emit promptChanged(); // the silence prompt and the end suggestion depend on the time
}

void InterviewCoordinator::receiveAudioLevel(double level)
{
    if (!m_current || m_paused) return;
    setAudioLevel(level);
    if (level > MeetingPromptRules::audibleLevel) {
        // New sound re-arms the prompt.
        m_lastAudibleAt = m_clock.now();
        m_silentPromptDismissed = false;
        emit promptChanged();
    }
}

void InterviewCoordinator::listeningBegan()
{
    if (!m_current || m_paused) return;
    m_capturing = true;
    m_lastAudibleAt = m_clock.now();
    emit promptChanged();
}

void InterviewCoordinator::dismissEndSuggestion()
{
    m_silentPromptDismissed = true;
    m_meetingAppClosed = false;
    emit promptChanged();
}

void InterviewCoordinator::acceptWelcome()
{
    m_welcomeAccepted = true;
    emit onboardingChanged();
}

// --- live record and saving

void InterviewCoordinator::ingest(const QString &line)
{
    if (!m_current) return;
    const QDateTime now = m_clock.now();
    m_current->transcript.append({line, now, std::max<qint64>(m_current->segments.size() - 1, 0)});
    m_current->updatedAt = now;
    emit liveTranscriptChanged();
}

void InterviewCoordinator::checkpoint()
{
    m_chatDebounce.stop();
    if (!m_current) return;
    Record record = *m_current;
    if (m_app) {
        if (const std::optional<QString> mode = m_app->sessionModeID()) record.setup.modeID = *mode;
        // Only the chat of the record's own account is copied: after an account switch the chat on screen
        // belongs to someone else.
        if (m_app->chatOwnerID() == std::optional(record.ownerID)) {
            // Answers of an earlier part of a resumed meeting stay when the chat no longer shows them, unless
            // the chat took them back.
            const QList<InterviewRecord::Message> chat = m_app->recordMessages();
            const QSet<QUuid> withdrawn = m_app->withdrawnRecordMessages();
            QList<InterviewRecord::Message> messages;
            for (const InterviewRecord::Message &kept : std::as_const(record.messages))
                if (!withdrawn.contains(kept.id) &&
                    std::none_of(chat.begin(), chat.end(), [&kept](const auto &m) { return m.id == kept.id; }))
                    messages.append(kept);
            record.messages = messages + chat;
        }
    }
    const QDateTime now = m_clock.now();
    record.updatedAt = now;
    m_current = record;
    upsert(record);
    enqueueSave(record);
    m_lastCheckpoint = now;
}

void InterviewCoordinator::upsert(const Record &record)
{
    if (const std::optional<qsizetype> index = indexOf(record.id))
        m_interviews[*index] = record;
    else
        m_interviews.prepend(record);
    emit recordsChanged();
}

std::optional<qsizetype> InterviewCoordinator::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_interviews.size(); ++i)
        if (m_interviews.at(i).id == id) return i;
    return std::nullopt;
}

void InterviewCoordinator::enqueueSave(const Record &record)
{
    if (!m_openStore) return; // meetings in memory only
    m_writes.enqueue(record);
    if (!m_repository) {
        // Kept until a store opens; the user sees why nothing is saved.
        handleSaved(record,
                    m_storeError.value_or(InterviewStorageError{InterviewStorageError::Kind::keyUnavailable, {}}));
    }
}

void InterviewCoordinator::handleSaved(const Record &record, const std::optional<InterviewStorageError> &error)
{
    // A result for another account's record says nothing to this one.
    if (!m_ownerID || record.ownerID != *m_ownerID) return;
    if (error) {
        m_saveFailures.insert(record.id, {u"Meeting could not be saved: "_s + error->notice(), error->writeCause()});
        setStorageError(m_saveFailures.value(record.id).notice);
        return;
    }
    // Each record reports its own result: another record's failure stays shown until that record is saved.
    m_saveFailures.remove(record.id);
    clearStorageError();
}

void InterviewCoordinator::clearStorageError()
{
    if (!m_saveFailures.isEmpty()) {
        setStorageError(m_saveFailures.constBegin()->notice);
        return;
    }
    const bool unfinalized = m_finalizeFailure && m_current && m_current->id == m_finalizeFailure->first;
    setStorageError(unfinalized ? m_finalizeFailure->second : QString());
}

void InterviewCoordinator::setFinalizeFailure(const QUuid &id, const InterviewStorageError &error)
{
    m_finalizeFailure = {id, u"Meeting could not be finalized: "_s + error.description()};
    setStorageError(m_finalizeFailure->second);
}

QCoro::Task<bool> InterviewCoordinator::flushForTermination()
{
    QPointer self(this);
    setStorageError(QString());
    m_saveFailures.clear(); // only this attempt decides
    m_finalizeFailure.reset();
    checkpoint();
    if (!m_openStore) co_return true; // meetings in memory only
    co_await m_writes.idle();         // a write pass already running
    if (!self) co_return false;
    m_writes.retryNow(); // every record still waiting, failed ones included
    co_await m_writes.idle();
    if (!self) co_return false;
    if (m_writes.hasWaiting()) {
        if (m_storageError.isEmpty()) {
            const InterviewStorageError why =
                m_storeError.value_or(InterviewStorageError{InterviewStorageError::Kind::keyUnavailable, {}});
            setStorageError(u"Meeting could not be saved: "_s + why.notice());
        }
        co_return false;
    }
    if (!m_current || !m_repository) co_return true;
    const std::shared_ptr<InterviewRepository> repository = m_repository;
    const QUuid id = m_current->id;
    const auto compacted = co_await repository->compact(id, m_current->ownerID);
    if (!self) co_return false;
    if (!compacted) {
        setFinalizeFailure(id, compacted.error());
        co_return false;
    }
    co_return true;
}

// --- starting, pausing, ending

QCoro::Task<> InterviewCoordinator::start()
{
    QPointer self(this);
    // Silent preconditions.
    if (!onboardingComplete() || !m_readiness.canStart(m_setup) || m_checking) co_return;
    if (m_transitioning || m_current || !m_app || !m_ownerID) co_return;
    if (m_openStore && !m_repository) co_return;
    const QString owner = *m_ownerID;
    const std::optional<QUuid> resumeID = m_resumeID;
    const InterviewSetup setup = m_setup;
    setTransitioning(true);
    const auto refuse = [this](const QString &text) {
        InterviewReadiness readiness = m_readiness;
        readiness.error = text;
        setReadiness(readiness);
        setTransitioning(false);
    };

    // What was checked may have changed since.
    if (m_auth.userID() != std::optional(owner) || !m_app->canUseAppFeatures() || !m_app->offersMode(setup.modeID)) {
        refuse(readinessChangedMessage);
        co_return;
    }

    // The meeting's choices are remembered in the owner's profile.
    const InterviewPreferences preferences(setup);
    if (m_repository) {
        InterviewSetup profile = makeProfile();
        profile.lastInterview = preferences;
        const std::shared_ptr<InterviewRepository> repository = m_repository;
        const auto stored = co_await repository->saveProfile(profile, owner);
        if (!self) co_return;
        if (!stored) {
            refuse(stored.error().description());
            co_return;
        }
        if (m_ownerID != std::optional(owner) || m_auth.userID() != std::optional(owner)) {
            setTransitioning(false);
            co_return;
        }
        if (*stored) tellProfileReplaced(**stored);
    }
    m_lastPreferences = preferences;
    cancelReadiness();
    const QUuid generation = QUuid::createUuid();
    m_sessionGeneration = generation;

    // The record: the one the sheet resumes (with its details: a summary would checkpoint an empty
    // transcript over the stored one), or a new one.
    std::optional<Record> resumed;
    if (resumeID && indexOf(*resumeID)) {
        resumed = co_await loadDetails(*resumeID);
        if (!self) co_return;
        if (!resumed) {
            refuse(m_storageError.isEmpty() ? readinessChangedMessage : m_storageError.withRecovery);
            co_return;
        }
        if (m_current || m_ownerID != std::optional(owner) || m_sessionGeneration != generation) {
            setTransitioning(false);
            co_return;
        }
    }
    const QDateTime now = m_clock.now();
    if (resumed) {
        m_current = *resumed;
        const QDateTime lastChange = m_current->updatedAt;
        m_current->setup = setup;
        m_current->endedAt.reset();
        // A listening period an earlier session left open ends when the record last changed.
        m_current->closeSegment(lastChange);
    } else {
        m_current = Record(owner, setup, now);
    }
    m_current->setup.scheduledForLater = false;
    m_current->beginSegment(now);
    // The chat comes back before anything tells of the meeting: a view that saw the meeting without its chat
    // would take it for an empty one (and shrink the panel to its chrome rows).
    m_app->restoreInterview(*m_current);
    setPaused(false);
    m_silentPromptDismissed = false;
    m_meetingAppClosed = false; // a quit seen in an earlier meeting says nothing about this one
    m_lastAudibleAt = now;
    m_capturing = false; // until the capture begins (the recording consent may be asked first)
    m_app->setSessionModeID(setup.modeID);
    if (m_lastStoppedID) m_lastStoppedID.reset();
    emit currentChanged();
    emit liveTranscriptChanged();

    const QUuid id = m_current->id;
    checkpoint();
    co_await m_writes.idle();
    if (!self) co_return;
    if (m_saveFailures.contains(id) && m_current && m_current->id == id) {
        // The first save failed: the start is undone (the record stays queued and is tried again).
        m_current.reset();
        setPaused(true);
        if (m_app) m_app->setSessionModeID(std::nullopt);
        emit currentChanged();
        setTransitioning(false);
        co_return;
    }
    if (m_sessionGeneration != generation || m_paused || !m_current) {
        // A pause or an end ran meanwhile: the meeting stays as it left it.
        setShowSetupState(false);
        setTransitioning(false);
        co_return;
    }

    m_setupDrafts.remove(resumeID);
    setShowSetupState(false);
    setRecoveryID(std::nullopt);
    setSelectedID(id);
    emit homeHideRequested();
    emit bringToFrontRequested();
    if (m_app) m_app->syncScreenWatch();

    if (setup.listensToAudio()) {
        co_await m_app->toggleAudioCapture();
        if (!self) co_return;
        if (m_app && m_current && !m_app->meetingMode() && !m_app->showRecordingConsentAlert()) {
            co_await pauseAudio();
            if (!self) co_return;
            if (m_app) setListeningWarning(m_app->status());
        }
    } else {
        setPaused(true); // the meeting without audio keeps its period open
    }
    setTransitioning(false);
}

QCoro::Task<> InterviewCoordinator::pauseAudio()
{
    QPointer self(this);
    if (!m_current) co_return;
    m_sessionGeneration = QUuid::createUuid();
    if (m_app) co_await m_app->finishMeetingCapture();
    if (!self) co_return;
    // What the capture delivered on its way out (the last committed lines) is queued: it goes into the
    // record before the period closes and the record is saved.
    co_await EventLoopPass::queuedCallsRan(this);
    if (!self) co_return;
    if (m_current) m_current->closeSegment(m_clock.now());
    m_capturing = false;
    setPaused(true);
    checkpoint();
}

QCoro::Task<> InterviewCoordinator::toggleAudio()
{
    QPointer self(this);
    if (m_current && !ownedBySignedIn(*m_current)) {
        setWarning(otherAccountMessage);
        co_return;
    }
    if (!m_current) {
        requestSetup(std::nullopt, false);
        co_return;
    }
    if (m_transitioning) co_return;
    if (!m_paused) {
        setTransitioning(true);
        co_await pauseAudio();
        if (!self) co_return;
        setTransitioning(false);
        co_return;
    }
    if (m_permissionGate && m_permissionGate()) co_return; // the permission window first; still paused
    if (!m_app) co_return;
    setTransitioning(true);
    const QDateTime now = m_clock.now();
    m_current->setup.audioEnabled = true; // a meeting started without audio listens from now on
    m_current->beginSegment(now);
    setPaused(false);
    m_lastAudibleAt = now;
    m_capturing = false;
    m_silentPromptDismissed = false;
    // The resume answers the warning about why listening stopped; what the start meets now, it says itself.
    if (m_warningEndsWithListening) setWarning(QString());
    emit currentChanged();
    checkpoint();
    co_await m_app->toggleAudioCapture();
    if (!self) co_return;
    if (m_app && !m_app->meetingMode() && !m_app->showRecordingConsentAlert()) {
        // The status line says why listening did not start.
        co_await pauseAudio();
        if (!self) co_return;
    }
    setTransitioning(false);
}

QCoro::Task<> InterviewCoordinator::cancelAudioStart()
{
    co_await pauseAudio();
}

QCoro::Task<> InterviewCoordinator::captureFailed(QString message)
{
    QPointer self(this);
    if (!m_current || m_paused) co_return;
    co_await pauseAudio();
    if (!self) co_return;
    setListeningWarning(message + u" Audio paused; saved content is available."_s);
}

QCoro::Task<> InterviewCoordinator::pauseForSleep()
{
    QPointer self(this);
    QPointer<MeetingEnvironment> environment = m_environment;
    if (m_current) {
        co_await pauseAudio();
        if (!self) co_return;
        setListeningWarning(sleepWarning);
        co_await m_writes.idle(); // the pause's checkpoint is on disk before the machine sleeps
        if (!self) co_return;
    }
    if (environment) environment->sleepHandled();
}

QString InterviewCoordinator::endFailedWarningFor(InterviewStorageError::WriteCause cause)
{
    using Cause = InterviewStorageError::WriteCause;
    switch (cause) {
    case Cause::readOnly:
        return endFailedReadOnlyWarning;
    case Cause::notPermitted:
        return endFailedNotPermittedWarning;
    case Cause::noSpace:
    case Cause::unknown:
        break;
    }
    // A full disk is the usual cause where the system named none.
    return endFailedWarning;
}

QString InterviewCoordinator::failedEndWarning() const
{
    return m_current && m_failedEnd && m_failedEnd->first == m_current->id ? m_failedEnd->second : QString();
}

void InterviewCoordinator::requestEnd()
{
    if (m_current) setShowEndConfirmation(true);
}

void InterviewCoordinator::confirmEnd()
{
    setShowEndConfirmation(false);
    end(true);
}

QCoro::Task<> InterviewCoordinator::end(bool returnToDashboard)
{
    QPointer self(this);
    if (!m_current || m_transitioning) co_return;
    setTransitioning(true);
    setShowEndConfirmation(false);
    if (m_app) m_app->cancelInterviewAssist();
    co_await pauseAudio();
    if (!self) co_return;
    if (!m_current) {
        setTransitioning(false);
        co_return;
    }
    const QUuid id = m_current->id;
    m_current->endedAt = m_clock.now();
    checkpoint(); // the chat as it ended, with the end time
    co_await m_writes.idle();
    if (!self) co_return;
    // This record's own save decides, not what another record's save left shown.
    bool ended = m_current && m_current->id == id && !m_saveFailures.contains(id) && !m_writes.contains(id);
    InterviewStorageError::WriteCause cause = m_saveFailures.value(id).cause;
    if (ended && m_repository) {
        const std::shared_ptr<InterviewRepository> repository = m_repository;
        const QString owner = m_current->ownerID;
        const auto compacted = co_await repository->compact(id, owner);
        if (!self) co_return;
        if (!compacted) {
            setFinalizeFailure(id, compacted.error());
            cause = compacted.error().writeCause();
            ended = false;
        }
    }
    if (!m_current || m_current->id != id) {
        setTransitioning(false);
        co_return;
    }
    if (!ended) {
        // The meeting stays open: the user mends what kept it from the disk and ends again.
        m_current->endedAt.reset();
        upsert(*m_current);
        m_failedEnd = {id, endFailedWarningFor(cause)};
        setWarning(m_failedEnd->second);
        setTransitioning(false);
        co_return;
    }
    m_sessionGeneration = QUuid::createUuid();
    const Record record = *m_current;
    m_current.reset();
    setPaused(true);
    // Kept as a summary when the store can give the details back; in memory the record is all there is.
    upsert(m_repository ? record.metadata() : record);
    if (m_app && m_repository) m_app->endedMeetingStored(record.id);
    m_lastStoppedID = record.id;
    m_finalizeFailure.reset();
    m_failedEnd.reset();
    clearStorageError();
    setWarning(QString());
    if (m_app) {
        m_app->syncScreenWatch();
        m_app->setSessionModeID(std::nullopt);
    }
    setSelectedID(record.id);
    emit currentChanged();
    if (returnToDashboard) {
        setShowSetupState(false);
        emit dashboardRequested();
    } else {
        emit hideOverlayRequested();
    }
    setTransitioning(false);
    // The account switch this meeting held up goes on now.
    if (m_accountSwitchWaiting) loadAccount(m_auth.userID());
}

void InterviewCoordinator::download(const QString &id)
{
    const QUuid uuid(id);
    if (m_current && m_current->id == uuid) {
        checkpoint();
        downloadRecord(*m_current);
    } else if (const std::optional<qsizetype> index = indexOf(uuid)) {
        downloadRecord(m_interviews.at(*index));
    }
}

QCoro::Task<> InterviewCoordinator::downloadRecord(Record record)
{
    QPointer self(this);
    if (!record.hasDetails()) {
        const std::optional<Record> loaded = co_await loadDetails(record.id);
        if (!self || !loaded) co_return;
        record = *loaded;
    }
    if (!m_ownerID || record.ownerID != *m_ownerID || !signedInOwner()) co_return;
    if (!record.hasExportableContent()) {
        setStorageError(u"This meeting has no transcript or answers to export."_s);
        co_return;
    }
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const auto written = downloads.isEmpty() ? std::expected<QString, RecordExportError>(
                                                   std::unexpected(RecordExportError{u"No Downloads folder is set"_s}))
                                             : HistoryMeetingExporter::exportRecord(record, downloads);
    if (!written) {
        setStorageError(u"Download failed: "_s + written.error().description());
        co_return;
    }
    if (assign(m_downloadNotice, u"Saved to "_s + *written)) emit downloadNoticeChanged();
    // The file is the saved record, not the notes document: the line says so.
    if (m_app) m_app->setStatus(u"Exported the meeting record (transcript and chat): "_s + *written);
    if (m_revealer) m_revealer->reveal(*written);
}

// --- published setters

void InterviewCoordinator::setPaused(bool paused)
{
    if (assign(m_paused, paused)) emit pausedChanged();
}

void InterviewCoordinator::setTransitioning(bool transitioning)
{
    if (assign(m_transitioning, transitioning)) emit transitioningChanged();
}

void InterviewCoordinator::setWarning(const QString &warning)
{
    m_warningEndsWithListening = false;
    if (assign(m_warning, warning)) emit warningChanged();
}

void InterviewCoordinator::setListeningWarning(const QString &warning)
{
    setWarning(warning);
    m_warningEndsWithListening = true;
}

void InterviewCoordinator::setStorageError(const StorageNotice &error)
{
    if (assign(m_storageError, error)) emit storageErrorChanged();
}

void InterviewCoordinator::setReadiness(const InterviewReadiness &readiness)
{
    m_readiness = readiness;
    emit readinessChanged();
}

void InterviewCoordinator::setChecking(bool checking)
{
    if (assign(m_checking, checking)) emit readinessChanged();
}

void InterviewCoordinator::setRecoveryID(const std::optional<QUuid> &id)
{
    if (assign(m_recoveryID, id)) emit recoveryChanged();
}

void InterviewCoordinator::setSelectedID(const std::optional<QUuid> &id)
{
    if (assign(m_selectedID, id)) emit selectionChanged();
}

void InterviewCoordinator::setFailedDeletionID(const std::optional<QUuid> &id)
{
    if (assign(m_failedDeletionID, id)) emit failedDeletionChanged();
}

void InterviewCoordinator::setLoaded(bool loaded)
{
    if (assign(m_loaded, loaded)) emit loadedChanged();
}

void InterviewCoordinator::setAudioLevel(double level)
{
    if (assign(m_audioLevel, level)) emit audioLevelChanged();
}

void InterviewCoordinator::setDocumentState(bool importing, const std::optional<QString> &error)
{
    if (m_importingDocuments == importing && m_documentError == error) return;
    m_importingDocuments = importing;
    m_documentError = error;
    emit documentsChanged();
}

void InterviewCoordinator::setShowSetupState(bool show)
{
    if (assign(m_showSetup, show)) emit setupChanged();
}
