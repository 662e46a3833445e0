// AppState: committed transcript lines, the detected-question queue, and the questions the user asks
// for (displayed, revised, quick actions).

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

namespace {

// How a revision is asked for: the value the answer service takes, or the instruction appended to the
// question when it cannot take one.
struct AnswerRevision {
    QString wireValue;
    // Empty for a plain regeneration, which asks the same question again.
    QString promptSuffix;
};

// An unknown name gives no value, which makes reviseAnswerFlow refuse the request.
std::optional<AnswerRevision> answerRevision(const QString &wireValue)
{
    if (wireValue == u"regenerate") return AnswerRevision{wireValue, QString()};
    if (wireValue == u"shorter")
        return AnswerRevision{
            wireValue, QStringLiteral("\n\nRewrite shorter — about half the length. Keep the essential points.")};
    if (wireValue == u"longer")
        return AnswerRevision{wireValue,
                              QStringLiteral("\n\nGive a bit more detail while staying speakable in a live call.")};
    if (wireValue == u"fix_code")
        return AnswerRevision{wireValue, QStringLiteral("\n\nCorrect the code only; keep the explanation.")};
    return std::nullopt;
}

} // namespace

DrainContext AppState::drainContext() const
{
    // Questions are answered only when the user asks: automatic draining stays off.
    return DrainContext{false, m_isLoading};
}

// The line goes to the interview record and the live notes before any question is looked for, so
// lines without a question are kept there too.
void AppState::handleCommittedTranscriptLine(const QString &line)
{
    m_services.interviews.ingest(line);
    m_liveNotes->ingest(line);
    const QList<SpokenQuestion> found = QuestionAnalyzer::analyze(line);
    if (found.isEmpty()) return;
    QStringList clauses;
    for (const SpokenQuestion &question : found)
        clauses << question.text;
    const QDateTime now = m_services.clock.now();
    // The line is dropped only if all its clauses were answered recently. With two clauses and one
    // of them new, both are passed on to the reducer.
    const bool allAnswered = std::all_of(clauses.cbegin(), clauses.cend(), [this, &now](const QString &clause) {
        return QuestionQueueReducer::wasRecentlyAnswered(QuestionQueueState::key(clause), m_queue, now);
    });
    if (allAnswered) return;
    m_queue.pending.clear(); // the newest line replaces the questions still waiting
    // The time must be set before applyQueue, which can refresh the pill; the pill shows a
    // question only while this time is fresh.
    m_detectedQuestionAt = now;
    m_detectedExpiry->start(detectedQuestionLifetimeMs);
    applyQueue(QuestionQueueReducer::ingest(clauses, m_queue, drainContext(), now));
}

// Installs what a QuestionQueueReducer call returned: first the new state, then its effects. The
// order matters because updateQuestionPill and detectedQuestionsForSelection read m_queue.
void AppState::applyQueue(const QuestionQueueOutcome &outcome)
{
    m_queue = outcome.state;
    m_questionQueueDepth = int(m_queue.depth());
    emit questionsChanged();
    if (outcome.effects.clearIdleHint && m_showAssistIdleHint) {
        m_showAssistIdleHint = false;
        emit questionsChanged();
    }
    if (outcome.effects.refreshPill) updateQuestionPill();
    if (outcome.effects.scheduleGrouping) m_queue.burstClauses.clear(); // grouping is not carried out
    // The hint is taken down only when the queue has drained and no question is left to offer.
    if (outcome.effects.queueDrained && detectedQuestionsForSelection().isEmpty()) {
        m_showAssistIdleHint = false;
        m_assistIdleHintText.clear();
        emit questionsChanged();
    }
}

void AppState::setDetectedQuestion(const QString &line, bool show)
{
    // An unchanged question sends no signal from here.
    if (m_detectedQuestionLine == line && m_showQuestionDetected == show) return;
    m_detectedQuestionLine = line;
    m_showQuestionDetected = show;
    emit questionsChanged();
}

// Shows the newest pending question while it is fresh and otherwise clears the pill. The dynamic
// actions are rebuilt last because they are derived from the line set here.
void AppState::updateQuestionPill()
{
    // Replaces the depth set by applyQueue with 0 or 1, since only the last pending question is
    // offered: three waiting clauses give 1.
    m_questionQueueDepth = m_queue.pending.isEmpty() ? 0 : 1;
    if (!m_queue.pending.isEmpty() && detectedQuestionIsFresh())
        setDetectedQuestion(m_queue.pending.last(), true);
    else
        setDetectedQuestion(QString(), false);
    emit questionsChanged();
    updateDynamicActions();
}

