/*
 * Moves the spoken-question queue from one state to the next: each step works on its own copy of
 * the state and returns it with the effects the caller must carry out. Clauses enter through
 * ingest; beginAnswer or consumeSpecific puts one question into the single in-flight slot under a
 * new ticket; answerSucceeded, answerFailed or answerSuperseded empties the slot again. In
 * between, bind can tie the answer to its chat message. The caller must keep the returned state
 * and pass it to the next step, or the change is lost.
 */
#include "assist/QuestionQueueReducer.h"

#include <algorithm>

namespace {

constexpr qsizetype maxPending = 8;
constexpr qsizetype maxAnswered = 8;
constexpr qint64 recentlyAnsweredMs = 120'000;

// The queue stores texts rather than keys, so each entry's key is worked out again here.
bool isPending(const QuestionQueueState &state, const QString &key)
{
    return std::any_of(state.pending.cbegin(), state.pending.cend(),
                       [&](const QString &question) { return QuestionQueueState::key(question) == key; });
}

void mark(QuestionQueueState &state, const QString &key, const QDateTime &now)
{
    // Removing the older entry first keeps one per key and moves a repeated question to the end,
    // so trimming from the front drops the one started longest ago. A ninth key therefore pushes
    // out the first, even inside its 120 s.
    state.answered.removeIf([&](const QuestionQueueState::AnsweredKey &entry) { return entry.key == key; });
    state.answered.append({key, now});
    if (state.answered.size() > maxAnswered) state.answered.remove(0, state.answered.size() - maxAnswered);
}

QuestionTicket issueTicket(QuestionQueueState &state)
{
    // Tokens start at 1, so a default ticket, with token 0, matches no issued one.
    return {state.nextToken++, state.generation};
}

bool owns(const QuestionQueueState &state, QuestionTicket ticket, const std::optional<QUuid> &assistantID)
{
    if (!state.inFlight || state.inFlight->ticket != ticket || ticket.generation != state.generation) return false;
    // A missing id on either side counts as a match, because a report may arrive before bind has
    // recorded one. Two different ids do not match.
    return !assistantID || !state.inFlight->assistantID || *assistantID == *state.inFlight->assistantID;
}

QuestionQueueOutcome finish(QuestionQueueState state, QuestionQueueEffects effects, DrainContext context)
{
    // Computed from the state as it will be returned, so callers must make all their changes
    // before calling this.
    effects.startDrainLoop = QuestionQueueReducer::canDrain(state, context);
    return {std::move(state), std::move(effects)};
}

// Each condition that leads to a stop also makes canDrain false, so a stop never asks for a new
// drain loop.
QuestionQueueOutcome stop(QuestionQueueState state, DrainStopReason reason, DrainContext context)
{
    QuestionQueueEffects effects;
    effects.drainStopped = reason;
    if (reason != DrainStopReason::busy) state.isDraining = false; // a busy stop leaves a running drain alone
    return finish(std::move(state), std::move(effects), context);
}

QuestionQueueOutcome unchanged(QuestionQueueState state)
{
    return {std::move(state), {}};
}

// Undoes a started answer. It bypasses finish, so startDrainLoop stays false; otherwise the
// question just put back at the front could be retried at once, over and over.
QuestionQueueOutcome rollback(QuestionTicket ticket, const std::optional<QUuid> &assistantID, QuestionQueueState state,
                              DrainStopReason reason)
{
    if (!owns(state, ticket, assistantID)) return unchanged(std::move(state));
    // Copied before the reset, since the key and question are still needed below.
    const QuestionQueueState::InFlight inFlight = *state.inFlight;
    state.inFlight.reset();
    state.isDraining = false;
    // Forget the answer, so the question may be asked again at once.
    state.answered.removeIf([&](const QuestionQueueState::AnsweredKey &entry) { return entry.key == inFlight.key; });
    // The same question may have been ingested again during a long answer, once its 120 s had
    // passed, hence the check against a second copy.
    if (inFlight.restoreToQueue && !isPending(state, inFlight.key)) state.pending.prepend(inFlight.question);
    QuestionQueueEffects effects;
    effects.refreshPill = true;
    effects.drainStopped = reason;
    return {std::move(state), std::move(effects)};
}

} // namespace

