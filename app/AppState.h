#pragma once

#include "account/FeatureAccess.h"
#include "app/ChatMessage.h"
#include "assist/AssistErrorPolicy.h"
#include "assist/AssistEvidence.h"
#include "assist/AssistResult.h"
#include "assist/CaptureSelectionMemory.h"
#include "assist/DynamicAction.h"
#include "assist/QuestionQueueReducer.h"
#include "assist/QuestionQueueState.h"
#include "assist/TypedChatSubmitGuard.h"
#include "interview/InterviewHost.h"
#include "permissions/PermissionSetupResolver.h"
#include "records/InterviewRecord.h"
#include "records/LiveMeetingNotes.h"
#include "screen/ScreenCaptureService.h"
#include "screen/ScreenWatchService.h"
#include "support/CancelToken.h"
#include "transcription/MeetingAudioState.h"
#include "transcription/STTVocabulary.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AuthService;
class ChatLatencyLedger;
class ChatMessageListModel;
struct CaptureSolveServices;
class FileRevealer;
class KnowledgeStore;
class InterviewCoordinator;
class MainWindowController;
class MeetingTranscriptionService;
class ModeFileStore;
class Clock;
class ClockTimer;
class CloudAssistClient;
class LiveSearchService;
class ModeStore;
class PermissionDiagnosticsService;
class ServerCapabilities;
class SettingsStore;
class StreamingTextBuffer;
class UsageSessionReporter;

// The one main-thread state object through which the overlay and the services meet. Views bind to its
// properties; every rule that decides what they show lives here or in the services it owns.
class AppState : public InterviewHost {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppState is created once at launch")
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString assistClientSessionID READ assistClientSessionID NOTIFY assistClientSessionIDChanged)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY messagesChanged)
    Q_PROPERTY(QString lastAnswerText READ lastAnswerText NOTIFY messagesChanged)
    Q_PROPERTY(QAbstractItemModel *messageList READ messageList CONSTANT)
    Q_PROPERTY(QString streamingAssistantID READ streamingAssistantIDText NOTIFY streamingChanged)
    Q_PROPERTY(QString interruptedQuestion READ interruptedQuestionText NOTIFY streamingChanged)
    // Listening.
    Q_PROPERTY(bool meetingMode READ meetingMode WRITE setMeetingMode NOTIFY listeningChanged)
    Q_PROPERTY(bool meetingListening READ meetingListening NOTIFY listeningChanged)
    Q_PROPERTY(bool systemAudioActive READ systemAudioActive NOTIFY listeningChanged)
    Q_PROPERTY(
        QString meetingStatusMessage READ meetingStatusMessage WRITE setMeetingStatusMessage NOTIFY listeningChanged)
    Q_PROPERTY(QString listenEngineLabel READ listenEngineLabel NOTIFY listeningChanged)
    Q_PROPERTY(bool meetingAudioFailed READ meetingAudioFailed NOTIFY listeningChanged)
    Q_PROPERTY(bool showMeetingAudioNudge READ showMeetingAudioNudge NOTIFY listeningChanged)
    Q_PROPERTY(QString meetingAudioBannerMessage READ meetingAudioBannerText NOTIFY listeningChanged)
    Q_PROPERTY(bool needsScreenRecording READ needsScreenRecording NOTIFY listeningChanged)
    Q_PROPERTY(QString screenRecordingHint READ screenRecordingHint NOTIFY listeningChanged)
    Q_PROPERTY(QString permissionHint READ permissionHint NOTIFY listeningChanged)
    Q_PROPERTY(QString meetingAudioState READ meetingAudioStateName NOTIFY listeningChanged)
    Q_PROPERTY(QString meetingPermissionIssue READ meetingPermissionIssue NOTIFY listeningChanged)
    Q_PROPERTY(bool supportsRevision READ supportsRevision NOTIFY messagesChanged)
    Q_PROPERTY(bool showRecordingConsentAlert READ showRecordingConsentAlert WRITE setShowRecordingConsentAlert NOTIFY
                   listeningChanged)
    Q_PROPERTY(int sessionElapsedSeconds READ sessionElapsedSeconds NOTIFY sessionElapsedSecondsChanged)
    Q_PROPERTY(bool showExportPrompt READ showExportPrompt NOTIFY listeningChanged)
    Q_PROPERTY(QString suggestedModeId READ suggestedModeIdText WRITE setSuggestedModeIdText NOTIFY listeningChanged)
    Q_PROPERTY(QString liveTranscript READ liveTranscript NOTIFY transcriptChanged)
    Q_PROPERTY(QString latestTranscriptLine READ latestTranscriptLine NOTIFY transcriptChanged)
    // Detected questions and quick actions.
    Q_PROPERTY(QString detectedQuestionLine READ detectedQuestionLine NOTIFY questionsChanged)
    Q_PROPERTY(bool showQuestionDetected READ showQuestionDetected NOTIFY questionsChanged)
    Q_PROPERTY(int questionQueueDepth READ questionQueueDepth NOTIFY questionsChanged)
    Q_PROPERTY(QVariantList dynamicActions READ dynamicActionList NOTIFY questionsChanged)
    Q_PROPERTY(bool showAssistIdleHint READ showAssistIdleHint NOTIFY questionsChanged)
    Q_PROPERTY(QString assistIdleHintText READ assistIdleHintText NOTIFY questionsChanged)
    // Screen context and Capture & Solve.
    Q_PROPERTY(CaptureSolvePhase captureSolvePhase READ captureSolvePhase NOTIFY captureSolveChanged)
    Q_PROPERTY(QString captureSolveError READ captureSolveErrorText NOTIFY captureSolveChanged)
    Q_PROPERTY(QString captureSolveEditedText READ captureSolveEditedText WRITE setCaptureSolveEditedText NOTIFY
                   captureSolveChanged)
    Q_PROPERTY(bool isCapturingScreen READ isCapturingScreen NOTIFY captureSolveChanged)
    Q_PROPERTY(bool lastAssistViewedScreen READ lastAssistViewedScreen NOTIFY captureSolveChanged)
    Q_PROPERTY(LiveMeetingNotes *liveNotes READ liveNotes CONSTANT)
