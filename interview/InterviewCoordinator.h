#pragma once

#include "interview/InterviewWriteQueue.h"
#include "interview/MeetingPromptRules.h"
#include "interview/SetupRequestRules.h"
#include "records/InterviewRecord.h"
#include "records/InterviewRepository.h"
#include "records/MeetingDraftCache.h"
#include "records/StorageNotice.h"
#include "support/CancelToken.h"
#include "support/Clock.h"
#include "transcription/SystemAudioCapturing.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class InterviewHost;
class FileRevealer;
class AuthService;
class MeetingEnvironment;
class MeetingDocumentImport;
class TestSoundPlayer;
class UserDefaults;
class SettingsStore;

// The one hub of the meeting lifecycle for the signed-in account: its saved meetings (summaries until
// opened), the setup being edited, the readiness checks, the live meeting with its listening periods, and
// the prompts the user sees. The live record is checkpointed into the encrypted interview store through one
// write queue; a quit or crash leaves an unfinished record that the next load offers for recovery.
// Refusals and failures never throw: they end in published texts. Main thread.
class InterviewCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("InterviewCoordinator is created once at launch")
    Q_PROPERTY(bool isActive READ isActive NOTIFY currentChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
    Q_PROPERTY(bool transitioning READ transitioning NOTIFY transitioningChanged)
    Q_PROPERTY(bool isDashboard READ isDashboard NOTIFY currentChanged)
    Q_PROPERTY(QString warning READ warning NOTIFY warningChanged)
    Q_PROPERTY(QString storageError READ storageError NOTIFY storageErrorChanged)
    // The same, as told where no "Recover storage" button is at hand.
    Q_PROPERTY(QString storageErrorWithoutRecovery READ storageErrorWithoutRecovery NOTIFY storageErrorChanged)
    // The full path of the file the storage error names briefly; empty when it names none.
    Q_PROPERTY(QString storageErrorFile READ storageErrorFile NOTIFY storageErrorChanged)
    Q_PROPERTY(bool waitingForKeyring READ waitingForKeyring NOTIFY storageErrorChanged)
    Q_PROPERTY(QString downloadNotice READ downloadNotice NOTIFY downloadNoticeChanged)
    Q_PROPERTY(bool showEndConfirmation READ showEndConfirmation WRITE setShowEndConfirmation NOTIFY
                   showEndConfirmationChanged)
    Q_PROPERTY(QString liveMeetingId READ liveMeetingId NOTIFY currentChanged)
    Q_PROPERTY(QStringList liveTranscriptLines READ liveTranscriptLines NOTIFY liveTranscriptChanged)
    Q_PROPERTY(bool liveAudioEnabled READ liveAudioEnabled NOTIFY currentChanged)
    Q_PROPERTY(QString stoppedInterviewId READ stoppedInterviewId NOTIFY recordsChanged)
    Q_PROPERTY(QVariantList interviewRecords READ interviewRecords NOTIFY recordsChanged)
    Q_PROPERTY(QString failedDeletionID READ failedDeletionIDText NOTIFY failedDeletionChanged)
    Q_PROPERTY(QString selectedID READ selectedIDText NOTIFY selectionChanged)
    Q_PROPERTY(QString recoveryID READ recoveryIDText NOTIFY recoveryChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool onboardingComplete READ onboardingComplete NOTIFY loadedChanged)
    Q_PROPERTY(bool showSetup READ showSetup NOTIFY setupChanged)
    Q_PROPERTY(bool scheduling READ scheduling NOTIFY setupChanged)
    Q_PROPERTY(bool isResuming READ isResuming NOTIFY setupChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY readinessChanged)
    Q_PROPERTY(QString readinessError READ readinessError NOTIFY readinessChanged)
    Q_PROPERTY(bool canStart READ canStart NOTIFY readinessChanged)
    Q_PROPERTY(bool importingDocuments READ importingDocuments NOTIFY documentsChanged)
    Q_PROPERTY(QString documentError READ documentError NOTIFY documentsChanged)
    // Time-dependent: re-read at every tick.
    Q_PROPERTY(bool silenceWarning READ silenceWarning NOTIFY promptChanged)
    Q_PROPERTY(bool suggestEnd READ suggestEnd NOTIFY promptChanged)
    // The live meeting's (or the audio test's) level, 0 to 1.
    Q_PROPERTY(double audioLevel READ audioLevel NOTIFY audioLevelChanged)
public:
    using Record = InterviewRecord;
    using StoreOpener = std::function<std::expected<std::unique_ptr<InterviewRepository>, InterviewStorageError>()>;

    static inline const QString otherAccountMessage = QStringLiteral("Sign in to the interview’s account to continue.");
    static inline const QString sleepWarning =
        QStringLiteral("Computer slept — audio paused. Resume audio when ready.");
    static inline const QString endFailedWarning =
        QStringLiteral("Interview remains open because saving failed. Free disk space and retry End.");
    static inline const QString endFailedReadOnlyWarning =
        QStringLiteral("Interview remains open because saving failed: the interview folder is read-only. Make it "
                       "writable and retry End.");
    static inline const QString endFailedNotPermittedWarning =
        QStringLiteral("Interview remains open because saving failed: Quillet may not write to the interview folder. "
                       "Give your account write access to it and retry End.");
    // What a failed End tells the user to do, for what kept the record from the disk.
    static QString endFailedWarningFor(InterviewStorageError::WriteCause cause);
    static inline const QString readinessChangedMessage = QStringLiteral(
        "Readiness changed. Check your sign-in, meeting audio access and the interview type, then check again.");
    static inline const QString recoveriesKey = QStringLiteral("dismissedMeetingRecoveries");
    static inline const QString keyringWaitMessage =
        QStringLiteral("Waiting for the keyring: unlock it in the window that asks for its password. Quillet keeps "
                       "working meanwhile.");

    InterviewCoordinator(AuthService &auth, Clock &clock, QObject *parent = nullptr);
    ~InterviewCoordinator() override;

    // Binds the coordinator to the central state once; the first account load follows at once.
    void configure(InterviewHost &app);
    // Keeps meetings in the store that `open` gives, opened at the first account load with an owner; without
    // one meetings live in memory only.
    void setStoreOpener(StoreOpener open);
    // Asks the keyring for the store's key, unlocking it if need be (the one call that may prompt, and wait
    // for the user as long as they take); its result is not used: the reload decides. Without it a recovery
    // only reloads.
    using StorageKeyRecovery = std::function<QCoro::Task<bool>()>;
    void setStorageKeyRecovery(StorageKeyRecovery recover) { m_recoverStorageKey = std::move(recover); }
    // Where a finished onboarding is recorded for this computer; without it nothing records it.
    void setSettings(SettingsStore *settings) { m_settings = settings; }
    // Where postponed recovery offers are remembered; without it they are remembered for this run only.
    void setDefaults(UserDefaults *defaults) { m_defaults = defaults; }
    // The desktop's sleep and meeting-app events; without it neither is watched.
    void setEnvironment(MeetingEnvironment *environment);
    void setDocumentImport(MeetingDocumentImport *documents) { m_documents = documents; }
    void setTestSound(TestSoundPlayer *sound) { m_sound = sound; }
    // The backend the readiness audio test captures with; without it the test cannot run.
    void setCaptureFactory(SystemAudioCaptureFactory factory) { m_captureFactory = std::move(factory); }
    // Whether the overlay is excluded from screen capture and sharing.
    void setStealthProbe(std::function<bool()> probe) { m_stealthProbe = std::move(probe); }
    // Whether the meetings workspace is showing.
    void setHomeVisibleProbe(std::function<bool()> probe) { m_homeVisible = std::move(probe); }
    // Shows a downloaded meeting in the file manager; without it the file is only written.
    void setFileRevealer(FileRevealer *revealer) { m_revealer = revealer; }
    // Where the last download went ("Saved to …"); empty until one succeeds.
    QString downloadNotice() const { return m_downloadNotice; }
    // Shows the first-run permission window, brought forward, when it is due; true when it shows. A
    // resume waits behind it.
    void setPermissionGate(std::function<bool()> gate) { m_permissionGate = std::move(gate); }

    // --- state
    const std::optional<Record> &current() const { return m_current; }
    bool isActive() const { return m_current.has_value(); }
    // A meeting is live and belongs to another account than the signed-in one (or to one while signed out).
    bool liveMeetingOfAnotherAccount() const;
    bool paused() const { return m_paused; }
    bool transitioning() const { return m_transitioning; }
    bool isDashboard() const;
    QString warning() const { return m_warning; }
    // The live meeting stayed open because its End could not be saved, and no End has succeeded since: what
    // its warning told the user to do, also after a later warning took its place; empty otherwise.
    QString failedEndWarning() const;
    // While a recovery waits for the keyring's unlock prompt, the banners say so instead of the error.
    // As told beside the "Recover storage" button, and as told anywhere else.
    QString storageError() const { return m_waitingForKeyring ? keyringWaitMessage : m_storageError.withRecovery; }
    QString storageErrorWithoutRecovery() const
    {
        return m_waitingForKeyring ? keyringWaitMessage : m_storageError.withoutRecovery;
    }
    QString storageErrorFile() const { return m_waitingForKeyring ? QString() : m_storageError.file; }
    bool waitingForKeyring() const { return m_waitingForKeyring; }
    bool showEndConfirmation() const { return m_showEndConfirmation; }
    void setShowEndConfirmation(bool show);
    // The account's saved meetings (the live one included once checkpointed), newest first.
    const QList<Record> &interviews() const { return m_interviews; }
    bool hasUnsavedMeetings() const { return m_writes.hasWaiting(); }
    // A meeting of the account failed to save and waits to be tried again.
    bool saveFailed() const { return !m_saveFailures.isEmpty(); }
    // The account's saved setup did not open with the store's key and stays in place for the key to come back.
    bool profileSealedElsewhere() const { return m_profileSealedElsewhere; }
    // The store stays closed for want of its key: recovering the key is what lets the account load.
    bool storageKeyNeeded() const
    {
        return !m_repository && m_storeError && m_storeError->kind == InterviewStorageError::Kind::keyUnavailable;
    }
    QString liveMeetingId() const;
    QStringList liveTranscriptLines() const;
    bool liveAudioEnabled() const { return m_current && m_current->setup.listensToAudio(); }
    std::optional<Record> stoppedInterview() const;
    QString stoppedInterviewId() const;
    // The live meeting first, then the saved ones, newest first.
    QVariantList interviewRecords() const;
    std::optional<QUuid> failedDeletionID() const { return m_failedDeletionID; }
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    std::optional<QUuid> recoveryID() const { return m_recoveryID; }
    bool loaded() const { return m_loaded; }
    bool onboardingComplete() const;
    bool silenceWarning() const;
    bool suggestEnd() const;
    double audioLevel() const { return m_audioLevel; }

    // --- setup
    const InterviewSetup &setup() const { return m_setup; }
    // An edit of the sheet's setup. The readiness result stays shown, but a setup other than the one checked
    // cannot start until it is checked again.
    void setSetup(const InterviewSetup &setup);
    bool showSetup() const { return m_showSetup; }
    bool scheduling() const { return m_scheduling; }
    bool isResuming() const { return m_resumeID.has_value(); }
    QString profileRole() const { return m_profileRole; }
    QString profileResume() const { return m_profileResume; }
    void setProfile(const QString &role, const QString &resume);
    std::optional<InterviewPreferences> lastInterviewPreferences() const { return m_lastPreferences; }
    bool welcomeAccepted() const { return m_welcomeAccepted; }
    bool permissionsVerified() const { return m_permissionsVerified; }
    bool livePermissionTestRunning() const { return m_livePermissionTestRunning; }
    // A save of the profile with the onboarding finished is under way.
    bool finishingOnboarding() const { return m_finishingSaves > 0; }

    // --- readiness
    const InterviewReadiness &readiness() const { return m_readiness; }
    bool checking() const { return m_checking; }
    QString readinessError() const { return m_readiness.error.value_or(QString()); }
    bool canStart() const { return m_readiness.canStart(m_setup); }
    bool importingDocuments() const { return m_importingDocuments; }
    QString documentError() const { return m_documentError.value_or(QString()); }

    // The level of one buffer (first channel's RMS × 8, capped at 1).
    static double normalizedLevel(const PCMBuffer &buffer);
    // The live level, for every captured buffer; kept only while a meeting listens.
    void receiveAudioLevel(double level);
    // The live meeting's capture began (after the recording consent and the start's checks): its silence is
    // counted from now.
    void listeningBegan();
    Q_INVOKABLE void dismissEndSuggestion();
    Q_INVOKABLE void acceptWelcome();

    // --- setup, drafts, scheduling, profile
    void requestSetup(const std::optional<Record> &resuming, bool schedule);
    // The sheet for the saved meeting `resumingID` of the list, or for a new meeting that starts now when the
    // id names none (empty).
    Q_INVOKABLE void openSetup(const QString &resumingID);
    Q_INVOKABLE void suspendSetup();
    Q_INVOKABLE void cancelSetup();
    QCoro::Task<> saveScheduledMeeting();
    QCoro::Task<> saveProfile(bool finishOnboarding);

    // --- readiness
    Q_INVOKABLE void runReadiness(bool firstRun);
    Q_INVOKABLE void cancelReadiness();
    Q_INVOKABLE void invalidateReadiness();
    Q_INVOKABLE void playTestSound();
    Q_INVOKABLE void completeTextOnlySetup();
    Q_INVOKABLE void completePermissionTest();
    // Attaches the chosen files' extracted texts to the setup being edited.
    QCoro::Task<> importDocuments(QList<QUrl> files);

    // --- the live meeting
    // Starts the meeting the setup sheet checked.
    QCoro::Task<> start();
    // With a live meeting pauses or resumes its audio; without one opens the setup sheet for a new meeting.
    QCoro::Task<> toggleAudio();
    QCoro::Task<> cancelAudioStart();
    // A capture failure: the listening meeting pauses and the warning says so.
    QCoro::Task<> captureFailed(QString message);
    // Appends a committed transcript line to the live meeting.
    void ingest(const QString &line);
    // Copies the chat into the live record and queues it for writing.
    void checkpoint();
    Q_INVOKABLE void requestEnd();
    QCoro::Task<> end(bool returnToDashboard = true);
    Q_INVOKABLE void confirmEnd();
    // Saves a meeting's transcript and answers as a Markdown file.
    Q_INVOKABLE void download(const QString &id);
    // Saves the live meeting and every waiting record before the app quits; false when one could not be
    // saved (the error says why). An error left from an earlier save does not count: only this attempt decides.
    QCoro::Task<bool> flushForTermination();

    // --- account, recovery, history
    QCoro::Task<> loadAccount(std::optional<QString> owner);
    Q_INVOKABLE void retryStorage();
    // The keyring was unlocked elsewhere (the welcome window): a store that could not be opened for want of
    // its key is opened now.
    void keyringUnlocked();
    Q_INVOKABLE void recover();
    QCoro::Task<> finishRecovered();
    Q_INVOKABLE void postponeRecovery();
    QCoro::Task<std::optional<Record>> loadDetails(QUuid id);
    Q_INVOKABLE void loadDetails(const QString &id);
    QCoro::Task<> deleteMeeting(QUuid id);
    Q_INVOKABLE void deleteRecord(const QString &id);

signals:
    void currentChanged();
    void pausedChanged();
    void transitioningChanged();
    void warningChanged();
    void storageErrorChanged();
    void downloadNoticeChanged();
    void showEndConfirmationChanged();
    void liveTranscriptChanged();
    void recordsChanged();
    void audioLevelChanged();
    void promptChanged();
    void failedDeletionChanged();
    void selectionChanged();
    void recoveryChanged();
    void loadedChanged();
    void setupChanged();
    void readinessChanged();
    void documentsChanged();
    void profileChanged();
    // welcomeAccepted, permissionsVerified, livePermissionTestRunning or finishingOnboarding changed.
    void onboardingChanged();
    // What the app does with its windows: the overlay forward or hidden, the meetings workspace shown or
    // closed, the assistant dashboard after a meeting was scheduled or ended.
    void bringToFrontRequested();
    void hideOverlayRequested();
    void homeShowRequested();
    void homeHideRequested();
    void dashboardRequested();

private:
    // A new meeting's setup as the sheet would open it: its draft, else the last meeting's choices.
    InterviewSetup newMeetingSetup() const;
    SetupRequestRules::Gate setupGate() const;
    // Opens the setup the user asked for before the onboarding was done, once it may open.
    void openPendingSetup();
    void setShowSetupState(bool show);
    // A profile save moved the setup kept for its key aside first: the user is told where it went.
    void tellProfileReplaced(const InterviewProfileProblem &replaced);
    QCoro::Task<> storeProfile(bool finishOnboarding);
    QCoro::Task<> pauseAudio();
    QCoro::Task<> pauseForSleep();
    QCoro::Task<> runCheck(bool firstRun, InterviewSetup snapshot, QUuid token);
    QCoro::Task<> stopCaptureTest(std::shared_ptr<SystemAudioCapturing> capture);
    QCoro::Task<> closeStale(QUuid id);
    QCoro::Task<> recoverStorage();
    QCoro::Task<> removeRecord(QUuid id);
    QCoro::Task<> downloadRecord(Record record);
    QCoro::Task<> requestSetupAfterDetails(QUuid id, bool schedule);
    void tick();
    void handleSaved(const Record &record, const std::optional<InterviewStorageError> &error);
    void enqueueSave(const Record &record);
    void upsert(const Record &record);
    std::optional<qsizetype> indexOf(const QUuid &id) const;
    bool ownedBySignedIn(const Record &record) const;
    bool signedInOwner() const;
    InterviewSetup makeProfile() const;
    MeetingPromptRules::State promptState() const;
    void updateSleepHold();
    void setPaused(bool paused);
    void setTransitioning(bool transitioning);
    void setWarning(const QString &warning);
    // Why the live meeting stopped listening by itself (a failed capture, a refused start, sleep): said
    // until it listens again.
    void setListeningWarning(const QString &warning);
    void setStorageError(const StorageNotice &error);
    // A success clears what another operation left shown, but not a record's own failed save, nor the
    // live meeting's failed finalizing.
    void clearStorageError();
    void setFinalizeFailure(const QUuid &id, const InterviewStorageError &error);
    void setReadiness(const InterviewReadiness &readiness);
    void setChecking(bool checking);
    void setRecoveryID(const std::optional<QUuid> &id);
    void setSelectedID(const std::optional<QUuid> &id);
    void setFailedDeletionID(const std::optional<QUuid> &id);
    void setLoaded(bool loaded);
    void setAudioLevel(double level);
    void setDocumentState(bool importing, const std::optional<QString> &error);
    QString failedDeletionIDText() const;
    QString selectedIDText() const;
    QString recoveryIDText() const;

    AuthService &m_auth;
    Clock &m_clock;
    QPointer<InterviewHost> m_app;
    StoreOpener m_openStore;
    StorageKeyRecovery m_recoverStorageKey;
    std::shared_ptr<InterviewRepository> m_repository;
    // A child, so it goes in QObject's own destruction, after every QPointer to this coordinator reads null:
    // the waits on it that it ends then find their coordinator gone and return.
    InterviewWriteQueue &m_writes;
    // Records of the owner whose last save failed, with that failure's text and what caused it.
    struct SaveFailure {
        StorageNotice notice;
        InterviewStorageError::WriteCause cause = InterviewStorageError::WriteCause::unknown;
    };
    QHash<QUuid, SaveFailure> m_saveFailures;
    // The meeting whose journal could not be folded into a snapshot at its end, and why: kept until an end
    // finalizes it, since the small saves after it may still fit on a disk too full for the snapshot.
    std::optional<std::pair<QUuid, QString>> m_finalizeFailure;
    // The meeting whose End failed, and the warning that said so: kept until an End succeeds.
    std::optional<std::pair<QUuid, QString>> m_failedEnd;
    UserDefaults *m_defaults = nullptr;
    SettingsStore *m_settings = nullptr;
    QVariant m_dismissedInMemory; // postponed offers while there are no user defaults
    QPointer<MeetingEnvironment> m_environment;
    MeetingDocumentImport *m_documents = nullptr;
    TestSoundPlayer *m_sound = nullptr;
    SystemAudioCaptureFactory m_captureFactory;
    std::function<bool()> m_stealthProbe;
    std::function<bool()> m_homeVisible;
    FileRevealer *m_revealer = nullptr;
    QString m_downloadNotice;
    std::function<bool()> m_permissionGate;

    std::optional<Record> m_current;
    QList<Record> m_interviews;
    std::optional<QUuid> m_lastStoppedID;
    std::optional<QUuid> m_selectedID;
    InterviewSetup m_setup;
    QString m_profileRole;
    QString m_profileResume;
    bool m_showSetup = false;
    bool m_scheduling = false;
    bool m_importingDocuments = false;
    std::optional<QString> m_documentError;
    bool m_showEndConfirmation = false;
    std::optional<QUuid> m_recoveryID;
    InterviewReadiness m_readiness;
    double m_audioLevel = 0;
    bool m_checking = false;
    bool m_transitioning = false;
    bool m_paused = true; // with no live meeting the audio counts as paused
    QString m_warning;
    bool m_warningEndsWithListening = false;
    StorageNotice m_storageError;
    bool m_waitingForKeyring = false;
    std::optional<QUuid> m_failedDeletionID;
    bool m_loaded = false;
    bool m_welcomeAccepted = false;
    bool m_permissionsVerified = false;
    bool m_livePermissionTestRunning = false;
    int m_finishingSaves = 0; // saves with the onboarding finished under way
    std::optional<qint64> m_savedOnboardingVersion;
    std::optional<InterviewPreferences> m_lastPreferences;
    std::optional<QString> m_ownerID;
    bool m_accountSwitchWaiting = false;               // a switch that a live meeting's failed end held up
    std::optional<QString> m_observedOwner;            // the last account value seen, so repeats are ignored
    std::optional<InterviewStorageError> m_storeError; // why the store could not be opened
    // The account's saved setup is a sealed box the store's key does not open, left in place.
    bool m_profileSealedElsewhere = false;
    bool m_sleepHeld = false;
    QUuid m_accountLoadGeneration = QUuid::createUuid();
    QUuid m_sessionGeneration = QUuid::createUuid();
    QUuid m_checkGeneration = QUuid::createUuid();
    std::shared_ptr<SystemAudioCapturing> m_captureTest;
    CancelToken m_checkCancel; // ends the running check's wait
    ClockTimer m_tick;
    ClockTimer m_chatDebounce;
    QDateTime m_lastAudibleAt;
    bool m_capturing = false; // the listening period's capture has begun
    bool m_silentPromptDismissed = false;
    bool m_meetingAppClosed = false;
    bool m_setupRevealedHomeWindow = false;
    std::optional<QUuid> m_resumeID;
    std::optional<SetupRequestRules::Request> m_pendingSetup; // asked for before the onboarding was done
    MeetingDraftCache m_setupDrafts;
    QDateTime m_lastCheckpoint;
};