// No recorded time counts as not fresh, and so does an age of exactly detectedQuestionLifetimeMs.
bool AppState::detectedQuestionIsFresh() const
{
    return m_detectedQuestionAt && m_detectedQuestionAt->msecsTo(m_services.clock.now()) < detectedQuestionLifetimeMs;
}

// Gives at most one question, the last pending one, and only while a meeting is being listened to.
QStringList AppState::detectedQuestionsForSelection() const
{
    if (m_meetingListening && !m_queue.pending.isEmpty() && detectedQuestionIsFresh()) return {m_queue.pending.last()};
    return {};
}

void AppState::resetQuestionQueue()
{
    m_detectedExpiry->stop();
    // The time is cleared before the queue is reset, so a pill refresh started by applyQueue
    // cannot show the old question again.
    m_detectedQuestionAt.reset();
    applyQueue(QuestionQueueReducer::reset(m_queue));
    m_showAssistIdleHint = false;
    m_assistIdleHintText = QStringLiteral("How may I assist you?");
    emit questionsChanged();
}

// Says whether a new request may start, and records its time if so. The recovery step runs before
// the loading check, so that the check sees the state it leaves behind. A refused request leaves
// m_lastAssistRequestAt unchanged.
bool AppState::consumeAssistDebounce()
{
    const double now = absoluteNow();
    recoverStaleAssistIfNeeded();
    if (m_isLoading) return false;
    m_lastAssistRequestAt = now;
    return true;
}

QCoro::Task<> AppState::answerSpecificDetectedQuestionFlow(QString question)
{
    if (!requireAppFeatures(AppFeature::assist)) co_return;
    if (!consumeAssistDebounce()) co_return;
    const QString trimmed = question.trimmed();
    if (trimmed.isEmpty()) co_return;
    bringOverlayToFront();
    co_await sendDetectedQuestion(trimmed);
}

// Takes the question out through the reducer and sends the prompt it gives back. Without an answer
// effect nothing is sent. The ticket links the request to its queue entry until the answer has
// succeeded or failed.
QCoro::Task<> AppState::sendDetectedQuestion(QString question)
{
    QPointer self(this);
    const QuestionQueueOutcome outcome =
        QuestionQueueReducer::consumeSpecific(question, m_queue, drainContext(), m_services.clock.now());
    // Installed before sending, so that bindQueueAnswer and the finishing calls work on the new
    // state.
    applyQueue(outcome);
    const std::optional<AnswerRequest> answer = outcome.effects.answer;
    if (!answer) co_return;
    Question asked;
    asked.text = answer->prompt;
    asked.displayUserText = answer->displayText;
    asked.skipCache = true;
    asked.inputSource = QStringLiteral("detected");
    asked.source = QStringLiteral("quick_action");
    co_await sendUserMessage(asked);
    if (!self) co_return;
    // An equal ticket means this very request is still in flight. An entry with another ticket
    // belongs to a later question and is left alone.
    if (m_queue.inFlight && m_queue.inFlight->ticket == answer->ticket) {
        // The answer ended without reporting back; free the queue so later answers are not blocked.
        qCCritical(lcQuestionQueue, "queue_terminal_safety_net_fired ticket=%llu generation=%lld",
                   static_cast<unsigned long long>(answer->ticket.token),
                   static_cast<long long>(answer->ticket.generation));
        applyQueue(QuestionQueueReducer::answerFailed(answer->ticket, std::nullopt, m_queue));
    }
}

void AppState::bindQueueAnswer(const QUuid &assistantID)
{
    // The first assistant message bound to the entry stays; later calls do not replace it.
    if (m_queue.inFlight && !m_queue.inFlight->assistantID)
        applyQueue(QuestionQueueReducer::bind(m_queue.inFlight->ticket, assistantID, m_queue));
}

// With nothing in flight, as after a typed question, only the pill is refreshed. The same holds
// for rollbackInFlightQueueAnswer.
void AppState::finishInFlightQueueAnswer(const std::optional<QUuid> &assistantID)
{
    if (m_queue.inFlight)
        applyQueue(
            QuestionQueueReducer::answerSucceeded(m_queue.inFlight->ticket, assistantID, m_queue, drainContext()));
    updateQuestionPill();
}

