#pragma once

#include "app/ChatMessage.h"
#include "assist/AssistErrorPolicy.h"
#include "assist/AssistEvidence.h"
#include "assist/AssistResult.h"
#include "assist/CaptureSelectionMemory.h"
#include "assist/TypedChatSubmitGuard.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

class AuthService;
class ChatLatencyLedger;
class Clock;
class ClockTimer;
class CloudAssistClient;
class LiveSearchService;
class ModeStore;
class ServerCapabilities;
class SettingsStore;
class StreamingTextBuffer;
class UsageSessionReporter;

// The one main-thread state object through which the overlay and the services meet. Views bind to its
// properties; every rule that decides what they show lives here or in the services it owns.
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppState is created once at launch")
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString assistClientSessionID READ assistClientSessionID NOTIFY assistClientSessionIDChanged)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY messagesChanged)
    Q_PROPERTY(QString lastAnswerText READ lastAnswerText NOTIFY messagesChanged)
public:
    // The services the state talks to; they outlive it.
    struct Services {
        AuthService &auth;
        SettingsStore &settings;
        ModeStore &modes;
        CloudAssistClient &cloudAssist;
        LiveSearchService &liveSearch;
        ServerCapabilities &capabilities;
        UsageSessionReporter &usage;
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

    AppState(Services services, QObject *parent = nullptr);
    ~AppState() override;

    static AppState *shared();

    QString status() const { return m_status; }
    void setStatus(const QString &status);
    QString assistClientSessionID() const { return m_assistClientSessionID; }
    std::optional<QString> assistContextOwnerID() const { return m_assistContextOwnerID; }
    QString input() const { return m_input; }
    void setInput(const QString &input);
    bool isLoading() const { return m_isLoading; }
    bool meetingListening() const { return m_meetingListening; }
    std::optional<QUuid> streamingAssistantID() const { return m_streamingAssistantID; }
    std::optional<QString> interruptedQuestion() const { return m_interruptedQuestion; }
    const QList<ChatMessage> &messages() const { return m_messages; }
    int messageCount() const { return int(m_messages.size()); }
    QString lastAnswerText() const;

    // The account check (a new account, or signing out, starts a new chat session), then the base
    // status line for the current account.
    void refreshStatus();

    Q_INVOKABLE void submitTypedQuestion();
    QCoro::Task<> sendUserMessage(Question question);
    void cancelInFlightAssist();
    // Cancels a loading state that has been stuck for more than 180 s.
    void recoverStaleAssistIfNeeded();

    // The label under an answer, and its parts.
    QString cloudModelLabel(const AssistResult &result) const;
    static QString cloudTimingLabel(const AssistResult &result);
    static QString promptLayerLabel(const AssistResult &result);

signals:
    void statusChanged();
    void assistClientSessionIDChanged(const QString &sessionID);
    void inputChanged();
    void isLoadingChanged();
    void messagesChanged();

private:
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

    bool appendToMessage(const QUuid &id, const QString &text);
    void removeMessages(const std::function<bool(const ChatMessage &)> &predicate);
    std::optional<qsizetype> indexOf(const QUuid &id) const;
    double absoluteNow() const;

    Services m_services;
    QString m_status;
    QString m_assistClientSessionID;
    std::optional<QString> m_assistContextOwnerID;
    QString m_input;
    bool m_pendingSubmission = false;
    bool m_isLoading = false;
    bool m_meetingListening = false;
    QList<ChatMessage> m_messages;
    std::optional<QUuid> m_streamingAssistantID;
    std::optional<QString> m_interruptedQuestion;
    QHash<QUuid, std::shared_ptr<ChatLatencyLedger>> m_latencyLedgers;
    QHash<QUuid, RequestOrigin> m_requestOrigins;
    CaptureSelectionMemory m_captureSelection;
    TypedChatSubmitGuard m_typedSubmitGuard{0.4};
    std::optional<qint64> m_assistLoadingStartedAtMs;
    StreamingTextBuffer *m_stream = nullptr;
    ClockTimer *m_watchdog = nullptr;
    qint64 m_watchdogStartMs = 0;
    std::optional<qint64> m_watchdogLastProgressMs;
    bool m_firstTokenSeen = false;
};
