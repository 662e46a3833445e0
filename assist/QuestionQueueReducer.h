#pragma once

#include "assist/QuestionQueueState.h"

#include <optional>

// What the caller knows when it asks the queue for a step.
struct DrainContext {
    bool autoDrainEnabled = false; // answer queued questions one after another without a click
    bool isLoading = false;        // an answer request is already in progress
};

enum class AnswerTrigger { single, drain };

enum class DrainStopReason { empty, failure, superseded, reset, disabled, busy, groupingPending };

// What the caller sends to the answer service for a queued question.
struct AnswerRequest {
    QuestionTicket ticket;
    QString displayText; // shown in the chat as the user's message
    QString prompt;      // sent as the question
    bool isDrainStep = false;

    bool operator==(const AnswerRequest &) const = default;
};

struct GroupingRequest {
    QuestionBurstTicket ticket;
    QStringList clauses;

    bool operator==(const GroupingRequest &) const = default;
};

// The caller's duties after a step, applied in field order.
struct QuestionQueueEffects {
    bool refreshPill = false;      // refresh the detected-question display
    bool scheduleGrouping = false; // new clauses were recorded in burstClauses
    bool clearIdleHint = false;
    bool queueDrained = false; // an answer finished and nothing is pending
    std::optional<AnswerRequest> answer;
    std::optional<GroupingRequest> groupingRequest;
    bool startDrainLoop = false;
    std::optional<DrainStopReason> drainStopped; // why no drain step started (informational)

    bool operator==(const QuestionQueueEffects &) const = default;
};

struct QuestionQueueOutcome {
    QuestionQueueState state;
    QuestionQueueEffects effects;

    bool operator==(const QuestionQueueOutcome &) const = default;
};

// Pure steps of the spoken-question queue: no clock (the caller passes the time), no I/O, no state of its
// own. Every report about an answer carries its ticket and is ignored unless that ticket still owns the
// answer in flight.
namespace QuestionQueueReducer {

QuestionQueueOutcome ingest(const QStringList &clauses, QuestionQueueState state, DrainContext context,
                            const QDateTime &now);
QuestionQueueOutcome beginAnswer(AnswerTrigger trigger, QuestionQueueState state, DrainContext context,
                                 const QDateTime &now);
QuestionQueueOutcome consumeSpecific(const QString &question, QuestionQueueState state, DrainContext context,
                                     const QDateTime &now);
QuestionQueueOutcome bind(QuestionTicket ticket, const QUuid &assistantID, QuestionQueueState state);
QuestionQueueOutcome answerSucceeded(QuestionTicket ticket, const std::optional<QUuid> &assistantID,
                                     QuestionQueueState state, DrainContext context);
QuestionQueueOutcome answerFailed(QuestionTicket ticket, const std::optional<QUuid> &assistantID,
                                  QuestionQueueState state);
QuestionQueueOutcome answerSuperseded(QuestionTicket ticket, const std::optional<QUuid> &assistantID,
                                      QuestionQueueState state);
QuestionQueueOutcome reset(const QuestionQueueState &state);

bool canDrain(const QuestionQueueState &state, DrainContext context);
// Answered at most 120 s before `now` (exactly 120 s still counts).
bool wasRecentlyAnswered(const QString &key, const QuestionQueueState &state, const QDateTime &now);
// A question of several lines becomes a numbered list with an instruction to answer each in order.
QString groupedAnswerPrompt(const QString &question);

} // namespace QuestionQueueReducer