void AppState::rollbackInFlightQueueAnswer(const std::optional<QUuid> &assistantID)
{
    if (m_queue.inFlight)
        applyQueue(QuestionQueueReducer::answerFailed(m_queue.inFlight->ticket, assistantID, m_queue));
    updateQuestionPill();
}

void AppState::submitDisplayedQuestion()
{
    if (!requireAppFeatures(AppFeature::assist)) return;
    if (m_isLoading || m_pendingSubmission) return;
    const QString line = m_detectedQuestionLine.trimmed();
    if (m_meetingListening && !line.isEmpty() && detectedQuestionIsFresh()) {
        // Set before the task starts, because the task runs at once and may end, clearing the
        // flag, before the call returns. Setting it afterwards could leave it stuck and block
        // later submissions.
        m_pendingSubmission = true;
        // The lambda captures nothing: its arguments are copied into the coroutine frame, while
        // captures would be lost with the temporary lambda at the first suspension. The guarded
        // pointer covers AppState being destroyed meanwhile.
        [](QPointer<AppState> self, QString question) -> QCoro::Task<> {
            co_await self->answerSpecificDetectedQuestionFlow(question);
            if (self) self->m_pendingSubmission = false;
        }(this, line);
        return;
    }
    showIdleHint(m_meetingListening ? QStringLiteral("No question detected yet.")
                                    : QStringLiteral("Start listening to detect questions."));
}

void AppState::showIdleHint(const QString &text)
{
    setStatus(text);
    m_showAssistIdleHint = true;
    m_assistIdleHintText = text;
    emit questionsChanged();
    // The timer hides the hint only if the same text is still showing, so a different hint shown
    // in the meantime is not cut short by the older timer.
    m_services.clock.schedule(idleHintLifetimeMs, this, [this, text] {
        if (m_assistIdleHintText != text || !m_showAssistIdleHint) return;
        m_showAssistIdleHint = false;
        emit questionsChanged();
    });
}

// Removes the old answer and asks its question again with the revision applied. An answer at index
// 3 can be revised only if index 2 holds the user's question.
QCoro::Task<> AppState::reviseAnswerFlow(QString messageID, QString revisionName)
{
    const QUuid id = QUuid::fromString(messageID);
    const std::optional<qsizetype> index = indexOf(id);
    const std::optional<AnswerRevision> revision = answerRevision(revisionName);
    if (!revision || !index || *index == 0 || m_messages.at(*index).role != ChatMessage::Role::assistant ||
        m_messages.at(*index - 1).role != ChatMessage::Role::user) {
        setStatus(QStringLiteral("Need a question and answer to revise."));
        co_return;
    }
    if (m_isLoading) cancelInFlightAssist();
    bringOverlayToFront();
    // Looked up again: cancelling may have removed an empty entry.
    const std::optional<qsizetype> answerIndex = indexOf(id);
    if (!answerIndex || *answerIndex == 0) co_return;
    // Question, origin and previous answer are read before the removal, after which the index no
    // longer points at this answer.
    const QString questionText = m_messages.at(*answerIndex - 1).text;
    const std::optional<RequestOrigin> origin =
        m_requestOrigins.contains(id) ? std::optional(m_requestOrigins.value(id)) : std::nullopt;
    const QString previousAnswer = m_messages.at(*answerIndex).responseText();
    m_messages.removeAt(*answerIndex);
    emit messagesChanged();

    Question asked;
    // The original question is what is displayed, so an instruction appended to the sent text does
    // not appear in it.
    asked.displayUserText = questionText;
    asked.replaceLastUserExchange = true;
    // Only a regeneration bypasses the cache, because it may send the very same question again.
    asked.skipCache = revision->wireValue == u"regenerate";
    if (m_services.capabilities.supportsRevision()) {
        asked.text = questionText;
        asked.revision = revision->wireValue;
        asked.previousAnswer = previousAnswer;
    } else {
        // For a shorter answer the text sent is the question, a blank line and the rewrite
        // instruction; the previous answer is not passed along.
        asked.text = questionText + revision->promptSuffix;
    }
    // Puts back the selection or image the first request was made with, so the revision has the
    // same material to work from.
    if (origin) {
        asked.selectedContent = origin->content;
        asked.selectedImage = origin->image;
        asked.inputSource = origin->source;
    }
    asked.source = QStringLiteral("quick_action");
    co_await sendUserMessage(asked);
}

