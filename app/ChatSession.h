#pragma once

#include "app/AppServices.h"
#include "app/ChatMessage.h"
#include "assist/AssistErrorPolicy.h"
#include "assist/AssistEvidence.h"
#include "assist/AssistResult.h"
#include "assist/CaptureSelectionMemory.h"
#include "assist/TypedChatSubmitGuard.h"
#include "support/CancelToken.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

class AppState;
class CaptureSolveState;
class ChatLatencyLedger;
class ChatMessageListModel;
class ClockTimer;
class ListeningState;
class QuestionsState;
class StreamingTextBuffer;

// The chat of the overlay: its messages, the composer text, and the answer pipeline that asks a question
// and streams its answer in, one answer at a time.
class ChatSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ChatSession is owned by the app state")
    Q_PROPERTY(QString assistClientSessionID READ assistClientSessionID NOTIFY assistClientSessionIDChanged)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY messagesChanged)
    Q_PROPERTY(QString lastAnswerText READ lastAnswerText NOTIFY messagesChanged)
    Q_PROPERTY(QAbstractItemModel *messageList READ messageList CONSTANT)
    Q_PROPERTY(QString streamingAssistantID READ streamingAssistantIDText NOTIFY streamingAssistantIDChanged)
    Q_PROPERTY(QString interruptedQuestion READ interruptedQuestionText NOTIFY interruptedQuestionChanged)
    Q_PROPERTY(bool supportsRevision READ supportsRevision NOTIFY messagesChanged)
