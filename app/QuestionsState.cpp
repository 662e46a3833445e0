/*
 * Turns committed transcript lines into a queue of detected questions and sends the one the user
 * picks to the chat. Queue decisions come from QuestionQueueReducer, whose outcomes pass through
 * applyQueue, which stores the new state and then carries out its effects. The pill and the action
 * chips are derived from that queue, the age of the newest question and the listening state. An
 * answer in flight is tracked by its ticket from sendDetectedQuestion until it is reported
 * finished or rolled back.
 */
#include "app/QuestionsState.h"

#include "app/AppState.h"

#include "account/AuthService.h"
#include "account/FeatureAccess.h"
#include "assist/DynamicActionDetector.h"
#include "assist/QuestionAnalyzer.h"
#include "assist/ServerCapabilities.h"
#include "interview/InterviewCoordinator.h"
#include "records/LiveMeetingNotes.h"
#include "settings/ModeStore.h"
#include "support/Clock.h"
#include "support/Logging.h"
#include "support/Text.h"

#include <QSet>

QuestionsState::QuestionsState(AppState &app, AppServices services, ChatSession &chat, ListeningState &listening,
                               CaptureSolveState &capture)
    : QObject(&app)
    , m_app(app)
    , m_services(services)
    , m_chat(chat)
    , m_listening(listening)
    , m_capture(capture)
    , m_detectedExpiry(new ClockTimer(services.clock, this))
{
    m_detectedExpiry->setSingleShot(true);
    // Expiry drops only the waiting questions; an answer in flight stays in the queue state. The
    // pill must be refreshed here because nothing else runs when a question merely grows old.
    connect(m_detectedExpiry, &ClockTimer::timeout, this, [this] {
        m_queue.pending.clear();
        updateQuestionPill();
    });
}

DrainContext QuestionsState::drainContext() const
{
    // Questions are answered only when the user asks: automatic draining stays off.
    return DrainContext{false, m_chat.isLoading()};
}

void QuestionsState::handleCommittedTranscriptLine(const QString &line)
{
    // The interview and the live notes get every committed line, so this comes before the early
    // returns for lines without new questions.
    m_services.interviews.ingest(line);
    m_app.liveNotes()->ingest(line);
    const QList<SpokenQuestion> found = QuestionAnalyzer::analyze(line);
    if (found.isEmpty()) return;
    QStringList clauses;
    for (const SpokenQuestion &question : found)
        clauses << question.text;
    const QDateTime now = m_services.clock.now();
    // A line is dropped only when all its clauses were recently answered. With two clauses, one
    // answered and one new, both go on to the reducer.
    const bool allAnswered = std::all_of(clauses.cbegin(), clauses.cend(), [this, &now](const QString &clause) {
        return QuestionQueueReducer::wasRecentlyAnswered(QuestionQueueState::key(clause), m_queue, now);
    });
    if (allAnswered) return;
    m_queue.pending.clear(); // the newest line replaces the questions still waiting
    m_detectedQuestionAt = now;
    // Restarting the timer together with the timestamp gives the newest line a full lifetime,
    // whatever was left of the previous one.
    m_detectedExpiry->start(detectedQuestionLifetimeMs);
    applyQueue(QuestionQueueReducer::ingest(clauses, m_queue, drainContext(), now));
}

void QuestionsState::applyQueue(const QuestionQueueOutcome &outcome)
{
    // The state is stored before the effects run, because the pill and the selection below read
    // m_queue.
    m_queue = outcome.state;
    setQuestionQueueDepth(int(m_queue.depth()));
    if (outcome.effects.clearIdleHint && m_showAssistIdleHint) setIdleHint(false, m_assistIdleHintText);
    if (outcome.effects.refreshPill) updateQuestionPill();
    if (outcome.effects.scheduleGrouping) m_queue.burstClauses.clear(); // grouping is not carried out
    // The hint's text is cleared too, but only when no fresh question is left to pick.
    if (outcome.effects.queueDrained && detectedQuestionsForSelection().isEmpty()) setIdleHint(false, QString());
}

void QuestionsState::setDetectedQuestion(const QString &line, bool show)
{
    if (m_detectedQuestionLine == line && m_showQuestionDetected == show) return;
    m_detectedQuestionLine = line;
    m_showQuestionDetected = show;
    emit detectedQuestionChanged();
}

void QuestionsState::setQuestionQueueDepth(int depth)
{
    if (m_questionQueueDepth == depth) return;
    m_questionQueueDepth = depth;
    emit questionQueueDepthChanged();
}

void QuestionsState::setIdleHint(bool show, const QString &text)
{
    if (m_showAssistIdleHint == show && m_assistIdleHintText == text) return;
    m_showAssistIdleHint = show;
    m_assistIdleHintText = text;
    emit idleHintChanged();
}

