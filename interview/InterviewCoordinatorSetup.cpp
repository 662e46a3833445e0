// The coordinator's setup sheet, drafts, scheduling, profile, readiness checks and document import.
#include "account/AuthService.h"
#include "interview/InterviewCoordinator.h"
#include "interview/InterviewHost.h"
#include "interview/MeetingDocumentImport.h"
#include "interview/TestSoundPlayer.h"
#include "settings/AssistMode.h"
#include "settings/SettingsStore.h"
#include "support/Logging.h"
#include "support/Text.h"

#include <QTimeZone>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// How long runCheck records before it judges a test that started and was not cancelled, in
// milliseconds.
constexpr qint64 audioTestMs = 5'000;
// Both limits cut only the copy that makeProfile hands to the store; m_profileRole and
// m_profileResume keep the full text the user typed.
constexpr int profileRoleCharacters = 300;
constexpr int profileResumeCharacters = 30'000;
} // namespace

// --- setup, drafts

InterviewSetup InterviewCoordinator::newMeetingSetup() const
{
    // A draft kept under no meeting id wins over any default. Without one, the mode comes from the
    // last preferences, or from the app's active mode if there are none, and the audio switch
    // changes only when preferences exist.
    if (const std::optional<InterviewSetup> draft = m_setupDrafts.setup(std::nullopt)) return *draft;
    InterviewSetup setup;
    const QString mode = m_lastPreferences ? m_lastPreferences->modeID : (m_app ? m_app->activeModeId() : QString());
    setup.modeID = AssistMode::selectableModeId(mode);
    if (m_lastPreferences) setup.audioEnabled = m_lastPreferences->audioEnabled;
    return setup;
}

void InterviewCoordinator::setSetup(const InterviewSetup &setup)
{
    if (m_setup == setup) return;
    m_setup = setup;
    emit setupChanged();
    // The result stays shown: the sheet clears it where it must (its audio switch, a grant gone missing),
    // and a setup that differs from the one checked cannot start until it is checked again.
}

// Changes the profile in memory only; it reaches the store when saveProfile next runs.
void InterviewCoordinator::setProfile(const QString &role, const QString &resume)
{
    m_profileRole = role;
    m_profileResume = resume;
    emit profileChanged();
}

SetupRequestRules::Gate InterviewCoordinator::setupGate() const
{
    // Filled by position, so the order here must follow the order in which Gate takes its values.
    return {m_current.has_value(), m_auth.isAuthenticated(), m_loaded, onboardingComplete(), m_transitioning};
}

// Opens the sheet for a new meeting or for the one in resuming. The order is: ask the gate, load
// missing details, check the owner, put the open sheet away as a draft, then fill the form. A
// request the gate refuses may stay in m_pendingSetup, from where openPendingSetup asks again.
void InterviewCoordinator::requestSetup(const std::optional<Record> &resuming, bool schedule)
{
    // Refused, the meetings workspace still comes up: there the onboarding shows when it is what waits, and
    // the setup asked for follows it.
    const SetupRequestRules::Step step = SetupRequestRules::ask(
        m_pendingSetup, {resuming ? std::optional(resuming->id) : std::nullopt, schedule}, setupGate());
    m_pendingSetup = step.kept;
    if (!step.open) {
        emit homeShowRequested();
        return;
    }
    // A list entry may hold metadata only, as loadDetails strips the others. The full record is
    // loaded first and comes back through this method, so the gate and the owner are checked again
    // after the wait.
    if (resuming && !resuming->hasDetails()) {
        requestSetupAfterDetails(resuming->id, schedule);
        return;
    }
    if (resuming) {
        // The record is the caller's copy and may be out of date, so the meeting must still be in
        // the list, and both copies must belong to the current owner.
        const std::optional<qsizetype> index = indexOf(resuming->id);
        if (!m_ownerID || resuming->ownerID != *m_ownerID || !index || m_interviews.at(*index).ownerID != *m_ownerID)
            return;
    }
    // Must come before m_resumeID changes: the draft is filed under the meeting the open sheet was
    // for, and would otherwise land under the new one.
    if (m_showSetup) m_setupDrafts.store(m_setup, m_resumeID);
    cancelReadiness();
    m_resumeID = resuming ? std::optional(resuming->id) : std::nullopt;
    m_scheduling = schedule;
    // Only the message is cleared. An import still running keeps its flag, so a second one cannot
    // start beside it.
    setDocumentState(m_importingDocuments, std::nullopt);
    InterviewSetup setup;
    // The user's unsaved edits come first, then the setup stored with the meeting, then the
    // defaults for a new one.
    if (const std::optional<InterviewSetup> draft = m_setupDrafts.setup(m_resumeID))
        setup = *draft;
    else if (resuming)
        setup = resuming->setup;
    else
        setup = newMeetingSetup();
    setup.modeID = AssistMode::selectableModeId(setup.modeID);
    m_setup = setup;
    setReadiness(InterviewReadiness());
    m_showSetup = true;
    emit setupChanged();
    // Remembers whether this request is what brings the home window up, so that cancelSetup hides
    // it again only in that case. With no m_homeVisible callback the window counts as hidden.
    m_setupRevealedHomeWindow = !(m_homeVisible && m_homeVisible());
    emit homeShowRequested();
}

