#include "interview/InterviewCoordinator.h"

#include "account/AuthService.h"
#include "account/FeatureAccess.h"
#include "interview/InterviewHost.h"
#include "records/MeetingNotesExporter.h"
#include "records/MeetingPresentation.h"
#include "support/Clock.h"
#include "support/Logging.h"

#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace {

// Checkpoints of a running meeting come at most this often; a change waits no longer than this to be saved.
constexpr qint64 checkpointDelayMs = 2'000;
// A record whose write failed is tried again after this long (and with every later checkpoint).
constexpr qint64 retryDelayMs = 10'000;

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

QString saveFailure(const InterviewStorageError &error)
{
    return u"Meeting could not be saved: "_s + error.description();
}

} // namespace

InterviewCoordinator::InterviewCoordinator(AuthService &auth, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_clock(clock)
    , m_checkpointTimer(clock)
    , m_retryTimer(clock)
{
    // The live meeting is listed too ("In progress"), so a start, an end or a new line changes the list.
    connect(this, &InterviewCoordinator::currentChanged, this, &InterviewCoordinator::recordsChanged);
    connect(this, &InterviewCoordinator::liveTranscriptChanged, this, &InterviewCoordinator::recordsChanged);
    m_checkpointTimer.setSingleShot(true);
    m_checkpointTimer.setInterval(checkpointDelayMs);
    connect(&m_checkpointTimer, &ClockTimer::timeout, this, &InterviewCoordinator::checkpoint);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(retryDelayMs);
    connect(&m_retryTimer, &ClockTimer::timeout, this, &InterviewCoordinator::startWrites);
    connect(&m_auth, &AuthService::profileChanged, this, [this] { loadAccount(); });
}

void InterviewCoordinator::configure(InterviewHost &app)
{
    m_app = &app;
    connect(&app, &InterviewHost::messagesChanged, this, [this] {
        if (m_current) scheduleCheckpoint();
    });
}

void InterviewCoordinator::setStoreOpener(StoreOpener open)
{
    m_openStore = std::move(open);
    m_loadedOwner.reset();
    loadAccount();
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

bool InterviewCoordinator::ownedBySignedIn(const InterviewRecord &record) const
{
    return std::optional(record.ownerID) == m_auth.userID();
}

QCoro::Task<> InterviewCoordinator::loadAccount()
{
    QPointer self(this);
    const std::optional<QString> owner = m_auth.userID();
    if (!m_openStore || owner == m_loadedOwner) co_return;
    const quint64 generation = ++m_accountGeneration;
    m_loadedOwner = owner;
    m_interviews.clear();
    m_lastStoppedID = QUuid();
    emit recordsChanged();
    if (!owner) co_return;
    if (!m_repository) {
        auto opened = m_openStore();
        if (!opened) {
            m_storeError = opened.error();
            qCWarning(lcRecords) << "interview store unavailable";
            setStorageError(opened.error().description());
            co_return;
        }
        m_repository = std::move(*opened);
        m_storeError.reset();
        setStorageError(QString());
        startWrites(); // records kept while there was no store
    }
    co_await waitForWrites();
    if (!self || generation != m_accountGeneration) co_return;
    const auto listing = co_await m_repository->loadAll(*owner, false);
    if (!self || generation != m_accountGeneration) co_return;
    if (!listing) {
        setStorageError(u"Meetings could not be loaded: "_s + listing.error().description());
        co_return;
    }
    if (listing->indexError) qCWarning(lcRecords) << "history index not written:" << listing->indexError->description();
    for (const InterviewRecord &record : listing->records)
        if (!m_current || record.id != m_current->id) m_interviews.append(record);
    if (listing->unreadableCount > 0)
        setStorageError(listing->unreadableCount == 1
                            ? u"1 saved meeting could not be read."_s
                            : u"%1 saved meetings could not be read."_s.arg(listing->unreadableCount));
    emit recordsChanged();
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
        m_current = InterviewRecord(*owner, InterviewSetup(), m_clock.now());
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
    if (m_app->meetingMode())
        m_current->beginSegment(m_clock.now());
    else
        m_current->closeSegment(m_clock.now());
    setPaused(!m_app->meetingMode());
    checkpoint();
}

bool InterviewCoordinator::liveMeetingOfAnotherAccount() const
{
    return m_current && std::optional(m_current->ownerID) != m_auth.userID();
}

void InterviewCoordinator::ingest(const QString &line)
{
    if (!m_current) return;
    const QDateTime now = m_clock.now();
    m_current->transcript.append({line, now, std::max<qint64>(m_current->segments.size() - 1, 0)});
    m_current->updatedAt = now;
    emit liveTranscriptChanged();
    scheduleCheckpoint();
}

void InterviewCoordinator::scheduleCheckpoint()
{
    if (!m_checkpointTimer.isActive()) m_checkpointTimer.start();
}

void InterviewCoordinator::checkpoint()
{
    m_checkpointTimer.stop();
    if (!m_current) return;
    if (m_app) {
        // Answers of an earlier part of a resumed meeting stay when the chat no longer shows them.
        const QList<InterviewRecord::Message> chat = m_app->recordMessages();
        QList<InterviewRecord::Message> messages;
        for (const InterviewRecord::Message &kept : std::as_const(m_current->messages))
            if (std::none_of(chat.begin(), chat.end(), [&kept](const auto &m) { return m.id == kept.id; }))
                messages.append(kept);
        m_current->messages = messages + chat;
    }
    m_current->updatedAt = m_clock.now();
    enqueueSave(*m_current);
}

void InterviewCoordinator::enqueueSave(const InterviewRecord &record)
{
    if (!m_openStore) return; // meetings in memory only
    m_pending.store(record);
    startWrites();
}

void InterviewCoordinator::startWrites()
{
    if (m_writing || m_pending.isEmpty()) return;
    if (!m_repository) {
        // Kept until a store opens; the user sees why nothing is saved.
        if (m_storeError) setStorageError(saveFailure(*m_storeError));
        return;
    }
    writePending();
}

QCoro::Task<> InterviewCoordinator::writePending()
{
    QPointer self(this);
    m_writing = true;
    const std::shared_ptr<InterviewRepository> repository = m_repository;
    QList<InterviewRecord> failed;
    std::optional<QString> failure;
    bool savedMine = false;
    while (const std::optional<InterviewRecord> record = m_pending.pop()) {
        const InterviewRecord copy = *record;
        const auto saved = co_await repository->save(copy);
        if (!self) co_return;
        if (!saved) {
            qCWarning(lcRecords) << "meeting not saved:" << saved.error().description();
            failed.append(copy);
            if (ownedBySignedIn(copy)) failure = saveFailure(saved.error());
            continue;
        }
        // The record is safe; a history index that lags behind is rebuilt by the next listing.
        if (saved->indexError) qCWarning(lcRecords) << "history index not updated:" << saved->indexError->description();
        if (ownedBySignedIn(copy)) savedMine = true;
    }
    for (const InterviewRecord &record : std::as_const(failed))
        m_pending.retry(record);
    m_writing = false;
    if (failure)
        setStorageError(*failure);
    else if (savedMine)
        setStorageError(QString());
    if (!failed.isEmpty()) m_retryTimer.start();
    emit writesFinished();
}

QCoro::Task<> InterviewCoordinator::waitForWrites()
{
    QPointer self(this);
    while (self && m_writing)
        co_await qCoro(this, &InterviewCoordinator::writesFinished);
}

QStringList InterviewCoordinator::liveTranscriptLines() const
{
    QStringList lines;
    if (m_current)
        for (const InterviewRecord::TranscriptLine &line : m_current->transcript)
            lines.append(line.text);
    return lines;
}

QString InterviewCoordinator::liveMeetingId() const
{
    return m_current ? idText(m_current->id) : QString();
}

QString InterviewCoordinator::stoppedInterviewId() const
{
    for (const InterviewRecord &record : m_interviews)
        if (record.id == m_lastStoppedID && record.endedAt && ownedBySignedIn(record)) return idText(record.id);
    return {};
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
        add(record);
    return records;
}

QCoro::Task<std::optional<InterviewRecord>> InterviewCoordinator::detailed(const InterviewRecord &entry)
{
    QPointer self(this);
    const InterviewRecord record = entry; // the list may change while the load runs
    if (record.hasDetails()) co_return record;
    if (!m_repository) co_return std::nullopt;
    const std::shared_ptr<InterviewRepository> repository = m_repository;
    const auto loaded = co_await repository->load(record.id, record.ownerID);
    if (!self) co_return std::nullopt;
    if (!loaded) {
        setStorageError(u"Meeting could not be opened: "_s + loaded.error().description());
        co_return std::nullopt;
    }
    // The list shows the whole record from now on.
    for (InterviewRecord &entry : m_interviews)
        if (entry.id == loaded->id) entry = *loaded;
    emit recordsChanged();
    co_return *loaded;
}

void InterviewCoordinator::loadDetails(const QString &id)
{
    openDetails(id);
}

QCoro::Task<> InterviewCoordinator::openDetails(QString id)
{
    const std::optional<qsizetype> index = indexOfEnded(id);
    if (!index || !ownedBySignedIn(m_interviews.at(*index)) || m_interviews.at(*index).hasDetails()) co_return;
    const InterviewRecord entry = m_interviews.at(*index);
    co_await detailed(entry);
}

void InterviewCoordinator::requestSetup(const QString &id, bool schedule)
{
    // Meetings start at once: there is no setup sheet and nothing to schedule yet.
    if (m_current || m_transitioning || schedule || !m_auth.userID()) return;
    if (indexOfEnded(id)) {
        resume(id);
        return;
    }
    toggleAudio();
}

QCoro::Task<> InterviewCoordinator::resume(QString id)
{
    QPointer self(this);
    const std::optional<qsizetype> index = indexOfEnded(id);
    if (!index || !ownedBySignedIn(m_interviews.at(*index))) co_return;
    const InterviewRecord entry = m_interviews.at(*index);
    const std::optional<InterviewRecord> record = co_await detailed(entry);
    if (!self || !record || m_current || m_transitioning) co_return;
    const std::optional<qsizetype> still = indexOfEnded(id);
    if (!still || !ownedBySignedIn(*record)) co_return;
    m_interviews.removeAt(*still);
    m_current = *record;
    m_current->endedAt.reset();
    m_paused = true;
    emit currentChanged();
    emit liveTranscriptChanged();
    toggleAudio();
}

void InterviewCoordinator::download(const QString &id)
{
    exportRecord(id);
}

QCoro::Task<> InterviewCoordinator::exportRecord(QString id)
{
    QPointer self(this);
    // The live meeting exports what it has so far.
    std::optional<InterviewRecord> found;
    if (m_current && idText(m_current->id) == id)
        found = *m_current;
    else if (const std::optional<qsizetype> index = indexOfEnded(id))
        found = m_interviews.at(*index);
    if (!found || !ownedBySignedIn(*found)) co_return;
    if (!found->hasExportableContent()) {
        setStorageError(u"This meeting has no transcript or answers to export."_s);
        co_return;
    }
    const InterviewRecord entry = *found;
    found = co_await detailed(entry);
    if (!self || !found) co_return;
    QList<MeetingNotesExporter::ConversationEntry> conversation;
    for (const InterviewRecord::Message &message : found->messages)
        conversation.append({message, std::nullopt});
    const auto written = MeetingNotesExporter::exportNotes(found->fullTranscript(), conversation, {}, std::nullopt,
                                                           MeetingExportFormat::markdown, m_clock.now());
    if (!written) {
        setStorageError(u"Download failed: "_s + written.error().description());
        co_return;
    }
    setStorageError(QString());
    if (m_app) m_app->setStatus(u"Exported Markdown notes: "_s + *written);
}

void InterviewCoordinator::deleteRecord(const QString &id)
{
    removeRecord(id);
}

QCoro::Task<> InterviewCoordinator::removeRecord(QString id)
{
    QPointer self(this);
    const std::optional<qsizetype> index = indexOfEnded(id);
    if (!index) co_return;
    const InterviewRecord record = m_interviews.at(*index);
    if (m_repository) {
        if (!ownedBySignedIn(record)) co_return;
        co_await waitForWrites(); // a queued save must not bring the record back
        if (!self) co_return;
        m_pending.remove(record.id);
        const std::shared_ptr<InterviewRepository> repository = m_repository;
        const auto removed = co_await repository->remove(record.id, record.ownerID);
        if (!self) co_return;
        if (!removed) {
            setStorageError(u"Meeting could not be deleted: "_s + removed.error().description());
            co_return;
        }
    }
    m_pending.remove(record.id);
    if (const std::optional<qsizetype> still = indexOfEnded(id)) m_interviews.removeAt(*still);
    emit recordsChanged();
}

std::optional<qsizetype> InterviewCoordinator::indexOfEnded(const QString &id) const
{
    for (qsizetype i = 0; i < m_interviews.size(); ++i)
        if (idText(m_interviews.at(i).id) == id) return i;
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
    if (m_current) m_current->closeSegment(m_clock.now());
    setPaused(true);
    setWarning(status + QStringLiteral(" Audio paused; saved content is available."));
    checkpoint();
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
    const QDateTime now = m_clock.now();
    m_current->closeSegment(now);
    m_current->endedAt = now;
    checkpoint(); // the chat as it ended, with the end time
    const InterviewRecord ended = *m_current;
    m_interviews.prepend(ended);
    m_lastStoppedID = ended.id;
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
    QPointer self(this);
    setStorageError(QString());
    checkpoint();
    if (!m_openStore) co_return true; // meetings in memory only
    if (!m_repository) {
        if (m_pending.isEmpty()) co_return true;
        setStorageError(
            saveFailure(m_storeError.value_or(InterviewStorageError{InterviewStorageError::Kind::keyUnavailable, {}})));
        co_return false;
    }
    co_await waitForWrites(); // a write pass already running
    if (!self) co_return false;
    startWrites(); // every record still waiting, failed ones included
    co_await waitForWrites();
    if (!self) co_return false;
    if (!m_pending.isEmpty()) {
        if (m_storageError.isEmpty()) setStorageError(u"Meeting could not be saved."_s);
        co_return false;
    }
    if (!m_current) co_return true;
    const std::shared_ptr<InterviewRepository> repository = m_repository;
    const auto compacted = co_await repository->compact(m_current->id, m_current->ownerID);
    if (!self) co_return false;
    if (!compacted) {
        setStorageError(u"Meeting could not be finalized: "_s + compacted.error().description());
        co_return false;
    }
    co_return true;
}

void InterviewCoordinator::setStorageError(const QString &error)
{
    if (m_storageError == error) return;
    m_storageError = error;
    emit storageErrorChanged();
}
