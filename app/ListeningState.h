#pragma once

#include "app/AppServices.h"
#include "permissions/PermissionSetupResolver.h"
#include "transcription/MeetingAudioState.h"
#include "transcription/STTVocabulary.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class AppState;
class ChatSession;
class ClockTimer;
class PermissionDiagnosticsService;
class QuestionsState;

// Listening to the meeting: the listening layout and session, the meeting-audio state and its banner, the
// running transcript, recording consent, the session timer, the notes-export offer and the mode suggestion.
class ListeningState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ListeningState is owned by the app state")
    Q_PROPERTY(bool meetingMode READ meetingMode WRITE setMeetingMode NOTIFY meetingModeChanged)
    Q_PROPERTY(bool meetingListening READ meetingListening NOTIFY meetingListeningChanged)
    Q_PROPERTY(bool systemAudioActive READ systemAudioActive NOTIFY systemAudioActiveChanged)
    Q_PROPERTY(QString meetingStatusMessage READ meetingStatusMessage WRITE setMeetingStatusMessage NOTIFY
                   meetingStatusMessageChanged)
    // The meeting-audio presentation: its state, the listening label and the banner.
    Q_PROPERTY(QString listenEngineLabel READ listenEngineLabel NOTIFY meetingAudioChanged)
    Q_PROPERTY(bool meetingAudioFailed READ meetingAudioFailed NOTIFY meetingAudioChanged)
    Q_PROPERTY(bool showMeetingAudioNudge READ showMeetingAudioNudge NOTIFY meetingAudioChanged)
    Q_PROPERTY(QString meetingAudioBannerMessage READ meetingAudioBannerText NOTIFY meetingAudioChanged)
    Q_PROPERTY(QString meetingAudioState READ meetingAudioStateName NOTIFY meetingAudioChanged)
    // What stands in the way of capturing, cleared together.
    Q_PROPERTY(bool needsScreenRecording READ needsScreenRecording NOTIFY screenRecordingChanged)
    Q_PROPERTY(QString screenRecordingHint READ screenRecordingHint NOTIFY screenRecordingChanged)
    Q_PROPERTY(QString meetingPermissionIssue READ meetingPermissionIssue NOTIFY screenRecordingChanged)
    Q_PROPERTY(QString permissionHint READ permissionHint NOTIFY permissionHintChanged)
    Q_PROPERTY(bool showRecordingConsentAlert READ showRecordingConsentAlert WRITE setShowRecordingConsentAlert NOTIFY
                   showRecordingConsentAlertChanged)
    Q_PROPERTY(int sessionElapsedSeconds READ sessionElapsedSeconds NOTIFY sessionElapsedSecondsChanged)
    Q_PROPERTY(bool showExportPrompt READ showExportPrompt NOTIFY showExportPromptChanged)
    Q_PROPERTY(
        QString suggestedModeId READ suggestedModeIdText WRITE setSuggestedModeIdText NOTIFY suggestedModeIdChanged)
    Q_PROPERTY(QString liveTranscript READ liveTranscript NOTIFY transcriptChanged)
    Q_PROPERTY(QString latestTranscriptLine READ latestTranscriptLine NOTIFY transcriptChanged)