void InterviewCoordinator::openPendingSetup()
{
    const std::optional<SetupRequestRules::Request> due = SetupRequestRules::due(m_pendingSetup, setupGate());
    if (!due) return;
    // Cleared before asking again, because requestSetup writes m_pendingSetup itself; clearing it
    // afterwards would lose a request it had just kept.
    m_pendingSetup.reset();
    if (!due->meeting) {
        requestSetup(std::nullopt, due->schedule);
    } else if (const std::optional<qsizetype> index = indexOf(*due->meeting)) {
        requestSetup(m_interviews.at(*index), due->schedule); // a meeting deleted meanwhile opens nothing
    }
}

void InterviewCoordinator::openSetup(const QString &resumingID)
{
    // An id that is not in the list opens the sheet for a new meeting.
    const std::optional<qsizetype> index = indexOf(QUuid(resumingID));
    requestSetup(index ? std::optional(m_interviews.at(*index)) : std::nullopt, false);
}

// Takes the id by value because the coroutine outlives the caller's record. When the details
// cannot be loaded, no sheet opens.
QCoro::Task<> InterviewCoordinator::requestSetupAfterDetails(QUuid id, bool schedule)
{
    QPointer self(this);
    const std::optional<Record> loaded = co_await loadDetails(id);
    if (self && loaded) requestSetup(*loaded, schedule);
}

// Closes the sheet but keeps its contents as a draft, which requestSetup finds again under the
// same meeting id. cancelSetup is the counterpart that throws the draft away.
void InterviewCoordinator::suspendSetup()
{
    if (!m_showSetup) return;
    m_setupDrafts.store(m_setup, m_resumeID);
    cancelReadiness();
    m_showSetup = false;
    m_scheduling = false;
    m_resumeID.reset();
    m_setup = InterviewSetup();
    emit setupChanged();
}

void InterviewCoordinator::cancelSetup()
{
    // Needs m_resumeID as it still is: the reset below would make this remove the new meeting's
    // draft instead.
    m_setupDrafts.remove(m_resumeID);
    cancelReadiness();
    m_showSetup = false;
    m_resumeID.reset();
    m_setup = InterviewSetup();
    emit setupChanged();
    if (m_setupRevealedHomeWindow) emit homeHideRequested();
    m_setupRevealedHomeWindow = false;
}

