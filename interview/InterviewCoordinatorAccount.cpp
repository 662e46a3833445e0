// The coordinator's account loading, recovery of unfinished meetings and history operations.
#include "account/AuthService.h"
#include "interview/InterviewCoordinator.h"
#include "interview/InterviewHost.h"
#include "interview/MeetingRecoveryRules.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsStore.h"
#include "support/Logging.h"

using namespace Qt::StringLiterals;

QCoro::Task<> InterviewCoordinator::loadAccount(std::optional<QString> owner)
{
    QPointer self(this);
    if (m_ownerID == owner && m_loaded) co_return;
    const QUuid generation = QUuid::createUuid();
    m_accountLoadGeneration = generation;
    m_accountSwitchWaiting = false;

    if (m_current) {
        // A session the cloud ended is not the user's end of the meeting: it is paused and saved unfinished,
        // so the next sign-in offers it for recovery.
        const bool keepUnfinished = !owner && m_auth.sessionEndedByServer();
        if (keepUnfinished) {
            if (m_app) m_app->cancelInterviewAssist();
            co_await pauseAudio();
        } else {
            co_await end(false);
        }
        if (!self) co_return;
        if (m_current && keepUnfinished) {
            // Paused and saved unfinished on purpose. It stops being current so that nothing of it stays live
            // for the next account; its record stays queued until the store takes it.
            m_sessionGeneration = QUuid::createUuid();
            m_current.reset();
            setPaused(true);
            setWarning(QString());
            if (m_app) m_app->setSessionModeID(std::nullopt);
            emit currentChanged();
        } else if (m_current) {
            // The end could not be saved: the meeting stays open under its owner, whose list is no longer
            // shown. The switch waits for an end that succeeds.
            qCWarning(lcRecords) << "meeting left open at an account switch: its end could not be saved";
            m_interviews.clear();
            setSelectedID(std::nullopt);
            emit recordsChanged();
            m_accountSwitchWaiting = true;
            co_return;
        }
    }
    cancelReadiness();
    co_await m_writes.idle(); // the previous owner's saves reach the store first
    if (!self || m_accountLoadGeneration != generation) co_return;

    // Nothing of the previous owner stays.
    m_setupDrafts.removeAll();
    setFailedDeletionID(std::nullopt);
    setReadiness(InterviewReadiness());
    m_resumeID.reset();
    m_pendingSetup.reset();
    m_setup = InterviewSetup();
    setShowSetupState(false);
    emit setupChanged();
    m_ownerID = owner;
    m_interviews.clear();
    setSelectedID(std::nullopt);
    m_lastStoppedID.reset();
    setLoaded(false);
    m_profileRole.clear();
    m_profileResume.clear();
    emit profileChanged();
    setRecoveryID(std::nullopt);
    m_savedOnboardingVersion.reset();
    m_lastPreferences.reset();
    m_permissionsVerified = false;
    m_profileSealedElsewhere = false;
    emit onboardingChanged();
    m_saveFailures.clear();
    emit recordsChanged();
    if (!owner) co_return;

    if (!m_openStore) {
        // Meetings in memory only: an account starts with none.
        setLoaded(true);
        co_return;
    }
    if (!m_repository) {
        auto opened = m_openStore();
        if (!opened) {
            m_storeError = opened.error();
            qCWarning(lcRecords) << "interview store unavailable";
            setStorageError(opened.error().notice());
            co_return;
        }
        m_repository = std::move(*opened);
        m_storeError.reset();
        m_writes.setRepository(m_repository); // records kept while there was no store
    }
    const std::shared_ptr<InterviewRepository> repository = m_repository;
    // The profile first: a damaged one is moved aside for the default setup, and is then no longer in the
    // folder the listing reads. One the store's key does not open stays in place for Recover storage while the
    // default setup stands in; one that cannot be read now stops the load before anything could replace it.
    const InterviewRepository::ProfileRead profile = co_await repository->readProfile(*owner);
    if (!self || m_accountLoadGeneration != generation || m_ownerID != owner) co_return;
    m_profileSealedElsewhere =
        profile.problem && profile.problem->outcome == InterviewProfileProblem::Outcome::keptSealed;
    if (profile.problem && !profile.problem->usesDefault()) {
        setStorageError(profile.problem->notice());
        co_return;
    }
    const auto listing = co_await repository->loadAll(*owner, false);
    if (!self || m_accountLoadGeneration != generation || m_ownerID != owner) co_return;
    // What the user is told of the load: the listing's own notice, then a profile set aside.
    const auto tell = [this, &profile](const StorageNotice &listed) {
        setStorageError(StorageNotice::joined({listed, profile.problem ? profile.problem->notice() : StorageNotice()}));
    };
    if (!listing) {
        tell(listing.error().description());
        co_return;
    }
    if (listing->indexError) qCWarning(lcRecords) << "history index not written:" << listing->indexError->description();

    m_interviews = listing->records;
    m_lastStoppedID = MeetingRecoveryRules::lastStopped(m_interviews); // the toolbar offers to resume it again
    emit recordsChanged();
    m_profileRole = profile.setup.role;
    m_profileResume = profile.setup.resume;
    // A saved setup that could not be used (damaged, or sealed with another key) does not undo an onboarding
    // that ran to its end on this computer: the default setup standing in for it counts it as done.
    const bool onboardedHere = m_settings && m_settings->hasCompletedOnboarding();
    m_savedOnboardingVersion =
        profile.problem && onboardedHere ? std::optional<qint64>(1) : profile.setup.onboardingVersion;
    m_lastPreferences = profile.setup.lastInterview;
    emit profileChanged();

    const QDateTime now = m_clock.now();
    const MeetingRecoveryRules::Dismissed dismissed =
        MeetingRecoveryRules::dismissedFromStored(m_defaults ? m_defaults->value(recoveriesKey) : m_dismissedInMemory);
    setRecoveryID(MeetingRecoveryRules::offer(m_interviews, now, dismissed));
    const QList<QUuid> stale = MeetingRecoveryRules::stale(m_interviews, now);
    tell(listing->notice());
    setLoaded(true);
    for (const QUuid &id : stale) {
        co_await closeStale(id);
        if (!self) co_return;
    }
}

