#pragma once

#include "app/AppServices.h"
#include "assist/DynamicAction.h"
#include "assist/QuestionQueueReducer.h"
#include "assist/QuestionQueueState.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class AppState;
class CaptureSolveState;
class ChatSession;
class ClockTimer;
class ListeningState;

// The questions heard in the meeting and the quick actions: the question queue, the pill that shows the
// newest question, the action chips and the idle hint.
class QuestionsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("QuestionsState is owned by the app state")
    Q_PROPERTY(QString detectedQuestionLine READ detectedQuestionLine NOTIFY detectedQuestionChanged)
    Q_PROPERTY(bool showQuestionDetected READ showQuestionDetected NOTIFY detectedQuestionChanged)
    Q_PROPERTY(int questionQueueDepth READ questionQueueDepth NOTIFY questionQueueDepthChanged)
    Q_PROPERTY(bool showAssistIdleHint READ showAssistIdleHint NOTIFY idleHintChanged)
    Q_PROPERTY(QString assistIdleHintText READ assistIdleHintText NOTIFY idleHintChanged)
public:
    static constexpr qint64 detectedQuestionLifetimeMs = 45000;
    static constexpr qint64 idleHintLifetimeMs = 3000;

    // The siblings are members of the same app state: they are only stored here, not used, while it is built.
    QuestionsState(AppState &app, AppServices services, ChatSession &chat, ListeningState &listening,
                   CaptureSolveState &capture);

    QString detectedQuestionLine() const { return m_detectedQuestionLine; }
    bool showQuestionDetected() const { return m_showQuestionDetected; }
    int questionQueueDepth() const { return m_questionQueueDepth; }
    const QList<DynamicAction> &dynamicActions() const { return m_dynamicActions; }
    bool showAssistIdleHint() const { return m_showAssistIdleHint; }
    QString assistIdleHintText() const { return m_assistIdleHintText; }
    const QuestionQueueState &queue() const { return m_queue; }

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

    // What the answer pipeline reports about the queue's answer in flight.
    void applyQueue(const QuestionQueueOutcome &outcome);
    void finishInFlightQueueAnswer(const std::optional<QUuid> &assistantID);
    void rollbackInFlightQueueAnswer(const std::optional<QUuid> &assistantID);
    void bindQueueAnswer(const QUuid &assistantID);
    // A question is on its way: the hint that nothing was there to answer goes.
    void hideAssistIdleHint() { setIdleHint(false, m_assistIdleHintText); }

    // What listening changes.
    void setDetectedQuestion(const QString &line, bool show);
    void clearDynamicActions();
    void updateDynamicActions();

signals:
    void detectedQuestionChanged();
    void questionQueueDepthChanged();
    void dynamicActionsChanged();
    void idleHintChanged();

private:
    QCoro::Task<> runDynamicActionFlow(QString actionID);
    DrainContext drainContext() const;
    void updateQuestionPill();
    QStringList detectedQuestionsForSelection() const;
    // The newest question-bearing line arrived less than 45 s ago.
    bool detectedQuestionIsFresh() const;
    QCoro::Task<> sendDetectedQuestion(QString question);
    void showIdleHint(const QString &text);
    void setQuestionQueueDepth(int depth);
    void setIdleHint(bool show, const QString &text);

    AppState &m_app;
    AppServices m_services;
    ChatSession &m_chat;
    ListeningState &m_listening;
    CaptureSolveState &m_capture;
    QuestionQueueState m_queue;
    std::optional<QDateTime> m_detectedQuestionAt;
    ClockTimer *m_detectedExpiry = nullptr;
    QString m_detectedQuestionLine;
    bool m_showQuestionDetected = false;
    int m_questionQueueDepth = 0;
    QList<DynamicAction> m_dynamicActions;
    bool m_showAssistIdleHint = false;
    QString m_assistIdleHintText = QStringLiteral("How may I assist you?");
};