public:
    static constexpr int liveTranscriptMaxCharacters = 12000;
    static constexpr qint64 meetingAudioGraceMs = 6000;

    // The siblings are members of the same app state: they are only stored here, not used, while it is built.
    ListeningState(AppState &app, AppServices services, ChatSession &chat, QuestionsState &questions);

    bool meetingMode() const { return m_meetingMode; }
    void setMeetingMode(bool on);
    bool meetingListening() const { return m_meetingListening; }
    void setListening(bool listening);
    bool systemAudioActive() const { return m_systemAudioActive; }
    QString meetingStatusMessage() const { return m_meetingStatusMessage; }
    void setMeetingStatusMessage(const QString &message);
    // The status line a live meeting's listening stands at (its start, what it hears, its warnings) while it
    // listens or its recording consent waits; nothing otherwise.
    std::optional<QString> liveStatus() const;
    QString listenEngineLabel() const { return m_listenEngineLabel; }
    MeetingAudioState meetingAudioState() const { return m_meetingAudioState; }
    QString meetingAudioStateName() const;
    // Why meeting audio cannot be recorded (the issue's name), empty when nothing stands in the way.
    QString meetingPermissionIssue() const;
    bool meetingAudioFailed() const { return m_meetingAudioState == MeetingAudioState::captureFailed; }
    bool showMeetingAudioNudge() const { return m_showMeetingAudioNudge; }
    std::optional<QString> meetingAudioBannerMessage() const;
    QString meetingAudioBannerText() const { return meetingAudioBannerMessage().value_or(QString()); }
    bool needsScreenRecording() const { return m_needsScreenRecording; }
    void setNeedsScreenRecording(bool needs);
    QString screenRecordingHint() const { return m_screenRecordingHint; }
    QString permissionHint() const { return m_permissionHint.value_or(QString()); }
    // The machine's diagnostics, which the permission hint and the listening start read; none in tests
    // that do not need them.
    void setPermissionDiagnostics(PermissionDiagnosticsService *diagnostics);
    bool showRecordingConsentAlert() const { return m_showRecordingConsentAlert; }
    void setShowRecordingConsentAlert(bool show);
    int sessionElapsedSeconds() const { return m_sessionElapsedSeconds; }
    bool showExportPrompt() const { return m_showExportPrompt; }
    void setShowExportPrompt(bool show);
    // The live meeting's listened seconds, as the interview's tick counts them.
    void setSessionElapsedSeconds(int seconds);
    std::optional<QString> suggestedModeId() const { return m_suggestedModeId; }
    QString suggestedModeIdText() const { return m_suggestedModeId.value_or(QString()); }
    void setSuggestedModeIdText(const QString &id);
    QString liveTranscript() const { return m_liveTranscript; }
    QString latestTranscriptLine() const { return m_latestTranscriptLine; }
    void setTranscript(const QString &transcript, const QString &latestLine);

    // The views' actions start a flow and return at once; C++ callers that must wait await the flow.
    QCoro::Task<> toggleAudioCapture();
    Q_INVOKABLE void toggleListenMode() { toggleListenModeFlow(); }
    QCoro::Task<> toggleListenModeFlow();
    Q_INVOKABLE void retryMeetingPermissions();
    // The permission banner's Retry: checks again while the start waits, else resumes the meeting a refused
    // start paused (or starts one when it left none).
    Q_INVOKABLE void retryListening();
    Q_INVOKABLE void acknowledgeRecordingConsentAndStart();
    Q_INVOKABLE void cancelRecordingConsent();
    Q_INVOKABLE void dismissScreenRecordingHint() { clearScreenRecordingHint(); }
    QCoro::Task<> finishMeetingCapture();
    Q_INVOKABLE void applySuggestedMode();
    Q_INVOKABLE void dismissMeetingAudioNudge();
    Q_INVOKABLE void dismissExportPrompt();
    void clearScreenRecordingHint();

    // What the capture reports while meeting audio starts, flows or fails.
    void beginMeetingAudioCapture();
    void systemAudioCaptureDidStart();
    void systemAudioCaptureDidFail();

signals:
    void meetingModeChanged();
    void meetingListeningChanged();
    void systemAudioActiveChanged();
    void meetingStatusMessageChanged();
    void meetingAudioChanged();
    void screenRecordingChanged();
    void permissionHintChanged();
    void showRecordingConsentAlertChanged();
    void sessionElapsedSecondsChanged();
    void showExportPromptChanged();
    void suggestedModeIdChanged();
    void transcriptChanged();
    // Something this machine lacks stopped a feature: the permission setup shows what and how to fix it.
    void permissionSetupRequested(PermissionSetupCard focus);

private:
    QCoro::Task<> startMeetingWithPermissions();
    void beginCapture(const STTVocabulary &vocabulary);
    void handleListeningStatus(const QString &status, const QUuid &generation);
    // Words the pipeline's last status into the status line; true when that status says it listens.
    bool showListeningStatus();
    void handleTranscript(const QString &transcript, const QString &latestLine, const QUuid &generation);
    std::optional<QString> serviceRefusal() const;
    void failStart(const QString &message);
    void reportStartMessage(const QString &message);
    void sayStatus(const QString &line);
    void startSessionTimer();
    void stopSessionTimer();
    void updateModeSuggestion();
    void refreshMeetingAudioPresentation();
    void refreshPermissionHint();
    void setSystemAudioActive(bool active);

    AppState &m_app;
    AppServices m_services;
    ChatSession &m_chat;
    QuestionsState &m_questions;
    bool m_meetingMode = false;
    bool m_meetingListening = false;
    bool m_systemAudioActive = false;
    QString m_meetingStatusMessage;
    QString m_statusLine; // the last line listening wrote
    QString m_listenEngineLabel;
    MeetingAudioState m_meetingAudioState = MeetingAudioState::notRequested;
    bool m_showMeetingAudioNudge = false;
    bool m_meetingAudioNudgeDismissed = false;
    bool m_meetingAudioStarting = false;
    ClockTimer *m_meetingAudioGrace = nullptr;
    bool m_needsScreenRecording = false;
    QString m_screenRecordingHint;
    QPointer<PermissionDiagnosticsService> m_permissionDiagnostics;
    std::optional<QString> m_permissionHint;
    std::optional<PermissionsHelper::MeetingIssue> m_meetingPermissionIssue;
    bool m_showRecordingConsentAlert = false;
    int m_sessionElapsedSeconds = 0;
    std::optional<QDateTime> m_meetingSessionStartedAt;
    ClockTimer *m_sessionTick = nullptr;
    bool m_showExportPrompt = false;
    std::optional<QString> m_suggestedModeId;
    QString m_liveTranscript;
    QString m_latestTranscriptLine;
    QUuid m_audioStartRequestID = QUuid::createUuid();
    QUuid m_audioCaptureGeneration = QUuid::createUuid();
};