QCoro::Task<> InterviewCoordinator::closeStale(QUuid id)
{
    QPointer self(this);
    if ((m_current && m_current->id == id) || m_recoveryID == id) co_return;
    std::optional<Record> record = co_await loadDetails(id);
    if (!self || !record || !record->isUnfinished()) co_return;
    // The meeting ends at its last activity, not at the moment of the sweep.
    const QDateTime lastChange = record->updatedAt;
    record->closeSegment(lastChange);
    record->updatedAt = lastChange;
    record->endedAt = lastChange;
    upsert(*record);
    enqueueSave(*record);
    co_await m_writes.idle();
}

void InterviewCoordinator::retryStorage()
{
    if (!m_waitingForKeyring) recoverStorage();
}

QCoro::Task<> InterviewCoordinator::recoverStorage()
{
    QPointer self(this);
    if (m_recoverStorageKey) {
        // The keyring's prompt may stay open as long as the user likes; everything else, a live meeting
        // included, goes on meanwhile, and the banners say what is awaited.
        QCoro::Task<bool> recovering = m_recoverStorageKey();
        if (!recovering.isReady()) {
            m_waitingForKeyring = true;
            emit storageErrorChanged();
        }
        co_await recovering;
        if (!self) co_return;
        if (m_waitingForKeyring) {
            m_waitingForKeyring = false;
            emit storageErrorChanged();
        }
    }
    if (m_current) {
        // A live meeting is never ended by a recovery: its store is open already (a meeting starts only with
        // one), so what waits to be saved is tried again.
        m_writes.retryNow();
        co_return;
    }
    if (m_repository && m_profileSealedElsewhere && !m_writes.hasWaiting()) {
        // The account's files were sealed with another key than the store's: the store opens again with the
        // key the keyring holds now.
        m_repository.reset();
        m_writes.setRepository(nullptr);
    }
    // The store's key may be readable now; the reload decides.
    setLoaded(false);
    co_await loadAccount(m_auth.userID());
}

void InterviewCoordinator::keyringUnlocked()
{
    if (!m_repository && m_storeError && !m_current) retryStorage();
}

void InterviewCoordinator::recover()
{
    if (!m_recoveryID) return;
    const std::optional<qsizetype> index = indexOf(*m_recoveryID);
    if (!index) return;
    requestSetup(m_interviews.at(*index), false);
    setRecoveryID(std::nullopt);
}