QCoro::Task<> InterviewCoordinator::saveScheduledMeeting()
{
    QPointer self(this);
    // A running import holds the save back, as its documents would otherwise miss the stored
    // record. Unlike a profile, a scheduled meeting is not kept in memory only: without a
    // repository nothing happens.
    if (!m_scheduling || m_importingDocuments || m_transitioning || !m_repository || !signedInOwner()) co_return;
    const QString owner = *m_ownerID;
    // Set across the save so that a second call returns at the guard above. Each later exit must
    // clear it again, except where the coordinator itself is gone.
    setTransitioning(true);
    InterviewSetup setup = m_setup;
    setup.scheduledForLater = true;
    if (!setup.timeZoneID) setup.timeZoneID = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    const QDateTime now = m_clock.now();
    std::optional<Record> record;
    if (!m_resumeID) {
        record = Record(owner, setup, now);
    } else {
        // Looked up afresh in the list, since the meeting may have changed while the sheet was
        // open. Only an entry that is still scheduled and belongs to this owner is updated.
        for (const Record &entry : std::as_const(m_interviews))
            if (entry.id == *m_resumeID && entry.ownerID == owner && entry.isScheduled()) {
                record = entry.updatingScheduledSetup(setup, now);
                break;
            }
        if (!record) {
            // Started, ended or deleted meanwhile: nothing is stored and the sheet stays.
            setTransitioning(false);
            co_return;
        }
    }
    const std::shared_ptr<InterviewRepository> repository = m_repository;
    // The store comes first: the list, the draft and the sheet change only after a successful
    // save, so a failure leaves the user's input on screen to try again.
    const auto saved = co_await repository->save(*record);
    if (!self) co_return;
    if (!saved) {
        setStorageError(saved.error().description());
        setTransitioning(false);
        co_return;
    }
    // The account changed during the save. The record is already stored under its own owner, but
    // must not enter the list now shown for another.
    if (m_ownerID != std::optional(owner)) {
        setTransitioning(false);
        co_return;
    }
    m_setupDrafts.remove(m_resumeID);
    upsert(*record);
    setSelectedID(record->id);
    m_showSetup = false;
    m_scheduling = false;
    // The window stays up for the dashboard, so a later cancelSetup must not hide it on account of
    // this sheet.
    m_setupRevealedHomeWindow = false;
    m_resumeID.reset();
    m_lastStoppedID.reset();
    m_setup = InterviewSetup();
    emit setupChanged();
    emit dashboardRequested();
    setTransitioning(false);
}

InterviewSetup InterviewCoordinator::makeProfile() const
{
    InterviewSetup profile;
    profile.role = Text::graphemePrefix(m_profileRole, profileRoleCharacters);
    profile.resume = Text::graphemePrefix(m_profileResume, profileResumeCharacters);
    profile.onboardingVersion = m_savedOnboardingVersion;
    profile.lastInterview = m_lastPreferences;
    return profile;
}

QCoro::Task<> InterviewCoordinator::saveProfile(bool finishOnboarding)
{
    QPointer self(this);
    if (!finishOnboarding) {
        co_await storeProfile(false);
        co_return;
    }
    // The onboarding's last page waits while this runs, and offers to try again once it has failed.
    ++m_finishingSaves;
    emit onboardingChanged();
    co_await storeProfile(true);
    if (!self) co_return;
    // A counter rather than a flag: with two overlapping saves it goes from 2 to 1 when the first
    // returns, and the onboarding still counts as saving until the second is done.
    --m_finishingSaves;
    emit onboardingChanged();
}