namespace QuestionQueueReducer {

bool canDrain(const QuestionQueueState &state, DrainContext context)
{
    return context.autoDrainEnabled && !context.isLoading && !state.inFlight && state.burstClauses.isEmpty() &&
           !state.pending.isEmpty();
}

bool wasRecentlyAnswered(const QString &key, const QuestionQueueState &state, const QDateTime &now)
{
    return std::any_of(state.answered.cbegin(), state.answered.cend(), [&](const QuestionQueueState::AnsweredKey &e) {
        // If `now` lies before the recorded time, the difference is negative and still counts as
        // recent.
        return e.key == key && e.at.msecsTo(now) <= recentlyAnsweredMs;
    });
}

QuestionQueueOutcome ingest(const QStringList &clauses, QuestionQueueState state, DrainContext context,
                            const QDateTime &now)
{
    QStringList accepted;
    for (const QString &clause : clauses) {
        const QString question = clause.trimmed();
        if (question.isEmpty()) continue;
        const QString key = QuestionQueueState::key(question);
        // Accepted clauses join `pending` inside this loop, so a repeat within the same batch is
        // caught here too.
        if (key.isEmpty() || wasRecentlyAnswered(key, state, now) || isPending(state, key)) continue;
        // Compared with >= because a rollback can put a question back onto a full queue and leave
        // 9 pending.
        if (state.pending.size() >= maxPending) continue; // the newest is dropped, nothing is evicted
        state.pending.append(question);
        accepted.append(question);
    }
    QuestionQueueEffects effects;
    effects.refreshPill = true;
    if (!accepted.isEmpty()) {
        // While burstClauses holds anything canDrain is false, so the step that accepts clauses
        // doesn't start a drain itself. The owner has to empty the list first.
        state.burstClauses += accepted;
        effects.scheduleGrouping = true;
        effects.clearIdleHint = true;
    }
    return finish(std::move(state), std::move(effects), context);
}

QuestionQueueOutcome beginAnswer(AnswerTrigger trigger, QuestionQueueState state, DrainContext context,
                                 const QDateTime &now)
{
    const bool drain = trigger == AnswerTrigger::drain;
    // An answer in flight blocks both triggers. The other three guards apply to drain steps only,
    // so a single request goes ahead with auto-drain off, while loading or before grouping. Their
    // order decides which reason is reported.
    if (state.inFlight) return stop(std::move(state), DrainStopReason::busy, context);
    if (drain && !context.autoDrainEnabled) return stop(std::move(state), DrainStopReason::disabled, context);
    if (drain && context.isLoading) return stop(std::move(state), DrainStopReason::busy, context);
    if (drain && !state.burstClauses.isEmpty())
        return stop(std::move(state), DrainStopReason::groupingPending, context);
    if (state.pending.isEmpty()) return stop(std::move(state), DrainStopReason::empty, context);

    const QString question = state.pending.takeFirst();
    const QuestionTicket ticket = issueTicket(state);
    const QString key = QuestionQueueState::key(question);
    // Marked at the start rather than on success, so the same question heard again during its
    // answer is not queued.
    if (!key.isEmpty()) mark(state, key, now);
    state.inFlight = QuestionQueueState::InFlight{ticket, question, key, std::nullopt, drain, true};
    state.isDraining = drain;

    QuestionQueueEffects effects;
    effects.refreshPill = true;
    effects.clearIdleHint = true;
    effects.answer = AnswerRequest{ticket, question, groupedAnswerPrompt(question), drain};
    return finish(std::move(state), std::move(effects), context);
}

// Answers a question picked by the caller, which need not be pending and is not refused for having
// been answered recently.
QuestionQueueOutcome consumeSpecific(const QString &question, QuestionQueueState state, DrainContext context,
                                     const QDateTime &now)
{
    const QString key = QuestionQueueState::key(question);
    if (key.isEmpty()) return finish(std::move(state), {}, context);

    if (!state.inFlight) {
        // Must be read before the removal below. It becomes restoreToQueue, so a failed answer
        // goes back to the queue only if it came from there.
        const bool wasPending = isPending(state, key);
        state.pending.removeIf([&](const QString &entry) { return QuestionQueueState::key(entry) == key; });
        const QuestionTicket ticket = issueTicket(state);
        mark(state, key, now);
        state.inFlight = QuestionQueueState::InFlight{ticket, question, key, std::nullopt, false, wasPending};
        QuestionQueueEffects effects;
        effects.refreshPill = true;
        effects.clearIdleHint = true;
        effects.answer = AnswerRequest{ticket, question, question, false};
        return finish(std::move(state), std::move(effects), context);
    }

    if (context.autoDrainEnabled && state.inFlight->isDrainStep) {
        // A drain is running: move the chosen question up to be answered next.
        QuestionQueueEffects effects;
        // Nothing changes if the chosen question is the one being answered, is not pending or is
        // already first. Otherwise, with A, B, C pending, choosing C gives C, A, B.
        if (state.inFlight->key != key) {
            const auto it = std::find_if(state.pending.begin(), state.pending.end(),
                                         [&](const QString &entry) { return QuestionQueueState::key(entry) == key; });
            if (it != state.pending.end() && it != state.pending.begin()) {
                state.pending.move(it - state.pending.begin(), 0);
                effects.refreshPill = true;
            }
        }
        return finish(std::move(state), std::move(effects), context);
    }
    return stop(std::move(state), DrainStopReason::busy, context);
}

QuestionQueueOutcome bind(QuestionTicket ticket, const QUuid &assistantID, QuestionQueueState state)
{
    // Once an id is bound, owns rejects a different one, so the first binding stands.
    if (owns(state, ticket, assistantID)) state.inFlight->assistantID = assistantID;
    return unchanged(std::move(state));
}

QuestionQueueOutcome answerSucceeded(QuestionTicket ticket, const std::optional<QUuid> &assistantID,
                                     QuestionQueueState state, DrainContext context)
{
    if (!owns(state, ticket, assistantID)) return unchanged(std::move(state));
    state.inFlight.reset();
    QuestionQueueEffects effects;
    effects.refreshPill = true;
    // With questions left, isDraining keeps its value and finish decides whether the next drain
    // step may start. The answered entry stays, which holds off repeats.
    if (state.pending.isEmpty()) {
        effects.queueDrained = true;
        state.isDraining = false;
    }
    return finish(std::move(state), std::move(effects), context);
}

QuestionQueueOutcome answerFailed(QuestionTicket ticket, const std::optional<QUuid> &assistantID,
                                  QuestionQueueState state)
{
    return rollback(ticket, assistantID, std::move(state), DrainStopReason::failure);
}

QuestionQueueOutcome answerSuperseded(QuestionTicket ticket, const std::optional<QUuid> &assistantID,
                                      QuestionQueueState state)
{
    return rollback(ticket, assistantID, std::move(state), DrainStopReason::superseded);
}

QuestionQueueOutcome reset(const QuestionQueueState &state)
{
    QuestionQueueState fresh;
    // A late report from before the reset carries the old generation and is ignored. Keeping the
    // token counters also means no token is issued twice: after ticket 5 of generation 0, the next
    // is ticket 6 of generation 1.
    fresh.generation = state.generation + 1;
    fresh.nextToken = state.nextToken;
    fresh.nextBurstToken = state.nextBurstToken;
    QuestionQueueEffects effects;
    effects.refreshPill = true;
    effects.drainStopped = DrainStopReason::reset;
    return {std::move(fresh), std::move(effects)};
}

QString groupedAnswerPrompt(const QString &question)
{
    QStringList pieces;
    for (const QString &line : question.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        qsizetype end = line.size();
        const auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (start < end && isBlank(line.at(start)))
            ++start;
        while (end > start && isBlank(line.at(end - 1)))
            --end;
        pieces.append(line.mid(start, end - start));
    }
    // A single line is returned untouched, surrounding blanks included. "What is a heap?\nWhy use
    // it?" gives two pieces, numbered "1. What is a heap?" and "2. Why use it?".
    if (pieces.size() < 2) return question;
    QStringList numbered;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        numbered.append(QString::number(i + 1) + QStringLiteral(". ") + pieces[i]);
    return QStringLiteral("Answer every numbered question below in order, using matching numbered sections. "
                          "Do not omit any question.\n\n") +
           numbered.join(QLatin1Char('\n'));
}

} // namespace QuestionQueueReducer