public:
    enum class CaptureSolvePhase { idle, capturing, reading, detected, empty, solving };
    Q_ENUM(CaptureSolvePhase)

    // The services the state talks to; they outlive it.
    struct Services {
        AuthService &auth;
        SettingsStore &settings;
        ModeStore &modes;
        CloudAssistClient &cloudAssist;
        LiveSearchService &liveSearch;
        ServerCapabilities &capabilities;
        UsageSessionReporter &usage;
        MeetingTranscriptionService &meeting;
        InterviewCoordinator &interviews;
        ModeFileStore &modeFiles;
        CaptureSolveServices &screen;
        KnowledgeStore &knowledge;
        FileRevealer *revealer; // none in tests
        Clock &clock;
    };

    // The sending of one question, as every entry point describes it.
    struct Question {
        QString text;            // the prompt sent
        QString displayUserText; // the question shown in the chat
        QString cloudAction = QStringLiteral("direct_chat");
        bool replaceLastUserExchange = false;
        bool skipCache = false;
        QString profile = QStringLiteral("fast");
        std::optional<QString> selectedContent;
        std::optional<QByteArray> selectedImage;
        QString inputSource = QStringLiteral("typed");
        QString source = QStringLiteral("typed_chat");
        std::optional<double> submitAt;
        std::optional<double> guardAcceptedAt;
        std::optional<QString> revision;
        std::optional<QString> previousAnswer;
    };

    static constexpr qint64 liveSearchTimeoutMs = 500;
    static constexpr int transcriptTailMaxCodePoints = 6000;
    static constexpr int liveTranscriptMaxCharacters = 12000;
    static constexpr qint64 detectedQuestionLifetimeMs = 45000;
    static constexpr qint64 meetingAudioGraceMs = 6000;
    static constexpr qint64 idleHintLifetimeMs = 3000;

    AppState(Services services, QObject *parent = nullptr);
    ~AppState() override;

    static AppState *shared();

    QString status() const { return m_status; }
    void setStatus(const QString &status) override;
    QString assistClientSessionID() const { return m_assistClientSessionID; }
    std::optional<QString> assistContextOwnerID() const { return m_assistContextOwnerID; }
    QString input() const { return m_input; }
    void setInput(const QString &input);
    bool isLoading() const { return m_isLoading; }
    std::optional<QUuid> streamingAssistantID() const { return m_streamingAssistantID; }
    QString streamingAssistantIDText() const;
    std::optional<QString> interruptedQuestion() const { return m_interruptedQuestion; }
    QString interruptedQuestionText() const { return m_interruptedQuestion.value_or(QString()); }
    const QList<ChatMessage> &messages() const { return m_messages; }
    // The chat as the live meeting's record keeps it.
    QList<InterviewRecord::Message> recordMessages() const override;
    int messageCount() const { return int(m_messages.size()); }
    QString lastAnswerText() const;
    QAbstractItemModel *messageList() const;

    bool meetingMode() const override { return m_meetingMode; }
    void setMeetingMode(bool on);
    bool meetingListening() const { return m_meetingListening; }
    bool systemAudioActive() const { return m_systemAudioActive; }
    QString meetingStatusMessage() const { return m_meetingStatusMessage; }
    void setMeetingStatusMessage(const QString &message);
    QString listenEngineLabel() const { return m_listenEngineLabel; }
    MeetingAudioState meetingAudioState() const { return m_meetingAudioState; }
    QString meetingAudioStateName() const;
    // Why meeting audio cannot be recorded (the issue's name), empty when nothing stands in the way.
    QString meetingPermissionIssue() const;
    bool supportsRevision() const;
    bool meetingAudioFailed() const { return m_meetingAudioState == MeetingAudioState::captureFailed; }
    bool showMeetingAudioNudge() const { return m_showMeetingAudioNudge; }
    std::optional<QString> meetingAudioBannerMessage() const;
    QString meetingAudioBannerText() const { return meetingAudioBannerMessage().value_or(QString()); }
    bool needsScreenRecording() const { return m_needsScreenRecording; }
    QString screenRecordingHint() const { return m_screenRecordingHint; }
    QString permissionHint() const { return m_permissionHint.value_or(QString()); }
    // The machine's diagnostics, which the permission hint and the listening start read; none in tests
    // that do not need them.
    void setPermissionDiagnostics(PermissionDiagnosticsService *diagnostics);
    bool showRecordingConsentAlert() const { return m_showRecordingConsentAlert; }
    void setShowRecordingConsentAlert(bool show);
    int sessionElapsedSeconds() const { return m_sessionElapsedSeconds; }
    bool showExportPrompt() const { return m_showExportPrompt; }
    std::optional<QString> suggestedModeId() const { return m_suggestedModeId; }
    QString suggestedModeIdText() const { return m_suggestedModeId.value_or(QString()); }
    void setSuggestedModeIdText(const QString &id);
    QString liveTranscript() const { return m_liveTranscript; }
    QString latestTranscriptLine() const { return m_latestTranscriptLine; }

    QString detectedQuestionLine() const { return m_detectedQuestionLine; }
    bool showQuestionDetected() const { return m_showQuestionDetected; }
    int questionQueueDepth() const { return m_questionQueueDepth; }
    const QList<DynamicAction> &dynamicActions() const { return m_dynamicActions; }
    QVariantList dynamicActionList() const;
    bool showAssistIdleHint() const { return m_showAssistIdleHint; }
    QString assistIdleHintText() const { return m_assistIdleHintText; }
    const QuestionQueueState &queue() const { return m_queue; }

    CaptureSolvePhase captureSolvePhase() const { return m_captureSolvePhase; }
    QString captureSolveErrorText() const { return m_captureSolveError.value_or(QString()); }
    QString captureSolveEditedText() const { return m_captureSolveEditedText; }
    void setCaptureSolveEditedText(const QString &text);
    bool isCapturingScreen() const { return m_isCapturingScreen; }
    bool lastAssistViewedScreen() const { return m_lastAssistViewedScreen; }

    // The account check (a new account, or signing out, starts a new chat session), then the base
    // status line for the current account.
    void refreshStatus();

    Q_INVOKABLE void submitTypedQuestion();
    QCoro::Task<> sendUserMessage(Question question);
    void cancelInFlightAssist();
    // The answer in flight and the question drain loop, when an interview ends or the app quits.
    void cancelInterviewAssist() override;

    void setWindowController(MainWindowController *controller);
    Q_INVOKABLE void bringOverlayToFront();

    // The feature gate and the protected switches.
    bool canUseAppFeatures() const;
    bool requireAppFeatures(AppFeature feature);
    void enforceAppFeatureAccess();
    void setStealthFromScreenShare(bool on);
    Q_INVOKABLE void toggleStealthFromScreenShare();
    QCoro::Task<> stopListeningForStealth();
    Q_INVOKABLE void toggleUsesScreen();
    Q_INVOKABLE void clearChat();

    // Notes export and saved answers.
    LiveMeetingNotes *liveNotes() const;
    Q_INVOKABLE void exportMeetingNotes(const QString &format);
    void exportPreferredMeetingNotes();
    Q_INVOKABLE void exportAndDismissPrompt();
    Q_INVOKABLE void saveLastExchangeAsOverride(const QString &messageID);

    // The views' actions start a flow and return at once (a view cannot hold a task); C++ callers that
    // must wait for the outcome await the flow itself.

    // Capture & Solve.
    Q_INVOKABLE void startCaptureSolve() { startCaptureSolveFlow(); }
    QCoro::Task<> startCaptureSolveFlow();
    Q_INVOKABLE void captureSolveDismiss();

    // Listening to the meeting.
    QCoro::Task<> toggleAudioCapture() override;
    Q_INVOKABLE void toggleListenMode() { toggleListenModeFlow(); }
    QCoro::Task<> toggleListenModeFlow();
    Q_INVOKABLE void retryMeetingPermissions();
    Q_INVOKABLE void acknowledgeRecordingConsentAndStart();
    Q_INVOKABLE void cancelRecordingConsent();
    Q_INVOKABLE void dismissScreenRecordingHint() { clearScreenRecordingHint(); }
    QCoro::Task<> finishMeetingCapture();
    Q_INVOKABLE void applySuggestedMode();
    Q_INVOKABLE void dismissMeetingAudioNudge();
    Q_INVOKABLE void dismissExportPrompt();

    // What the capture reports while meeting audio starts, flows or fails.
    void beginMeetingAudioCapture();
    void systemAudioCaptureDidStart();
    void systemAudioCaptureDidFail();

    // Committed lines and detected questions.
    void handleCommittedTranscriptLine(const QString &line);
    void resetQuestionQueue();
    Q_INVOKABLE void answerSpecificDetectedQuestion(const QString &question)
    {
        answerSpecificDetectedQuestionFlow(question);
    }
    QCoro::Task<> answerSpecificDetectedQuestionFlow(QString question);
    Q_INVOKABLE void submitDisplayedQuestion();
    Q_INVOKABLE void runDynamicAction(const QString &actionID) { runDynamicActionFlow(actionID); }
    Q_INVOKABLE void reviseAnswer(const QString &messageID, const QString &revision)
    {
        reviseAnswerFlow(messageID, revision);
    }
    Q_INVOKABLE void dismissRepair(const QString &messageID);
    // Cancels a loading state that has been stuck for more than 180 s.
    void recoverStaleAssistIfNeeded();

    // The label under an answer, and its parts.
    QString cloudModelLabel(const AssistResult &result) const;
    static QString cloudTimingLabel(const AssistResult &result);
    static QString promptLayerLabel(const AssistResult &result);