void QuestionsState::updateQuestionPill()
{
    // A pill refresh narrows the published depth to 0 or 1, since only the newest question is
    // offered: three pending clauses still show as 1.
    setQuestionQueueDepth(m_queue.pending.isEmpty() ? 0 : 1);
    if (!m_queue.pending.isEmpty() && detectedQuestionIsFresh())
        setDetectedQuestion(m_queue.pending.last(), true);
    else
        setDetectedQuestion(QString(), false);
    // The chips come last because the detector may be given the pill's line just set.
    updateDynamicActions();
}

bool QuestionsState::detectedQuestionIsFresh() const
{
    // The limit is exclusive: a question is fresh at 44999 ms and stale at 45000 ms. Without a
    // timestamp nothing is fresh.
    return m_detectedQuestionAt && m_detectedQuestionAt->msecsTo(m_services.clock.now()) < detectedQuestionLifetimeMs;
}

QStringList QuestionsState::detectedQuestionsForSelection() const
{
    // Holds at most one question, and none once listening stops, even if a fresh one is still
    // pending.
    if (m_listening.meetingListening() && !m_queue.pending.isEmpty() && detectedQuestionIsFresh())
        return {m_queue.pending.last()};
    return {};
}

void QuestionsState::resetQuestionQueue()
{
    m_detectedExpiry->stop();
    // Cleared before the queue is applied, so a pill refresh during the reset finds nothing fresh.
    m_detectedQuestionAt.reset();
    applyQueue(QuestionQueueReducer::reset(m_queue));
    // Runs last because applying the reset may blank the hint text, and this puts the default
    // back.
    setIdleHint(false, QStringLiteral("How may I assist you?"));
}

QCoro::Task<> QuestionsState::answerSpecificDetectedQuestionFlow(QString question)
{
    // Access is checked before the debounce is consumed, so a refused request does not use it up.
    // The question is taken by value because the flow can outlive the caller's string.
    if (!m_app.requireAppFeatures(AppFeature::assist)) co_return;
    if (!m_chat.consumeAssistDebounce()) co_return;
    const QString trimmed = question.trimmed();
    if (trimmed.isEmpty()) co_return;
    m_app.bringOverlayToFront();
    co_await sendDetectedQuestion(trimmed);
}

QCoro::Task<> QuestionsState::sendDetectedQuestion(QString question)
{
    // This object may be destroyed while the send is awaited, so the pointer is checked before any
    // member is touched again.
    QPointer self(this);
    const QuestionQueueOutcome outcome =
        QuestionQueueReducer::consumeSpecific(question, m_queue, drainContext(), m_services.clock.now());
    // The outcome is stored before sending, so that reports arriving during the send find the
    // answer in flight.
    applyQueue(outcome);
    const std::optional<AnswerRequest> answer = outcome.effects.answer;
    if (!answer) co_return;
    ChatSession::Question asked;
    asked.text = answer->prompt;
    asked.displayUserText = answer->displayText;
    asked.skipCache = true;
    asked.inputSource = QStringLiteral("detected");
    asked.source = QStringLiteral("quick_action");
    co_await m_chat.sendUserMessage(asked);
    if (!self) co_return;
    // Comparing tickets leaves a different answer alone if it took the slot during the send.
    if (m_queue.inFlight && m_queue.inFlight->ticket == answer->ticket) {
        // The answer ended without reporting back; free the queue so later answers are not blocked.
        qCCritical(lcQuestionQueue, "queue_terminal_safety_net_fired ticket=%llu generation=%lld",
                   static_cast<unsigned long long>(answer->ticket.token),
                   static_cast<long long>(answer->ticket.generation));
        applyQueue(QuestionQueueReducer::answerFailed(answer->ticket, std::nullopt, m_queue));
    }
}

void QuestionsState::bindQueueAnswer(const QUuid &assistantID)
{
    // Only the first message id is bound; once the answer in flight has one, later calls change
    // nothing.
    if (m_queue.inFlight && !m_queue.inFlight->assistantID)
        applyQueue(QuestionQueueReducer::bind(m_queue.inFlight->ticket, assistantID, m_queue));
}

void QuestionsState::finishInFlightQueueAnswer(const std::optional<QUuid> &assistantID)
{
    if (m_queue.inFlight)
        applyQueue(
            QuestionQueueReducer::answerSucceeded(m_queue.inFlight->ticket, assistantID, m_queue, drainContext()));
    // Refreshed even when nothing was in flight, since applyQueue does so only if the outcome asks
    // for it.
    updateQuestionPill();
}

void QuestionsState::rollbackInFlightQueueAnswer(const std::optional<QUuid> &assistantID)
{
    if (m_queue.inFlight)
        applyQueue(QuestionQueueReducer::answerFailed(m_queue.inFlight->ticket, assistantID, m_queue));
    updateQuestionPill();
}

