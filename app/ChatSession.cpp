/*
 * Holds the chat's messages and the state around a question in progress, and builds questions from
 * typed input and from revisions; both end in sendUserMessage. A change to m_messages must be
 * followed by messagesChanged, which brings the list model up to date. While an answer is loading,
 * a polling timer calls fireAssistWatchdog once AnswerWatchdog finds that it should be cancelled.
 */
#include "app/ChatSession.h"

#include "account/FeatureAccess.h"
#include "app/AnswerWatchdog.h"
#include "app/AppState.h"
#include "app/ChatMessageListModel.h"
#include "app/StreamingTextBuffer.h"
#include "assist/ServerCapabilities.h"
#include "interview/InterviewCoordinator.h"
#include "settings/SettingsStore.h"
#include "support/Clock.h"
#include "support/JsonCoding.h"

namespace {

// How a revision is asked for: the value the answer service takes, or the instruction appended to the
// question when it cannot take one.
struct AnswerRevision {
    QString wireValue;
    // Empty for "regenerate", which asks the same question again unchanged.
    QString promptSuffix;
};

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
    // An unknown value gives nothing, and reviseAnswerFlow then refuses the request.
    return std::nullopt;
}

} // namespace

ChatSession::ChatSession(AppState &app, AppServices services, ListeningState &listening, QuestionsState &questions,
                         CaptureSolveState &capture)
    : QObject(&app)
    , m_app(app)
    , m_services(services)
    , m_listening(listening)
    , m_questions(questions)
    , m_capture(capture)
    , m_messageList(new ChatMessageListModel(this))
    , m_assistClientSessionID(JsonCoding::newUuidText())
    , m_stream(new StreamingTextBuffer(
          services.clock, [this](const QUuid &id, const QString &text) { return appendToMessage(id, text); }, this))
    , m_watchdog(new ClockTimer(services.clock, this))
{
    // The model lives in the same thread, so sync runs within the emit and the rows are current
    // when this slot returns.
    connect(this, &ChatSession::messagesChanged, this, [this] { m_messageList->sync(m_messages); });
    m_watchdog->setInterval(AnswerWatchdog::pollIntervalMs);
    connect(m_watchdog, &ClockTimer::timeout, this, [this] {
        if (!m_isLoading) {
            m_watchdog->stop();
            return;
        }
        const qint64 now = m_services.clock.elapsedMs();
        // Takes the time since the last progress and the time since the start; before any progress
        // the two are equal. Start 1000, progress 4000 and now 9000 give 5000 and 8000 ms.
        if (AnswerWatchdog::shouldCancel(now - m_watchdogLastProgressMs.value_or(m_watchdogStartMs),
                                         now - m_watchdogStartMs, m_firstTokenSeen))
            fireAssistWatchdog();
    });
}

ChatSession::~ChatSession() = default;

void ChatSession::startNewSession()
{
    // The new id is announced while the old messages are still in the list; listeners to the id
    // must not expect an empty chat yet.
    m_assistClientSessionID = JsonCoding::newUuidText();
    emit assistClientSessionIDChanged(m_assistClientSessionID);
    releaseMessages();
}

void ChatSession::releaseMessages()
{
    m_messages.clear();
    // Origins and revised answers are looked up by message id, so they go together with the
    // messages.
    m_requestOrigins.clear();
    m_revised.clear();
    m_withdrawnRecordIDs.clear();
    emit messagesChanged();
}

void ChatSession::restoreSession(const QString &sessionID, const QList<ChatMessage> &messages)
{
    m_assistClientSessionID = sessionID;
    emit assistClientSessionIDChanged(m_assistClientSessionID);
    m_messages = messages;
    // Restored answers have no origin, so revising one sends no selected content or image.
    m_requestOrigins.clear();
    m_revised.clear();
    m_withdrawnRecordIDs.clear();
    emit messagesChanged();
}

void ChatSession::setInput(const QString &input)
{
    if (m_input == input) return;
    m_input = input;
    emit inputChanged();
}

QString ChatSession::streamingAssistantIDText() const
{
    // The same form without braces as MessageIdRole gives, so the two can be compared as text.
    return m_streamingAssistantID ? m_streamingAssistantID->toString(QUuid::WithoutBraces) : QString();
}

QAbstractItemModel *ChatSession::messageList() const
{
    return m_messageList;
}

QList<ChatMessage> ChatSession::recordedMessages() const
{
    // The loop changes this copy, not the chat: an entry found in m_revised is given with the
    // answer kept there.
    QList<ChatMessage> recorded = m_messages;
    for (ChatMessage &message : recorded)
        if (const auto revised = m_revised.constFind(message.id); revised != m_revised.cend())
            message = revised->answer;
    return recorded;
}

QString ChatSession::lastAnswerText() const
{
    for (auto it = m_messages.crbegin(); it != m_messages.crend(); ++it)
        if (it->role == ChatMessage::Role::assistant) return it->responseText();
    return {};
}

double ChatSession::absoluteNow() const
{
    // Seconds, the scale of submitAt and m_lastAssistRequestAt; the watchdog counts in elapsed
    // milliseconds instead.
    return JsonCoding::referenceSeconds(m_services.clock.now());
}