signals:
    void statusChanged();
    void streamingChanged();
    void listeningChanged();
    void sessionElapsedSecondsChanged();
    void transcriptChanged();
    void questionsChanged();
    void captureSolveChanged();
    // Something this machine lacks stopped a feature: the permission setup shows what and how to fix it.
    void permissionSetupRequested(PermissionSetupCard focus);
    // A feature needs a live meeting: the meetings page is where one starts.
    void meetingsWorkspaceRequested();
    void assistClientSessionIDChanged(const QString &sessionID);
    void inputChanged();
    void isLoadingChanged();

private:
    QCoro::Task<> runDynamicActionFlow(QString actionID);
    QCoro::Task<> reviseAnswerFlow(QString messageID, QString revision);

    struct RequestOrigin {
        QString source;
        std::optional<QString> content;
        std::optional<QByteArray> image;
    };
    struct CloudSend {
        QString prompt;
        AssistEvidence evidence;
        QString modeID;
        std::optional<QString> screenText;
        std::optional<QString> transcriptTail;
        std::optional<QByteArray> screenImage;
        bool useCloudKB = false;
        bool skipCache = false;
        QUuid assistantID;
        bool usesScreen = false;
        QString profile;
        QString inputSource;
        std::optional<QString> revision;
        std::optional<QString> previousAnswer;
    };

    QCoro::Task<> sendViaCloud(CloudSend send);
    QCoro::Task<> settleResult(CloudSend send, AssistResult result);
    void settleFailure(const CloudSend &send, const AssistFailure &failure);
    void handleAssistFailure(const AssistFailure &failure, const std::optional<QUuid> &assistantID,
                             bool intentionalCancel);
    void finalizeLedger(const QUuid &assistantID, int outcome, const std::optional<AssistResult> &result);

    void beginAssistLoading();
    void endAssistLoading(const std::optional<QString> &readyStatus);
    void beginStreaming(const QUuid &assistantID);
    void appendStreamingDelta(const QString &text, const QUuid &assistantID);
    void endStreaming(const QUuid &assistantID);
    void startAssistWatchdog();
    void fireAssistWatchdog();
    void setLoading(bool loading);

    // Listening.
    QCoro::Task<> startMeetingWithPermissions();
    void beginCapture(const STTVocabulary &vocabulary);
    void handleListeningStatus(const QString &status, const QUuid &generation);
    void handleTranscript(const QString &transcript, const QString &latestLine, const QUuid &generation);
    std::optional<QString> serviceRefusal() const;
    void failStart(const QString &message);
    void reportStartMessage(const QString &message);
    void startSessionTimer();
    void stopSessionTimer();
    void updateModeSuggestion();
    void refreshMeetingAudioPresentation();
    void clearScreenRecordingHint();
    void refreshPermissionHint();
    void setListening(bool listening);
    void setSystemAudioActive(bool active);
    void setShowExportPrompt(bool show);
    void setTranscript(const QString &transcript, const QString &latestLine);

    // The question queue.
    DrainContext drainContext() const;
    void applyQueue(const QuestionQueueOutcome &outcome);
    void updateQuestionPill();
    QStringList detectedQuestionsForSelection() const;
    // The newest question-bearing line arrived less than 45 s ago.
    bool detectedQuestionIsFresh() const;
    QCoro::Task<> sendDetectedQuestion(QString question);
    void finishInFlightQueueAnswer(const std::optional<QUuid> &assistantID);
    void rollbackInFlightQueueAnswer(const std::optional<QUuid> &assistantID);
    void bindQueueAnswer(const QUuid &assistantID);
    bool consumeAssistDebounce();
    void updateDynamicActions();
    void showIdleHint(const QString &text);
    void setDetectedQuestion(const QString &line, bool show);
    void forceDisableProtectedState();
    void finishLiveNotes();

    // Capture & Solve.
    QCoro::Task<> solveSelectedRegion(QRect rect, ScreenCaptureService::DisplayGeometry display, QUuid generation);
    void setCaptureSolvePhase(CaptureSolvePhase phase);
    void setCaptureSolveError(const std::optional<QString> &error);
    QString idleStatus() const;

    bool appendToMessage(const QUuid &id, const QString &text);
    void removeMessages(const std::function<bool(const ChatMessage &)> &predicate);
    std::optional<qsizetype> indexOf(const QUuid &id) const;
    double absoluteNow() const;

    Services m_services;
    QPointer<MainWindowController> m_windowController;
    bool m_hadFeatureAccess = false;
    ChatMessageListModel *m_messageList = nullptr;
    LiveMeetingNotes *m_liveNotes = nullptr;
    // Nothing starts a screen watch yet: every decision about it ends in stop().
    ScreenWatchService m_screenWatch;
    QString m_status;
    QString m_assistClientSessionID;
    std::optional<QString> m_assistContextOwnerID;
    QString m_input;
    bool m_pendingSubmission = false;
    quint64 m_submission = 0; // the typed question whose flow holds m_pendingSubmission
    bool m_isLoading = false;
    QList<ChatMessage> m_messages;
    std::optional<QUuid> m_streamingAssistantID;
    std::optional<QString> m_interruptedQuestion;
    QHash<QUuid, std::shared_ptr<ChatLatencyLedger>> m_latencyLedgers;
    QHash<QUuid, RequestOrigin> m_requestOrigins;
    CaptureSelectionMemory m_captureSelection;
    TypedChatSubmitGuard m_typedSubmitGuard{0.4};
    std::optional<qint64> m_assistLoadingStartedAtMs;
    CancelToken m_answerCancel; // the answer being prepared or streamed; a stop cancels it
    StreamingTextBuffer *m_stream = nullptr;
    ClockTimer *m_watchdog = nullptr;
    qint64 m_watchdogStartMs = 0;
    std::optional<qint64> m_watchdogLastProgressMs;
    bool m_firstTokenSeen = false;

    // Listening.
    bool m_meetingMode = false;
    bool m_meetingListening = false;
    bool m_systemAudioActive = false;
    QString m_meetingStatusMessage;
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

    // Detected questions and quick actions.
    QuestionQueueState m_queue;
    std::optional<QDateTime> m_detectedQuestionAt;
    ClockTimer *m_detectedExpiry = nullptr;
    QString m_detectedQuestionLine;
    bool m_showQuestionDetected = false;
    int m_questionQueueDepth = 0;
    QList<DynamicAction> m_dynamicActions;
    bool m_showAssistIdleHint = false;
    QString m_assistIdleHintText = QStringLiteral("How may I assist you?");
    double m_lastAssistRequestAt = 0;

    // Screen context and Capture & Solve.
    CaptureSolvePhase m_captureSolvePhase = CaptureSolvePhase::idle;
    std::optional<QString> m_captureSolveError;
    QString m_captureSolveEditedText;
    QUuid m_captureSolveGeneration = QUuid::createUuid();
    bool m_isCapturingScreen = false;
    bool m_lastAssistViewedScreen = false;
};