bool AppState::supportsRevision() const
{
    return m_services.capabilities.supportsRevision();
}

void AppState::dismissRepair(const QString &messageID)
{
    const std::optional<qsizetype> index = indexOf(QUuid::fromString(messageID));
    if (!index) return;
    m_messages[*index].repairAvailable = false;
    m_messages[*index].repairDismissed = true;
    emit messagesChanged();
}

// Chooses by what the action carries: a detected question goes through the queue, the coding
// action starts a screen capture, and other actions send their prompt.
QCoro::Task<> AppState::runDynamicActionFlow(QString actionID)
{
    const auto found = std::find_if(m_dynamicActions.cbegin(), m_dynamicActions.cend(),
                                    [&actionID](const DynamicAction &action) { return action.id == actionID; });
    if (found == m_dynamicActions.cend()) co_return;
    // Copied because updateDynamicActions may replace the list during a co_await, which would
    // leave the iterator dangling.
    const DynamicAction action = *found;
    if (action.detectedQuestion && !action.detectedQuestion->isEmpty()) {
        co_await answerSpecificDetectedQuestionFlow(*action.detectedQuestion);
        co_return;
    }
    if (action.id == u"coding_answer") {
        co_await startCaptureSolveFlow();
        co_return;
    }
    // These checks come after the detected-question branch because that flow makes them itself.
    if (!requireAppFeatures(AppFeature::assist)) co_return;
    if (!consumeAssistDebounce()) co_return;
    bringOverlayToFront();
    Question asked;
    asked.text = action.prompt;
    asked.displayUserText = action.label;
    asked.cloudAction = action.cloudAction;
    asked.inputSource = m_services.capabilities.quickActionSource();
    asked.source = QStringLiteral("quick_action");
    co_await sendUserMessage(asked);
}

// Rebuilds the offered actions from the transcript, the mode and the detected question.
void AppState::updateDynamicActions()
{
    const QString modeId = m_services.modes.activeMode().id;
    const QStringList detected = detectedQuestionsForSelection();
    QList<DynamicAction> actions;
    if (detected.isEmpty()) {
        actions =
            DynamicActionDetector::detect(m_liveTranscript, m_latestTranscriptLine, modeId, m_detectedQuestionLine);
    } else {
        QSet<QString> seen;
        for (const QString &question : detected) {
            // Questions with the same key are offered once, and a question whose key is empty is
            // skipped. The key also forms the id, so the same question keeps the same id across
            // rebuilds.
            const QString key = QuestionQueueState::key(question);
            if (key.isEmpty() || seen.contains(key)) continue;
            seen.insert(key);
            actions << DynamicAction{QStringLiteral("dq:") + key,           question,
                                     QStringLiteral("questionmark.circle"), question,
                                     QStringLiteral("direct_chat"),         question};
        }
        for (const DynamicAction &action :
             DynamicActionDetector::detect(m_liveTranscript, m_latestTranscriptLine, modeId, detected.first()))
            if (action.id != u"answer" && action.id != u"coding_answer") actions << action;
        // At most four are offered. The question was added first, so with five further actions it
        // stays and the first three of them follow.
        actions = actions.mid(0, 4);
    }
    // An unchanged list is not announced, so repeated transcript updates cause no needless
    // refresh.
    if (actions == m_dynamicActions) return;
    m_dynamicActions = actions;
    emit questionsChanged();
}

// The list as plain maps. An action without a detected question gets an empty string here, while
// runDynamicActionFlow looks the action up by id in m_dynamicActions.
QVariantList AppState::dynamicActionList() const
{
    QVariantList list;
    for (const DynamicAction &action : m_dynamicActions)
        list << QVariantMap{{QStringLiteral("id"), action.id},
                            {QStringLiteral("label"), action.label},
                            {QStringLiteral("icon"), action.icon},
                            {QStringLiteral("prompt"), action.prompt},
                            {QStringLiteral("cloudAction"), action.cloudAction},
                            {QStringLiteral("detectedQuestion"), action.detectedQuestion.value_or(QString())}};
    return list;
}
