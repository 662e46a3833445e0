#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "records/InterviewCheckpointQueue.h"
#include "records/InterviewRecord.h"
#include "records/InterviewRepository.h"
#include "support/Clock.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class InterviewHost;
class AuthService;

// The live meeting and the signed-in account's saved meetings, kept in the encrypted interview store. Starting
// to listen starts a meeting for the signed-in account; the meeting's audio is paused and resumed with the
// listen toggle. The live meeting is checkpointed into the store while it runs, when it ends and at quit; a
// record that could not be written stays queued, is tried again and its failure is shown. Main thread.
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
    Q_PROPERTY(bool showEndConfirmation READ showEndConfirmation WRITE setShowEndConfirmation NOTIFY
                   showEndConfirmationChanged)
    Q_PROPERTY(QString liveMeetingId READ liveMeetingId NOTIFY currentChanged)
    Q_PROPERTY(QStringList liveTranscriptLines READ liveTranscriptLines NOTIFY liveTranscriptChanged)
    // Every meeting set up here listens to its audio.
    Q_PROPERTY(bool liveAudioEnabled READ liveAudioEnabled CONSTANT)
    Q_PROPERTY(QString stoppedInterviewId READ stoppedInterviewId NOTIFY recordsChanged)
    Q_PROPERTY(QVariantList interviewRecords READ interviewRecords NOTIFY recordsChanged)
    Q_PROPERTY(QString failedDeletionID READ failedDeletionID CONSTANT)
    // Silence is not watched yet, so no end of meeting is suggested.
    Q_PROPERTY(bool silenceWarning READ silenceWarning CONSTANT)
    Q_PROPERTY(bool suggestEnd READ suggestEnd CONSTANT)
    // The live meeting's audio level, 0 to 1, as the transcription service last reported it.
    Q_PROPERTY(double audioLevel READ audioLevel NOTIFY audioLevelChanged)
public:
    using Record = InterviewRecord;
    using StoreOpener = std::function<std::expected<std::unique_ptr<InterviewRepository>, InterviewStorageError>()>;

    static inline const QString otherAccountMessage = QStringLiteral("Sign in to the interview’s account to continue.");

    InterviewCoordinator(AuthService &auth, Clock &clock, QObject *parent = nullptr);

    // A meeting is live and belongs to another account than the signed-in one (or to one while signed out).
    bool liveMeetingOfAnotherAccount() const;

    // Binds the coordinator to the central state; called once at launch.
    void configure(InterviewHost &app);
    // Keeps meetings in the store that `open` gives, opened at the first account load; without one meetings
    // live in memory only.
    void setStoreOpener(StoreOpener open);

    const std::optional<Record> &current() const { return m_current; }
    bool isActive() const { return m_current.has_value(); }
    bool paused() const { return m_paused; }
    bool transitioning() const { return m_transitioning; }
    // No live meeting and no ended one of the signed-in account to present.
    bool isDashboard() const;
    QString warning() const { return m_warning; }
    QString storageError() const { return m_storageError; }
    bool showEndConfirmation() const { return m_showEndConfirmation; }
    void setShowEndConfirmation(bool show);
    // The account's saved meetings besides the live one, newest first (summaries until opened).
    const QList<Record> &interviews() const { return m_interviews; }
    // A record is waiting to be written (a failed write is kept until it succeeds).
    bool hasUnsavedMeetings() const { return !m_pending.isEmpty() || m_writing; }
    QString liveMeetingId() const;
    QStringList liveTranscriptLines() const;
    bool liveAudioEnabled() const { return true; }
    QString stoppedInterviewId() const;
    // The live meeting first, then the saved ones, newest first.
    QVariantList interviewRecords() const;
    QString failedDeletionID() const { return {}; }
    bool silenceWarning() const { return false; }
    bool suggestEnd() const { return false; }
    double audioLevel() const { return m_audioLevel; }
    // Kept only while a meeting is live and listening.
    void receiveAudioLevel(double level);

    // Starts a meeting, or resumes the ended one with `id`; nothing while one is live.
    Q_INVOKABLE void requestSetup(const QString &id, bool schedule);
    // Opens a saved meeting's transcript and answers from the store.
    Q_INVOKABLE void loadDetails(const QString &id);
    Q_INVOKABLE void dismissEndSuggestion() {}
    // Saves a meeting's transcript (so far, for the live one) as a Markdown file.
    Q_INVOKABLE void download(const QString &id);
    // Deletes an ended meeting of the signed-in account from the store; the live one stays.
    Q_INVOKABLE void deleteRecord(const QString &id);
    // Lists the signed-in account's saved meetings (after a sign-in or an account switch).
    QCoro::Task<> loadAccount();

    // Without a live meeting starts one (signed in only); with one pauses or resumes its audio.
    QCoro::Task<> toggleAudio();
    // Appends a committed transcript line to the live meeting.
    void ingest(const QString &line);
    // A capture failure: the live meeting's audio pauses and the message says so.
    QCoro::Task<> captureFailed(QString status);
    Q_INVOKABLE void requestEnd();
    // Ends the live meeting: the answer in flight is cancelled and listening stops.
    QCoro::Task<> end();
    Q_INVOKABLE void confirmEnd();
    // Saves the live meeting and every waiting record before the app quits; false when one could not be
    // saved (the error says why). An error left from an earlier save does not count: only this attempt decides.
    QCoro::Task<bool> flushForTermination();
    // Copies the chat into the live record and queues it for writing.
    void checkpoint();

signals:
    void currentChanged();
    void pausedChanged();
    void transitioningChanged();
    void warningChanged();
    void storageErrorChanged();
    void showEndConfirmationChanged();
    void liveTranscriptChanged();
    void recordsChanged();
    void audioLevelChanged();
    void writesFinished();

private:
    void scheduleCheckpoint();
    void enqueueSave(const InterviewRecord &record);
    void startWrites();
    QCoro::Task<> writePending();
    QCoro::Task<> waitForWrites();
    QCoro::Task<> resume(QString id);
    QCoro::Task<> openDetails(QString id);
    QCoro::Task<> removeRecord(QString id);
    QCoro::Task<> exportRecord(QString id);
    // The stored record with its transcript and answers; nothing (and the error shown) when it cannot be read.
    QCoro::Task<std::optional<InterviewRecord>> detailed(const InterviewRecord &entry);
    bool ownedBySignedIn(const InterviewRecord &record) const;
    void setPaused(bool paused);
    void setTransitioning(bool transitioning);
    void setWarning(const QString &warning);
    void setStorageError(const QString &error);
    std::optional<qsizetype> indexOfEnded(const QString &id) const;

    AuthService &m_auth;
    Clock &m_clock;
    QPointer<InterviewHost> m_app;
    std::optional<Record> m_current;
    QList<Record> m_interviews;
    QUuid m_lastStoppedID;
    StoreOpener m_openStore;
    std::shared_ptr<InterviewRepository> m_repository;
    std::optional<InterviewStorageError> m_storeError; // why the store could not be opened
    std::optional<QString> m_loadedOwner;              // whose saved meetings m_interviews lists
    quint64 m_accountGeneration = 0;
    InterviewCheckpointQueue m_pending;
    bool m_writing = false;
    ClockTimer m_checkpointTimer;
    ClockTimer m_retryTimer;
    bool m_paused = false;
    double m_audioLevel = 0;
    bool m_transitioning = false;
    bool m_showEndConfirmation = false;
    QString m_warning;
    QString m_storageError;
};
