#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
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
public:
    struct Record {
        QUuid id;
        QString ownerID;
        QDateTime createdAt;
        std::optional<QDateTime> endedAt;
        QStringList transcript; // committed lines, oldest first
    };

    InterviewCoordinator(AuthService &auth, Clock &clock, QObject *parent = nullptr);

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

private:
    void setPaused(bool paused);
    void setTransitioning(bool transitioning);
    void setWarning(const QString &warning);
    void setStorageError(const QString &error);

    AuthService &m_auth;
    Clock &m_clock;
    QPointer<AppState> m_app;
    std::optional<Record> m_current;
    QList<Record> m_interviews;
    bool m_paused = false;
    bool m_transitioning = false;
    bool m_showEndConfirmation = false;
    QString m_warning;
    QString m_storageError;
};