QCoro::Task<> InterviewCoordinator::finishRecovered()
{
    QPointer self(this);
    if (!m_recoveryID) co_return;
    std::optional<Record> record = co_await loadDetails(*m_recoveryID);
    if (!self || !record) co_return;
    const QDateTime lastChange = record->updatedAt;
    record->closeSegment(lastChange);
    record->updatedAt = lastChange;
    record->endedAt = lastChange;
    upsert(*record);
    enqueueSave(*record);
    co_await m_writes.idle();
    if (!self) co_return;
    if (m_saveFailures.contains(record->id)) co_return; // the offer stays: the user can try again
    setRecoveryID(std::nullopt);
    setSelectedID(record->id);
}

void InterviewCoordinator::postponeRecovery()
{
    if (m_recoveryID) {
        if (const std::optional<qsizetype> index = indexOf(*m_recoveryID)) {
            MeetingRecoveryRules::Dismissed dismissed = MeetingRecoveryRules::dismissedFromStored(
                m_defaults ? m_defaults->value(recoveriesKey) : m_dismissedInMemory);
            dismissed.insert(MeetingRecoveryRules::key(*m_recoveryID),
                             double(m_interviews.at(*index).updatedAt.toMSecsSinceEpoch()) / 1000.0);
            const QVariant stored = MeetingRecoveryRules::storedFromDismissed(dismissed);
            if (m_defaults)
                m_defaults->setValue(recoveriesKey, stored);
            else
                m_dismissedInMemory = stored;
        }
    }
    setRecoveryID(std::nullopt);
}

void InterviewCoordinator::loadDetails(const QString &id)
{
    loadDetails(QUuid(id));
}

QCoro::Task<std::optional<InterviewRecord>> InterviewCoordinator::loadDetails(QUuid id)
{
    QPointer self(this);
    if (!signedInOwner()) co_return std::nullopt;
    const QString owner = *m_ownerID;
    if (!m_repository) {
        // In memory the list holds whole records.
        const std::optional<qsizetype> index = indexOf(id);
        if (!index || m_interviews.at(*index).ownerID != owner) co_return std::nullopt;
        co_return m_interviews.at(*index);
    }
    const std::shared_ptr<InterviewRepository> repository = m_repository;
    const auto loaded = co_await repository->load(id, owner);
    if (!self) co_return std::nullopt;
    if (m_ownerID != std::optional(owner) || m_auth.userID() != std::optional(owner)) co_return std::nullopt;
    if (!loaded) {
        setStorageError(u"Meeting could not be opened: "_s + loaded.error().description());
        co_return std::nullopt;
    }
    // At most one saved record keeps its details besides the live one.
    for (InterviewRecord &entry : m_interviews) {
        if (entry.id == id)
            entry = *loaded;
        else if ((!m_current || entry.id != m_current->id) && entry.hasDetails())
            entry = entry.metadata();
    }
    emit recordsChanged();
    clearStorageError();
    co_return *loaded;
}

void InterviewCoordinator::deleteRecord(const QString &id)
{
    deleteMeeting(QUuid(id));
}

QCoro::Task<> InterviewCoordinator::deleteMeeting(QUuid id)
{
    return removeRecord(id);
}

QCoro::Task<> InterviewCoordinator::removeRecord(QUuid id)
{
    QPointer self(this);
    if (m_current && m_current->id == id) co_return; // a live meeting is ended, never deleted
    if (!signedInOwner()) co_return;
    const QString owner = *m_ownerID;
    const std::optional<qsizetype> index = indexOf(id);
    if (!index || m_interviews.at(*index).ownerID != owner) co_return;
    if (m_repository) {
        co_await m_writes.idle(); // a queued save must not bring the record back
        if (!self || m_ownerID != std::optional(owner) || m_auth.userID() != std::optional(owner)) co_return;
        m_writes.remove(id);
        const std::shared_ptr<InterviewRepository> repository = m_repository;
        const auto removed = co_await repository->remove(id, owner);
        if (!self || m_ownerID != std::optional(owner)) co_return;
        if (!removed) {
            setFailedDeletionID(id);
            setStorageError(u"Meeting could not be deleted: "_s + removed.error().description());
            co_return;
        }
    }
    m_writes.remove(id);
    m_saveFailures.remove(id);
    m_interviews.removeIf([&id](const Record &record) { return record.id == id; });
    if (m_selectedID == id) setSelectedID(std::nullopt);
    if (m_recoveryID == id) setRecoveryID(std::nullopt);
    if (m_lastStoppedID == id) m_lastStoppedID.reset();
    setFailedDeletionID(std::nullopt);
    clearStorageError();
    emit recordsChanged();
}