QCoro::Task<> InterviewCoordinator::storeProfile(bool finishOnboarding)
{
    QPointer self(this);
    // Written only over the profile the account's load read: one it stopped at stays as it is.
    if (!m_ownerID || !m_loaded || (m_openStore && !m_repository)) co_return;
    const QString owner = *m_ownerID;
    // The flag is set by completePermissionTest and completeTextOnlySetup, which both do so before
    // they call saveProfile.
    if (finishOnboarding && !m_permissionsVerified) {
        setStorageError(u"Complete the live permission tests first."_s);
        co_return;
    }
    // Meeting audio here is recorded from the audio server's monitor, which needs no screen-recording grant.
    InterviewSetup profile = makeProfile();
    if (finishOnboarding) profile.onboardingVersion = 1;
    std::optional<InterviewProfileProblem> replaced;
    if (m_repository) { // with meetings in memory only, so is the profile
        const std::shared_ptr<InterviewRepository> repository = m_repository;
        const auto saved = co_await repository->saveProfile(profile, owner);
        if (!self) co_return;
        if (!saved) {
            setStorageError(saved.error().description());
            co_return;
        }
        // A successful save can still carry a problem: the new profile then took the place of one
        // that could not be used, and the user is told so below.
        replaced = *saved;
    }
    // The write went to the owner it was made for. If the account changed meanwhile, the state in
    // memory belongs to someone else and stays untouched.
    if (m_ownerID != std::optional(owner) || m_auth.userID() != std::optional(owner)) co_return;
    // Taken over only after the save succeeded, so a failed save does not make the onboarding look
    // complete.
    m_savedOnboardingVersion = profile.onboardingVersion;
    if (replaced)
        tellProfileReplaced(*replaced);
    else
        clearStorageError();
    // The first-run permission window waits for this: the onboarding ran to its end on this computer.
    if (finishOnboarding && m_settings) m_settings->setHasCompletedOnboarding(true);
    emit loadedChanged(); // onboardingComplete follows the stored version
    // An incomplete onboarding may have been what held a requested setup back; with the version
    // stored, the gate is asked again.
    openPendingSetup();
}

void InterviewCoordinator::tellProfileReplaced(const InterviewProfileProblem &replaced)
{
    m_profileSealedElsewhere = false; // Recover storage has nothing left to open
    setStorageError(replaced.notice());
}

// --- readiness

double InterviewCoordinator::normalizedLevel(const PCMBuffer &buffer)
{
    const qsizetype frames = buffer.frameCount();
    // Other sample formats and empty buffers count as silence; the frame check also keeps the
    // division below from dividing by zero.
    if (buffer.sampleType != PCMBuffer::SampleType::float32 || frames == 0) return 0;
    const float *samples = reinterpret_cast<const float *>(buffer.data.constData());
    float sum = 0;
    for (qsizetype i = 0; i < frames; ++i) {
        // Samples are interleaved, so this step reads the first channel of each frame and ignores
        // the others.
        const float sample = samples[i * buffer.channels];
        sum += sample * sample;
    }
    // The root mean square is scaled by 8 and capped: 0.05 gives a level of 0.4, and 0.125 or more
    // gives the full 1.0.
    const double rms = std::sqrt(double(sum) / double(frames));
    return std::min(1.0, rms * 8.0);
}

void InterviewCoordinator::runReadiness(bool firstRun)
{
    cancelReadiness();
    // Must follow cancelReadiness, which sets a generation of its own. The check then counts as
    // current only while m_checkGeneration still equals this token.
    const QUuid token = QUuid::createUuid();
    m_checkGeneration = token;
    // The result vouches for the setup as it was at the start, so edits made during the test do
    // not pass as checked.
    const InterviewSetup snapshot = m_setup;
    setChecking(true);
    setReadiness(InterviewReadiness());
    setAudioLevel(0);
    m_livePermissionTestRunning = firstRun;
    emit onboardingChanged();
    runCheck(firstRun, snapshot, token);
}