public:
    // The sending of one question, as every entry point describes it.
    struct Question {
        QString text;            // the prompt sent
        QString displayUserText; // the question shown in the chat
        QString cloudAction = QStringLiteral("direct_chat");
        // The answer this one takes the place of, under that answer's own question, and how it is revised
        // (the revision's wire value).
        struct Revising {
            QUuid answerID;
            QString kind;
        };
        std::optional<Revising> revises;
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
    // The meeting documents' excerpts for services that take no whole documents.
    static constexpr int legacyExcerptCharacters = 8000;

    // The siblings are members of the same app state: they are only stored here, not used, while it is built.
    ChatSession(AppState &app, AppServices services, ListeningState &listening, QuestionsState &questions,
                CaptureSolveState &capture);
    ~ChatSession() override;

    QString assistClientSessionID() const { return m_assistClientSessionID; }
    std::optional<QString> assistContextOwnerID() const { return m_assistContextOwnerID; }
    void setAssistContextOwnerID(const std::optional<QString> &owner) { m_assistContextOwnerID = owner; }
    // A new client session with an empty chat.
    void startNewSession();
    // The messages go (the client session stays): the chat of an ended meeting, which its record keeps.
    void releaseMessages();
    // A stored meeting's client session and chat.
    void restoreSession(const QString &sessionID, const QList<ChatMessage> &messages);
    QString input() const { return m_input; }
    void setInput(const QString &input);
    bool isLoading() const { return m_isLoading; }
    std::optional<QUuid> streamingAssistantID() const { return m_streamingAssistantID; }
    QString streamingAssistantIDText() const;
    std::optional<QString> interruptedQuestion() const { return m_interruptedQuestion; }
    QString interruptedQuestionText() const { return m_interruptedQuestion.value_or(QString()); }
    const QList<ChatMessage> &messages() const { return m_messages; }
    // The chat as the meeting's record keeps it: an answer being revised stays as it was until its revision
    // has settled.
    QList<ChatMessage> recordedMessages() const;
    // Record entries the chat has taken back for good (the failures said under an answer it mended).
    const QSet<QUuid> &withdrawnRecordIDs() const { return m_withdrawnRecordIDs; }
    int messageCount() const { return int(m_messages.size()); }
    QString lastAnswerText() const;
    QAbstractItemModel *messageList() const;
    bool supportsRevision() const;
    std::optional<qsizetype> indexOf(const QUuid &id) const;

    // A typed or displayed question is being handed to the answer pipeline.
    bool pendingSubmission() const { return m_pendingSubmission; }
    void setPendingSubmission(bool pending) { m_pendingSubmission = pending; }

    Q_INVOKABLE void submitTypedQuestion();
    QCoro::Task<> sendUserMessage(Question question);
    void cancelInFlightAssist();
    void handleAssistFailure(const AssistFailure &failure, const std::optional<QUuid> &assistantID,
                             bool intentionalCancel);
    // Cancels a loading state that has been stuck for more than 180 s.
    void recoverStaleAssistIfNeeded();
    // Accepts an assist request unless an answer is still loading.
    bool consumeAssistDebounce();

    Q_INVOKABLE void reviseAnswer(const QString &messageID, const QString &revision)
    {
        reviseAnswerFlow(messageID, revision);
    }
    Q_INVOKABLE void dismissRepair(const QString &messageID);

    // The label under an answer, and its parts.
    QString cloudModelLabel(const AssistResult &result) const;
    static QString cloudTimingLabel(const AssistResult &result);
    static QString promptLayerLabel(const AssistResult &result);

signals:
    void assistClientSessionIDChanged(const QString &sessionID);
    void inputChanged();
    void isLoadingChanged();
    void messagesChanged();
    void streamingAssistantIDChanged();
    void interruptedQuestionChanged();

private:
    QCoro::Task<> reviseAnswerFlow(QString messageID, QString revision);

    // An answer under revision, kept until its revision settles: a revision that ends with nothing to show
    // gives it back its place.
    struct RevisedAnswer {
        ChatMessage answer;
        QString kind;
    };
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
    // Ends a failed answer: the error, when one is reported, stands where the answer was asked for (in its
    // place when the answer goes, else right after what it kept).
    void failAnswer(const AssistFailure &failure, const std::optional<QUuid> &assistantID, bool intentionalCancel,
                    bool dropsAnswer);
    void finalizeLedger(const QUuid &assistantID, int outcome, const std::optional<AssistResult> &result);

    void beginAssistLoading();
    // Leaves the loading state. The line then says `outcome` (a refusal, an error, a cancellation); without one
    // it comes to rest on `ready`, else on listening or ready.
    void endAssistLoading(const std::optional<QString> &outcome, const std::optional<QString> &ready = std::nullopt);
    void beginStreaming(const QUuid &assistantID);
    void appendStreamingDelta(const QString &text, const QUuid &assistantID);
    void endStreaming(const QUuid &assistantID);
    void startAssistWatchdog();
    void fireAssistWatchdog();
    void setLoading(bool loading);
    void setStreamingAssistantID(const std::optional<QUuid> &id);
    void setInterruptedQuestion(const std::optional<QString> &question);

    // Takes the entry of an answer that ends with nothing to show out of the chat; a revision's gives the
    // answer it revised back its place.
    void dropAnswer(const QUuid &id);
    // Whether the entry `id` revises an answer that its failure gives back (not an error said in its place).
    bool revisesKeptAnswer(const QUuid &id) const;
    // The failures said under the answer at `index` (the error entries right after it) go, from the record too.
    void withdrawErrorsAfter(qsizetype index);
    bool appendToMessage(const QUuid &id, const QString &text);
    // Puts a message in the place of the entry at `index`; the meeting record keeps it as that entry.
    void replaceEntry(qsizetype index, ChatMessage message);
    // The text of the last question before the entry at `index`.
    std::optional<QString> questionBefore(qsizetype index) const;
    double absoluteNow() const;

    AppState &m_app;
    AppServices m_services;
    ListeningState &m_listening;
    QuestionsState &m_questions;
    CaptureSolveState &m_capture;
    ChatMessageListModel *m_messageList = nullptr;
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
    QHash<QUuid, RevisedAnswer> m_revised; // by the id of the revision's entry
    QSet<QUuid> m_withdrawnRecordIDs;
    CaptureSelectionMemory m_captureSelection;
    TypedChatSubmitGuard m_typedSubmitGuard{0.4};
    double m_lastAssistRequestAt = 0;
    std::optional<qint64> m_assistLoadingStartedAtMs;
    CancelToken m_answerCancel; // the answer being prepared or streamed; a stop cancels it
    StreamingTextBuffer *m_stream = nullptr;
    ClockTimer *m_watchdog = nullptr;
    qint64 m_watchdogStartMs = 0;
    std::optional<qint64> m_watchdogLastProgressMs;
    bool m_firstTokenSeen = false;
};
