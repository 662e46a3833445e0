#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class AppState;
class AuthService;
class Clock;

// The live meeting and this run's ended meetings, kept in memory until meetings are stored and set up
// through their own views. Starting to listen starts a meeting for the signed-in account; the
// meeting's audio is paused and resumed with the listen toggle. Main thread.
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
    struct Record {
        QUuid id;
        QString ownerID;
        QDateTime createdAt;
        std::optional<QDateTime> endedAt;
        QStringList transcript; // committed lines, oldest first
    };

    static inline const QString otherAccountMessage = QStringLiteral("Sign in to the interview’s account to continue.");

    InterviewCoordinator(AuthService &auth, Clock &clock, QObject *parent = nullptr);

    // A meeting is live and belongs to another account than the signed-in one (or to one while signed out).
    bool liveMeetingOfAnotherAccount() const;

    // Binds the coordinator to the central state; called once at launch.
    void configure(AppState &app);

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
    // This run's ended meetings, newest first.
    const QList<Record> &interviews() const { return m_interviews; }
    QString liveMeetingId() const;
    QStringList liveTranscriptLines() const { return m_current ? m_current->transcript : QStringList(); }
    bool liveAudioEnabled() const { return true; }
    QString stoppedInterviewId() const;
    // The live meeting first, then this run's ended ones, newest first.
    QVariantList interviewRecords() const;
    QString failedDeletionID() const { return {}; }
    bool silenceWarning() const { return false; }
    bool suggestEnd() const { return false; }
    double audioLevel() const { return m_audioLevel; }
    // Kept only while a meeting is live and listening.
    void receiveAudioLevel(double level);

    // Starts a meeting, or resumes the ended one with `id`; nothing while one is live.
    Q_INVOKABLE void requestSetup(const QString &id, bool schedule);
    // Meetings are kept whole in memory: there are no details to load.
    Q_INVOKABLE void loadDetails(const QString &) {}
    Q_INVOKABLE void dismissEndSuggestion() {}
    // Saves a meeting's transcript (so far, for the live one) as a Markdown file.
    Q_INVOKABLE void download(const QString &id);
    // Forgets an ended meeting; the live one stays.
    Q_INVOKABLE void deleteRecord(const QString &id);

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
    // Saves the live meeting before the app quits; false when it could not be saved (the error says why).
    // An error left from an earlier save does not count: only this attempt decides.
    QCoro::Task<bool> flushForTermination();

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

private:
    void setPaused(bool paused);
    void setTransitioning(bool transitioning);
    void setWarning(const QString &warning);
    void setStorageError(const QString &error);
    std::optional<qsizetype> indexOfEnded(const QString &id) const;

    AuthService &m_auth;
    Clock &m_clock;
    QPointer<AppState> m_app;
    std::optional<Record> m_current;
    QList<Record> m_interviews;
    bool m_paused = false;
    double m_audioLevel = 0;
    bool m_transitioning = false;
    bool m_showEndConfirmation = false;
    QString m_warning;
    QString m_storageError;
};