void QuestionsState::submitDisplayedQuestion()
{
    if (!m_app.requireAppFeatures(AppFeature::assist)) return;
    if (m_chat.isLoading() || m_chat.pendingSubmission()) return;
    const QString line = m_detectedQuestionLine.trimmed();
    const bool listening = m_listening.meetingListening();
    if (listening && !line.isEmpty() && detectedQuestionIsFresh()) {
        // Set before the flow starts, so a second press during the send returns at the check
        // above.
        m_chat.setPendingSubmission(true);
        // The lambda captures nothing and takes parameters instead: parameters are kept in the
        // coroutine's frame, while captures would vanish with the temporary lambda at the first
        // suspension.
        [](QPointer<QuestionsState> self, QString question) -> QCoro::Task<> {
            co_await self->answerSpecificDetectedQuestionFlow(question);
            if (self) self->m_chat.setPendingSubmission(false);
        }(this, line);
        return;
    }
    showIdleHint(listening ? QStringLiteral("No question detected yet.")
                           : QStringLiteral("Start listening to detect questions."));
}

void QuestionsState::showIdleHint(const QString &text)
{
    m_app.setStatus(text);
    setIdleHint(true, text);
    m_services.clock.schedule(idleHintLifetimeMs, this, [this, text] {
        // A different hint shown in the meantime is left in place, as is one already hidden.
        if (m_assistIdleHintText != text || !m_showAssistIdleHint) return;
        setIdleHint(false, text);
    });
}

QCoro::Task<> QuestionsState::runDynamicActionFlow(QString actionID)
{
    const auto found = std::find_if(m_dynamicActions.cbegin(), m_dynamicActions.cend(),
                                    [&actionID](const DynamicAction &action) { return action.id == actionID; });
    if (found == m_dynamicActions.cend()) co_return;
    // Copied because the chip list can be replaced while the flow is suspended, which would leave
    // the iterator dangling.
    const DynamicAction action = *found;
    if (action.detectedQuestion && !action.detectedQuestion->isEmpty()) {
        co_await answerSpecificDetectedQuestionFlow(*action.detectedQuestion);
        co_return;
    }
    if (action.id == u"coding_answer") {
        co_await m_capture.startCaptureSolveFlow();
        co_return;
    }
    // These checks come after the two branches above because the question flow makes them itself;
    // running them earlier would consume the debounce twice for one press.
    if (!m_app.requireAppFeatures(AppFeature::assist)) co_return;
    if (!m_chat.consumeAssistDebounce()) co_return;
    m_app.bringOverlayToFront();
    ChatSession::Question asked;
    asked.text = action.prompt;
    asked.displayUserText = action.label;
    asked.cloudAction = action.cloudAction;
    asked.inputSource = m_services.capabilities.quickActionSource();
    asked.source = QStringLiteral("quick_action");
    co_await m_chat.sendUserMessage(asked);
}

void QuestionsState::updateDynamicActions()
{
    const QString modeId = m_services.modes.activeMode().id;
    const QStringList detected = detectedQuestionsForSelection();
    QList<DynamicAction> actions;
    // Without a selectable question the detector works from the transcript and the pill's line,
    // and its result is used uncut.
    if (detected.isEmpty()) {
        actions = DynamicActionDetector::detect(m_listening.liveTranscript(), m_listening.latestTranscriptLine(),
                                                modeId, m_detectedQuestionLine);
    } else {
        QSet<QString> seen;
        for (const QString &question : detected) {
            // The key serves both to skip duplicates and to form the chip's id, so the same
            // question keeps its id across updates and an unchanged list compares equal.
            const QString key = QuestionQueueState::key(question);
            if (key.isEmpty() || seen.contains(key)) continue;
            seen.insert(key);
            actions << DynamicAction{QStringLiteral("dq:") + key,           question,
                                     QStringLiteral("questionmark.circle"), question,
                                     QStringLiteral("direct_chat"),         question};
        }
        // The detector's general answer and coding chips are left out beside a question chip,
        // which already offers the answer.
        for (const DynamicAction &action : DynamicActionDetector::detect(
                 m_listening.liveTranscript(), m_listening.latestTranscriptLine(), modeId, detected.first()))
            if (action.id != u"answer" && action.id != u"coding_answer") actions << action;
        // Question chips were added first, so they survive the cut: one question and five other
        // actions leave the question and the first three.
        actions = actions.mid(0, 4);
    }
    if (actions == m_dynamicActions) return;
    m_dynamicActions = actions;
    emit dynamicActionsChanged();
}

void QuestionsState::clearDynamicActions()
{
    // Signals only when there was something to clear. The chips can return with the next update,
    // as the queue and transcript are untouched.
    if (m_dynamicActions.isEmpty()) return;
    m_dynamicActions.clear();
    emit dynamicActionsChanged();
}