void ChatSession::submitTypedQuestion()
{
    const double submitAt = absoluteNow();
    const QString text = m_input.trimmed();
    using Phase = CaptureSolveState::CaptureSolvePhase;
    const Phase phase = m_capture.captureSolvePhase();
    // This and the returns below leave the input as typed, since it is cleared only once the
    // question is accepted.
    if (text.isEmpty() || m_isLoading || m_pendingSubmission || phase == Phase::Capturing || phase == Phase::Reading)
        return;
    if (!m_app.canUseAppFeatures()) {
        m_app.setStatus(FeatureAccessRules::message(FeatureAccess::signedOut));
        return;
    }
    if (m_services.interviews.liveMeetingOfAnotherAccount()) {
        m_app.setStatus(InterviewCoordinator::otherAccountMessage);
        return;
    }
    // Asked last, so a question refused for another reason does not reach the guard.
    if (!m_typedSubmitGuard.shouldAccept(text, submitAt)) return;
    setInput(QString());
    // Set before the coroutine starts, so a second submit or a capture is held back even before
    // loading begins.
    m_pendingSubmission = true;
    if (m_services.settings.overlayCollapsed()) m_services.settings.setOverlayCollapsed(false);
    Question question;
    question.text = text;
    question.displayUserText = text;
    question.submitAt = submitAt;
    question.guardAcceptedAt = submitAt;
    // If question 1 is cancelled and question 2 sent, m_submission is 2 when the first coroutine
    // ends, and the flag stays set for the second.
    const quint64 submission = ++m_submission;
    // The lambda captures nothing and takes parameters instead: those are copied into the
    // coroutine frame, whereas captures would die with the temporary lambda at the first
    // suspension.
    [](QPointer<ChatSession> self, Question asked, quint64 submission) -> QCoro::Task<> {
        co_await self->sendUserMessage(asked);
        // A cancelled question has already let go; a newer one holds the flag now.
        if (self && self->m_submission == submission) self->m_pendingSubmission = false;
    }(this, std::move(question), submission);
}

bool ChatSession::consumeAssistDebounce()
{
    const double now = absoluteNow();
    // Comes before the loading test so that the test sees the state it leaves.
    recoverStaleAssistIfNeeded();
    if (m_isLoading) return false;
    m_lastAssistRequestAt = now;
    return true;
}

QCoro::Task<> ChatSession::reviseAnswerFlow(QString messageID, QString revisionName)
{
    const QUuid id = QUuid::fromString(messageID);
    const std::optional<AnswerRevision> revision = answerRevision(revisionName);
    // An answer can be revised only when a user's question stands directly before it, so the first
    // entry never qualifies.
    const auto revisable = [this, &id]() -> std::optional<qsizetype> {
        const std::optional<qsizetype> index = indexOf(id);
        if (!index || *index == 0 || m_messages.at(*index).role != ChatMessage::Role::assistant ||
            m_messages.at(*index - 1).role != ChatMessage::Role::user)
            return std::nullopt;
        return index;
    };
    if (!revision || !revisable()) {
        m_app.setStatus(QStringLiteral("Need a question and answer to revise."));
        co_return;
    }
    if (m_isLoading) cancelInFlightAssist();
    m_app.bringOverlayToFront();
    // Looked up again: cancelling may have removed an empty entry.
    const std::optional<qsizetype> answerIndex = revisable();
    if (!answerIndex) co_return;
    // Question, origin and answer are copied before sending, because the revision takes the place
    // of the entry they come from.
    const QString questionText = m_messages.at(*answerIndex - 1).text;
    const std::optional<RequestOrigin> origin =
        m_requestOrigins.contains(id) ? std::optional(m_requestOrigins.value(id)) : std::nullopt;
    const QString previousAnswer = m_messages.at(*answerIndex).responseText();

    // The revision takes the answer's place under its own question; the answers around it stay.
    Question asked;
    asked.displayUserText = questionText;
    asked.revises = Question::Revising{id, revision->wireValue};
    // Regenerating repeats the question word for word, so a cached answer would only bring back
    // the old one.
    asked.skipCache = revision->wireValue == u"regenerate";
    // For "shorter" a service that takes revisions gets the plain question, the value and the
    // previous answer; otherwise the rewrite instruction is appended to the question.
    // displayUserText stays the plain question either way.
    if (m_services.capabilities.supportsRevision()) {
        asked.text = questionText;
        asked.revision = revision->wireValue;
        asked.previousAnswer = previousAnswer;
    } else {
        asked.text = questionText + revision->promptSuffix;
    }
    if (origin) {
        asked.selectedContent = origin->content;
        asked.selectedImage = origin->image;
        asked.inputSource = origin->source;
    }
    asked.source = QStringLiteral("quick_action");
    co_await sendUserMessage(asked);
}

bool ChatSession::supportsRevision() const
{
    return m_services.capabilities.supportsRevision();
}

void ChatSession::dismissRepair(const QString &messageID)
{
    // Text that is not a UUID parses to a null id; when no entry matches, nothing changes and
    // nothing is signalled.
    const std::optional<qsizetype> index = indexOf(QUuid::fromString(messageID));
    if (!index) return;
    m_messages[*index].repairAvailable = false;
    m_messages[*index].repairDismissed = true;
    emit messagesChanged();
}