QCoro::Task<> InterviewCoordinator::runCheck(bool firstRun, InterviewSetup snapshot, QUuid token)
{
    QPointer self(this);
    // Asked after each wait in the check: any cancel or newer run changes the generation, and an
    // outdated run must not touch the shown state.
    const auto current = [self, token] { return self && self->m_checkGeneration == token; };
    const auto fail = [this, current](const QString &text) {
        if (!current()) return;
        if (m_captureTest) stopCaptureTest(std::exchange(m_captureTest, nullptr));
        setChecking(false);
        InterviewReadiness readiness = m_readiness;
        readiness.error = text;
        setReadiness(readiness);
    };
    if (!m_auth.isAuthenticated()) {
        fail(u"Sign in before testing capture."_s);
        co_return;
    }
    // A setup without audio has nothing to record and is valid at once. The first run goes on
    // regardless, since it tests the capture itself.
    if (!firstRun && !snapshot.listensToAudio()) {
        InterviewReadiness readiness = m_readiness;
        readiness.validatedSetup = snapshot;
        setReadiness(readiness);
        setChecking(false);
        co_return;
    }
    if (!m_captureFactory) {
        fail(u"Meeting audio cannot be recorded on this system."_s);
        co_return;
    }
    const std::shared_ptr<SystemAudioCapturing> capture = m_captureFactory();
    // Kept before the start is awaited, so that cancelReadiness can reach a capture that is still
    // starting.
    m_captureTest = capture;
    QPointer<InterviewCoordinator> receiver(this);
    // Named before the await: GCC 12 destroys a co_await expression's temporaries twice.
    SystemAudioCapturing::PCMHandler onPCM = [receiver, token](const PCMBuffer &buffer) {
        // The audio thread computes the level; the main thread applies it while the run is current.
        const double level = normalizedLevel(buffer);
        QMetaObject::invokeMethod(
            receiver.data(),
            [receiver, token, level] {
                // Checked again on the main thread, because a queued level can arrive after its
                // run was cancelled or replaced.
                if (!receiver || receiver->m_checkGeneration != token) return;
                receiver->setAudioLevel(level);
                InterviewReadiness readiness = receiver->m_readiness;
                // Any buffer, even a silent one, proves that recording works; audioDetected needs
                // a level above the audible threshold as well.
                readiness.audioWorks = true;
                if (level > MeetingPromptRules::audibleLevel) readiness.audioDetected = true;
                receiver->setReadiness(readiness);
            },
            Qt::QueuedConnection);
    };
    auto starting = capture->start(std::move(onPCM));
    const auto started = co_await starting;
    if (!current()) {
        // The run was replaced while the capture started. It is stopped here too, as the earlier
        // stop may have come before the start had finished.
        co_await capture->stop();
        co_return;
    }
    if (!started) {
        fail(started.error().description());
        co_return;
    }
    if (!firstRun) {
        // No window system here can keep a window out of screen capture; the probe says so honestly.
        InterviewReadiness readiness = m_readiness;
        readiness.stealthEnabled = m_stealthProbe && m_stealthProbe();
        setReadiness(readiness);
    }
    const bool waited = co_await m_clock.sleep(audioTestMs, m_checkCancel);
    if (!current() || !waited) {
        co_await capture->stop();
        co_return;
    }
    // Emptied before the stop is awaited, so that a cancel in the meantime does not stop the same
    // capture a second time.
    m_captureTest.reset();
    co_await capture->stop();
    if (!current()) co_return;
    setChecking(false);
    if (firstRun) co_return; // its result is what was heard
    InterviewReadiness readiness = m_readiness;
    // Set even when no buffer arrived; the error below is then shown along with it.
    readiness.validatedSetup = snapshot;
    if (snapshot.listensToAudio() && !readiness.audioWorks)
        readiness.error = u"No audio buffers received. Check that the system audio can be recorded and retry."_s;
    setReadiness(readiness);
}

// Holds the capture by value, which keeps it alive until its stop has finished although the caller
// has already emptied m_captureTest.
QCoro::Task<> InterviewCoordinator::stopCaptureTest(std::shared_ptr<SystemAudioCapturing> capture)
{
    if (capture) co_await capture->stop();
}

void InterviewCoordinator::cancelReadiness()
{
    // The generation changes before the cancel, so a check that the cancel wakes already finds
    // itself outdated. The token is then replaced, because a cancelled one would end the next
    // run's wait as well. The last result stays in m_readiness; invalidateReadiness clears that
    // too.
    m_checkGeneration = QUuid::createUuid();
    m_checkCancel.cancel();
    m_checkCancel = CancelToken();
    setChecking(false);
    m_livePermissionTestRunning = false;
    if (m_captureTest) stopCaptureTest(std::exchange(m_captureTest, nullptr));
}

void InterviewCoordinator::invalidateReadiness()
{
    cancelReadiness();
    setReadiness(InterviewReadiness());
}

void InterviewCoordinator::playTestSound()
{
    // On the output the running audio test records, so that it hears the sound whatever else plays.
    const QString output = m_captureTest ? m_captureTest->outputName() : QString();
    const std::optional<QString> error =
        m_sound ? m_sound->play(output) : std::optional(u"The test sound cannot be played on this system."_s);
    if (!error) return;
    InterviewReadiness readiness = m_readiness;
    // Only the error is added; what the running test has found so far stays.
    readiness.error = *error;
    setReadiness(readiness);
}

void InterviewCoordinator::completeTextOnlySetup()
{
    cancelReadiness();
    m_setup.audioEnabled = false;
    emit setupChanged();
    m_permissionsVerified = true;
    emit onboardingChanged();
    // Set before the save, since makeProfile copies m_lastPreferences into the profile that gets
    // stored.
    m_lastPreferences = InterviewPreferences(m_setup);
    saveProfile(true);
}

void InterviewCoordinator::completePermissionTest()
{
    if (!m_readiness.permissionsPassed()) return;
    m_permissionsVerified = true;
    emit onboardingChanged();
    cancelReadiness();
    saveProfile(true);
}

// --- documents

QCoro::Task<> InterviewCoordinator::importDocuments(QList<QUrl> files)
{
    QPointer self(this);
    if (m_importingDocuments || !signedInOwner()) co_return;
    const QString owner = *m_ownerID;
    setDocumentState(true, std::nullopt);
    if (!m_documents) {
        setDocumentState(false, u"Documents cannot be attached on this system."_s);
        co_return;
    }
    const InterviewSetup starting = m_setup;
    // Together with the owner, this tells after the import which sheet or draft the documents
    // belong to; no id stands for the new meeting.
    const std::optional<QUuid> meeting = m_resumeID;
    const bool sheetOpen = m_showSetup;
    auto importing = m_documents->importFiles(starting.attachedDocuments(), files);
    auto imported = co_await importing;
    if (!self) co_return;
    if (!imported) {
        setDocumentState(false, imported.error());
        co_return;
    }
    if (m_ownerID != std::optional(owner) || !sheetOpen) {
        setDocumentState(false, std::nullopt); // another account's sheet never receives them
        co_return;
    }
    // The user may have edited the form meanwhile: the documents join what is there now, for the same
    // meeting, unless that breaks the limits; a closed sheet keeps them in its draft. Nothing is dropped
    // without a word.
    const auto attach = [&imported](InterviewSetup setup) -> std::expected<InterviewSetup, QString> {
        QList<qint64> sizes;
        for (const MeetingDocument &document : std::as_const(*imported))
            sizes.append(document.byteCount);
        // Checked against the documents attached now, not those at the start, since the user may
        // have added or removed some while the files were read.
        if (auto valid = MeetingDocumentPolicy::validate(setup.attachedDocuments(), sizes); !valid)
            return std::unexpected(valid.error().description());
        setup.documents = setup.attachedDocuments() + *imported;
        return setup;
    };
    std::optional<QString> error;
    // The sheet may have been closed or moved to another meeting meanwhile. The documents then go
    // to the draft of the meeting they were chosen for, and without a draft the user gets the
    // message below.
    if (m_showSetup && m_resumeID == meeting) {
        if (auto attached = attach(m_setup))
            setSetup(*attached);
        else
            error = u"The documents were not attached: "_s + attached.error();
    } else if (const std::optional<InterviewSetup> draft = m_setupDrafts.setup(meeting)) {
        if (auto attached = attach(*draft))
            m_setupDrafts.store(*attached, meeting);
        else
            error = u"The documents were not attached: "_s + attached.error();
    } else {
        error = u"The documents were not attached because the meeting setup was closed."_s;
    }
    setDocumentState(false, error);
}
