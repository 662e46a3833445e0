// ChatSession: sending a question, streaming its answer, and settling it (the answer pipeline).

#include "app/ChatSession.h"

#include "app/AppState.h"

#include "account/AuthService.h"
#include "account/FeatureAccess.h"
#include "account/UsageSessionReporter.h"
#include "app/AnswerWatchdog.h"
#include "app/StreamingTextBuffer.h"
#include "assist/ChatLatencyLedger.h"
#include "assist/CloudAssistClient.h"
#include "assist/HardTimeout.h"
#include "assist/LiveSearchService.h"
#include "assist/ServerCapabilities.h"
#include "interview/InterviewCoordinator.h"
#include "records/ContextNoteText.h"
#include "rendering/MessageRenderCache.h"
#include "settings/AssistPrompts.h"
#include "settings/ModeStore.h"
#include "settings/SettingsStore.h"
#include "support/Clock.h"
#include "support/Logging.h"
#include "support/Text.h"

#include <cstdio>

namespace {

// The newest part of a text: trimmed, then its last `maxCharacters` characters.
QString trimForCloud(const QString &text, int maxCharacters)
{
    const QString trimmed = text.trimmed();
    return Text::graphemeCount(trimmed) > maxCharacters ? Text::graphemeSuffix(trimmed, maxCharacters) : trimmed;
}

} // namespace

QCoro::Task<> ChatSession::sendUserMessage(Question question)
{
    QPointer self(this);
    if (!m_app.canUseAppFeatures()) {
        m_app.setStatus(FeatureAccessRules::message(FeatureAccess::signedOut));
        m_questions.rollbackInFlightQueueAnswer(std::nullopt);
        co_return;
    }
    if (m_isLoading) co_return; // one answer at a time; the new question is dropped
    if (question.inputSource == QLatin1String("typed")) m_services.usage.noteTextInput();
    m_capture.setCapturingScreen(false);
    m_questions.hideAssistIdleHint();
    if (m_services.settings.overlayCollapsed()) m_services.settings.setOverlayCollapsed(false);
    // The pill has no chat: an answer asked from it (the hot key) opens the panel, or it streams unseen.
    if (m_services.settings.overlayMiniMode()) m_services.settings.setOverlayMiniMode(false);

    const AssistMode mode = m_services.modes.activeMode();
    auto ledger = std::make_shared<ChatLatencyLedger>(
        m_services.clock,
        [usage = QPointer(&m_services.usage)](std::optional<qint64> firstDeltaMs, qint64 totalMs, const QString &source,
                                              const QString &outcome, const QString &modeID) {
            if (usage) usage->noteChatLatency(firstDeltaMs, totalMs, source, outcome, modeID);
        },
        question.cloudAction, mode.id, question.source, question.submitAt.value_or(absoluteNow()),
        question.guardAcceptedAt);

    // A revision's answer takes the place of the answer it revises, under its question; any other
    // answer is added at the end, after its question.
    std::optional<qsizetype> revisedSlot;
    if (question.revises) {
        revisedSlot = indexOf(question.revises->answerID);
        if (!revisedSlot) {
            m_app.setStatus(QStringLiteral("Need a question and answer to revise."));
            co_return;
        }
    }
    if (!revisedSlot) {
        const auto last = m_messages.isEmpty() ? nullptr : &m_messages.last();
        if (last && last->role == ChatMessage::Role::assistant && m_messages.size() >= 2 &&
            m_messages.at(m_messages.size() - 2).role == ChatMessage::Role::user &&
            m_messages.at(m_messages.size() - 2).text == question.displayUserText)
            m_messages.removeLast(); // the same question again replaces its answer
        else
            m_messages.append(ChatMessage{QUuid::createUuid(), ChatMessage::Role::user, question.displayUserText});
        emit messagesChanged();
    }
    beginAssistLoading();
    if (!m_services.settings.hasSeenAssistOutlineTip()) m_services.settings.setHasSeenAssistOutlineTip(true);

    if (!m_services.auth.isAuthenticated()) {
        // A revision keeps the answer it would have replaced: the notice follows it.
        ChatMessage notice{QUuid::createUuid(), ChatMessage::Role::assistant,
                           QStringLiteral("Sign in to Quillet Cloud in Settings → Account to use Assist.")};
        if (revisedSlot)
            m_messages.insert(*revisedSlot + 1, std::move(notice));
        else
            m_messages.append(std::move(notice));
        emit messagesChanged();
        endAssistLoading(QStringLiteral("Sign in required"));
        m_questions.rollbackInFlightQueueAnswer(std::nullopt); // as at the gate: the question goes back
        co_return;
    }

    const QUuid assistantID = QUuid::createUuid();
    m_latencyLedgers.insert(assistantID, ledger);
    // Only the newest answer says whether it viewed the screen: an older one's revision leaves that alone.
    const bool newestAnswer = !revisedSlot || *revisedSlot == m_messages.size() - 1;
    ChatMessage answer{assistantID, ChatMessage::Role::assistant, QString()};
    if (revisedSlot) {
        // A new try replaces what was said of the one before: its failure under the answer, and its Retry.
        withdrawErrorsAfter(*revisedSlot);
        ChatMessage kept = m_messages.at(*revisedSlot);
        kept.failedRevision.reset();
        // Kept aside until the revision settles: the chat and the record still have it if the revision fails.
        m_revised.insert(assistantID, {std::move(kept), question.revises->kind});
        replaceEntry(*revisedSlot, std::move(answer));
    } else {
        m_messages.append(std::move(answer));
    }
    emit messagesChanged();
    if (question.inputSource == QLatin1String("detected")) m_questions.bindQueueAnswer(assistantID);
    beginStreaming(assistantID);
    ledger->markLocalContextStart();
    // Stopping this answer ends its search at once; the answer must not go out after that.
    const CancelToken cancelled = m_answerCancel;
    const auto superseded = [this, &assistantID, &cancelled] {
        return cancelled.isCancelled() || m_streamingAssistantID != assistantID;
    };

    AssistEvidence evidence;
    // The live meeting's setup: who the user is, the role, the company, the job and the attached documents.
    if (const auto &record = m_services.interviews.current()) {
        const InterviewSetup &setup = record->setup;
        evidence.resume = setup.resume;
        evidence.role = setup.role;
        evidence.company = setup.company;
        evidence.jobDescription = setup.jobDescription;
        evidence.documents = setup.fullDocuments();
        evidence.legacyDocuments = setup.documentExcerpts(question.text, legacyExcerptCharacters);
    }
    if (mode.webSearchEnabled || mode.gitSearchEnabled) {
        if (AnswerHumanizer::needsLiveResearch(question.text, m_services.clock.now().date())) {
            m_app.setStatus(QStringLiteral("Searching web & GitHub…"));
            ledger->usedLocalSearch = true;
            LiveSearchService &search = m_services.liveSearch;
            const QString query = question.text;
            // Named before the await: GCC 12 destroys temporaries of a co_await expression twice.
            const HardTimeoutOperation<QString> searching = [&search, query, mode](CancelToken token) {
                return search.fetchContext(query, mode, token);
            };
            const auto found =
                co_await withHardTimeout<QString>(m_services.clock, liveSearchTimeoutMs, searching, cancelled);
            if (!self || superseded()) co_return;
            if (found.timedOut())
                ledger->liveSearchTimedOut = true;
            else if (!found.value->isEmpty())
                evidence.liveSearch = *found.value;
        } else {
            ledger->searchBypassed = true;
        }
    }
    ledger->markLocalContextEnd();

    // The meeting so far travels with every answer asked during it, and only then.
    std::optional<QString> transcriptTail;
    if (m_listening.meetingMode()) {
        const auto &record = m_services.interviews.current();
        const QString transcript = record ? record->fullTranscript() : m_listening.liveTranscript();
        if (m_services.capabilities.supportsEvidence())
            evidence.transcript = transcript;
        else if (QString tail = AssistEvidence::transcriptForTransport(transcript, transcriptTailMaxCodePoints);
                 !tail.isEmpty())
            transcriptTail = std::move(tail);
    }

    const QDateTime now = m_services.clock.now();
    if (question.inputSource == QLatin1String("capture") && question.selectedContent &&
        !question.selectedContent->isEmpty())
        m_captureSelection.remember(*question.selectedContent, now);
    else
        evidence.previousSelection = m_captureSelection.recent(now);

    const bool usesScreen =
        question.inputSource == QLatin1String("capture") && (question.selectedContent || question.selectedImage);
    if (newestAnswer) m_capture.setLastAssistViewedScreen(usesScreen);
    const CloudSend send{question.text,
                         evidence,
                         mode.id,
                         question.selectedContent,
                         transcriptTail,
                         question.selectedImage,
                         SettingsStore::cloudKnowledgeRequested(m_services.settings),
                         question.skipCache,
                         assistantID,
                         usesScreen,
                         question.profile,
                         question.inputSource,
                         question.revision,
                         question.previousAnswer};
    co_await sendViaCloud(send);
}

QCoro::Task<> ChatSession::sendViaCloud(CloudSend send)
{
    QPointer self(this);
    const SettingsStore &settings = m_services.settings;
    CloudAssistClient::Request request;
    request.message = send.prompt;
    request.inputSource = send.inputSource;
    request.requestID = AssistRequest::newRequestID();
    request.modeID = send.modeID;
    request.action = QStringLiteral("direct_chat");
    if (send.transcriptTail) request.transcriptTail = trimForCloud(*send.transcriptTail, 6000);
    if (send.screenText) request.screenText = trimForCloud(*send.screenText, 16000);
    request.answerPreferences =
        AssistPrompts::effectiveAnswerPreferences(settings.answerPreferences(), settings.answerLengthPreference());
    request.stream = true;
    if (send.usesScreen && send.screenImage)
        request.screenImageBase64 = QString::fromLatin1(send.screenImage->toBase64());
    request.useCloudKB = send.useCloudKB;
    request.smartMode = settings.smartMode();
    request.usesScreen = send.usesScreen;
    request.promptLayer = settings.useServerPromptLayer() ? QStringLiteral("v1") : QStringLiteral("legacy");
    request.skipCache = send.skipCache;
    request.speedMode = SettingValues::rawValue(settings.cloudSpeedMode());
    request.clientSessionID = m_assistClientSessionID;
    request.profile = send.profile;
    request.revision = send.revision;
    request.previousAnswer = send.previousAnswer;
    request.evidence = send.evidence;

    // Origins are kept for the last 64 entries, so a revision can be asked the way the answer was.
    QSet<QUuid> recent;
    for (qsizetype i = std::max<qsizetype>(0, m_messages.size() - 64); i < m_messages.size(); ++i)
        recent.insert(m_messages.at(i).id);
    m_requestOrigins.removeIf([&recent](const auto &entry) { return !recent.contains(entry.key()); });
    m_requestOrigins.insert(send.assistantID, {send.inputSource, send.screenText, send.screenImage});
    if (const auto ledger = m_latencyLedgers.value(send.assistantID)) ledger->markRequestSend();

    const QUuid id = send.assistantID;
    CloudAssistClient::Callbacks callbacks;
    callbacks.cancel = m_answerCancel;
    callbacks.onDelta = [self, id](const QString &text) {
        if (self) self->appendStreamingDelta(text, id);
    };
    callbacks.onStructuredDelta = [self, id](const QString &, const QString &text) {
        if (self) self->appendStreamingDelta(text, id);
    };
    callbacks.onStreamReset = [self, id] {
        if (!self || self->m_streamingAssistantID != id) return;
        self->m_stream->clear();
        if (const auto index = self->indexOf(id)) {
            self->m_messages[*index].text.clear();
            self->m_messages[*index].codingPayload.reset();
            emit self->messagesChanged();
        }
    };
    const CloudAssistClient::Outcome outcome = co_await m_services.cloudAssist.complete(request, callbacks);
    if (!self) co_return;
    if (outcome)
        co_await settleResult(send, *outcome);
    else
        settleFailure(send, outcome.error());
}

QCoro::Task<> ChatSession::settleResult(CloudSend send, AssistResult result)
{
    QPointer self(this);
    const QUuid id = send.assistantID;
    if (m_streamingAssistantID == id) m_stream->flush(id);

    const ContextNoteText::Split split = ContextNoteText::split(result.text);
    const QString display = result.finalEqualsStream ? result.text : split.response;
    const std::optional<QString> note =
        result.finalEqualsStream ? result.contextNote : (result.contextNote ? result.contextNote : split.note);
    // Parsed and highlighted off the main thread, ready when the chat view draws it.
    if (!display.isEmpty()) co_await MessageRenderCache::shared().buildAndStore(display);
    if (!self) co_return;
    if (result.text.isEmpty()) {
        settleFailure(send, CloudAssistError::server(QStringLiteral("Empty response from Quillet Cloud")));
        co_return;
    }
    const auto ledger = m_latencyLedgers.value(id);
    const std::optional<qint64> preSendMs = ledger ? ledger->preSendMs() : std::nullopt;
    if (m_services.settings.showPerformanceDetails()) {
        QStringList pieces;
        const auto add = [&pieces](const char *name, const std::optional<qint64> &value) {
            if (value) pieces << QStringLiteral("%1%2ms").arg(QLatin1String(name)).arg(*value);
        };
        add("pre-send=", preSendMs);
        add("client-ttft=", result.clientFirstTokenMs);
        add("srv-pre-llm=", result.preLlmMs);
        add("srv-llm-ttft=", result.llmTtftMs);
        add("complete=", result.clientCompleteMs);
        // Timings only: the question itself never goes to the log or the console.
        std::fprintf(stdout, "[Quillet timing] %s %s%s\n", qPrintable(pieces.join(' ')),
                     qPrintable(cloudTimingLabel(result).trimmed()), qPrintable(promptLayerLabel(result)));
    }
    finalizeLedger(id, int(ChatLatencyLedger::Outcome::completed), result);
    if (const auto index = indexOf(id)) {
        // A revision that stands mends its answer: what was said failing under it goes.
        if (m_revised.remove(id)) withdrawErrorsAfter(*index);
        ChatMessage &entry = m_messages[*index];
        // The streamed text usually is the final one already: keeping it keeps one copy of a long answer,
        // the one the chat's rows share, instead of two.
        if (const QString &final = note ? display : result.text; entry.text != final) entry.text = final;
        entry.modelLabel = cloudModelLabel(result);
        entry.codingPayload.reset();
        entry.repairAvailable = result.repairAvailable;
        entry.repairDismissed = false;
        entry.incomplete = result.incomplete;
        entry.savedContextNote = note;
        emit messagesChanged();
    }
    if (m_streamingAssistantID == id) {
        endStreaming(id);
        endAssistLoading(std::nullopt, QStringLiteral("Ready — Quillet Cloud"));
        m_questions.finishInFlightQueueAnswer(id);
    }
}

void ChatSession::settleFailure(const CloudSend &send, const AssistFailure &failure)
{
    const QUuid id = send.assistantID;
    if (m_streamingAssistantID == id) {
        endStreaming(id);
        const bool cancelled = AssistErrorPolicy::isCancellation(failure);
        // An answer cut off at the size limit, or by a stream that broke off, keeps what was shown; the
        // error follows it. A broken-off one is marked incomplete. A revision that breaks off fails like any
        // other: the answer it revises comes back whole, in place of its part.
        const auto *cloud = std::get_if<CloudAssistError>(&failure);
        const bool interrupted = cloud && cloud->kind == CloudAssistError::Kind::interrupted;
        const bool keepsText =
            cloud && (cloud->kind == CloudAssistError::Kind::tooLong || (interrupted && !revisesKeptAnswer(id)));
        if (const auto index = indexOf(id); interrupted && keepsText && index) {
            m_messages[*index].incomplete = true;
            emit messagesChanged();
        }
        finalizeLedger(id, int(cancelled ? ChatLatencyLedger::Outcome::cancelled : ChatLatencyLedger::Outcome::failed),
                       std::nullopt);
        failAnswer(failure, id, cancelled, !cancelled && !keepsText);
        return;
    }
    // A newer answer took over: clean up this one quietly.
    if (const QuestionQueueState &queue = m_questions.queue(); queue.inFlight)
        m_questions.applyQueue(QuestionQueueReducer::answerSuperseded(queue.inFlight->ticket, id, queue));
    if (const auto index = indexOf(id); index && m_messages.at(*index).text.isEmpty()) {
        dropAnswer(id);
        emit messagesChanged();
    }
    m_revised.remove(id);
    finalizeLedger(id, int(ChatLatencyLedger::Outcome::superseded), std::nullopt);
}

void ChatSession::handleAssistFailure(const AssistFailure &failure, const std::optional<QUuid> &assistantID,
                                      bool intentionalCancel)
{
    failAnswer(failure, assistantID, intentionalCancel, false);
}

void ChatSession::failAnswer(const AssistFailure &failure, const std::optional<QUuid> &assistantID,
                             bool intentionalCancel, bool dropsAnswer)
{
    m_questions.rollbackInFlightQueueAnswer(assistantID);
    if (assistantID) endStreaming(*assistantID);
    const qsizetype slot = assistantID ? indexOf(*assistantID).value_or(-1) : -1; // -1: no entry
    // An answer that has no text goes, whatever the failure; a revision's gives back the answer it revised.
    const bool drops = slot >= 0 && (dropsAnswer || m_messages.at(slot).text.isEmpty());
    const bool restores = drops && assistantID && revisesKeptAnswer(*assistantID);
    const QString failedRevision = restores ? m_revised.value(*assistantID).kind : QString();
    std::optional<QString> reported;
    if (!intentionalCancel && !AssistErrorPolicy::isCancellation(failure)) {
        // A broken-off answer says so in its own words: its text is kept and Retry answer is offered. A
        // broken-off revision keeps nothing of its part: the answer it revised is back, with its own Retry.
        const auto *cloud = std::get_if<CloudAssistError>(&failure);
        const bool interrupted = cloud && cloud->kind == CloudAssistError::Kind::interrupted;
        if (interrupted && restores)
            reported = QStringLiteral("Answer interrupted. The answer above is unchanged; use its Retry to try again.");
        else if (interrupted)
            reported = cloud->text;
        else
            reported = AssistErrorPolicy::userFacingMessage(failure).value_or(
                QStringLiteral("Something went wrong while getting your answer. Please try again."));
        if (interrupted && !restores) setInterruptedQuestion(questionBefore(slot >= 0 ? slot : m_messages.size()));
    }
    if (restores)
        dropAnswer(*assistantID);
    else if (assistantID)
        m_revised.remove(*assistantID); // what it showed stands in the answer's place
    bool changed = restores;
    if (reported) {
        ChatMessage error{QUuid::createUuid(), ChatMessage::Role::assistant, QStringLiteral("Error: ") + *reported};
        if (drops && !restores) {
            replaceEntry(slot, std::move(error));
        } else if (slot >= 0) {
            // Said under the answer that stays, in the place of what was said there before; a revision that
            // failed is offered again with it.
            if (restores) m_messages[slot].failedRevision = failedRevision;
            withdrawErrorsAfter(slot);
            m_messages.insert(slot + 1, std::move(error));
        } else {
            m_messages.append(std::move(error));
        }
        changed = true;
    } else if (drops && !restores) {
        m_messages.removeAt(slot);
        changed = true;
    }
    // Nor is any other answer left without text (the entry of an earlier try).
    changed |= m_messages.removeIf(
                   [](const ChatMessage &m) { return m.role == ChatMessage::Role::assistant && m.text.isEmpty(); }) > 0;
    if (changed) emit messagesChanged();
    if (reported)
        endAssistLoading(reported);
    else
        endAssistLoading(intentionalCancel ? std::optional<QString>(QStringLiteral("Answer cancelled."))
                                           : std::nullopt);
}

void ChatSession::cancelInFlightAssist()
{
    // Through the same path as every cancellation: the stream stops and the latency record is closed.
    m_services.cloudAssist.cancelActiveStream();
    m_answerCancel.cancel();
    // The cancelled flow may still be waiting on the network: a new question need not wait for it.
    ++m_submission;
    m_pendingSubmission = false;
    m_watchdog->stop();
    m_stream->clear();
    if (const std::optional<QUuid> id = m_streamingAssistantID) {
        m_questions.rollbackInFlightQueueAnswer(id);
        endStreaming(*id);
        finalizeLedger(*id, int(ChatLatencyLedger::Outcome::cancelled), std::nullopt);
        // An answer with nothing streamed yet goes; one with streamed text stays as it is, unless it is a
        // revision's part, which gives the answer it revises back whole, as a failed revision does.
        if (const auto index = indexOf(*id)) {
            const ChatMessage &entry = m_messages.at(*index);
            const bool nothingShown =
                entry.text.isEmpty() && (!entry.codingPayload || entry.codingPayload->code.isEmpty());
            if (nothingShown || revisesKeptAnswer(*id)) {
                dropAnswer(*id);
                emit messagesChanged();
            }
        }
        m_revised.remove(*id);
    }
    setStreamingAssistantID(std::nullopt);
    setLoading(false);
    m_assistLoadingStartedAtMs.reset();
    m_capture.setCapturingScreen(false);
}

void ChatSession::recoverStaleAssistIfNeeded()
{
    if (m_isLoading && m_assistLoadingStartedAtMs &&
        AnswerWatchdog::isStale(m_services.clock.elapsedMs() - *m_assistLoadingStartedAtMs))
        cancelInFlightAssist();
}

void ChatSession::finalizeLedger(const QUuid &assistantID, int outcome, const std::optional<AssistResult> &result)
{
    const auto ledger = m_latencyLedgers.take(assistantID);
    if (!ledger) return;
    std::optional<ChatLatencyLedger::ResultTimings> timings;
    if (result)
        timings = ChatLatencyLedger::ResultTimings{result->clientFirstTokenMs, result->preLlmMs, result->llmTtftMs,
                                                   result->clientCompleteMs};
    ledger->close(ChatLatencyLedger::Outcome(outcome), timings);
}

void ChatSession::setLoading(bool loading)
{
    if (m_isLoading == loading) return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void ChatSession::setStreamingAssistantID(const std::optional<QUuid> &id)
{
    if (m_streamingAssistantID == id) return;
    m_streamingAssistantID = id;
    emit streamingAssistantIDChanged();
}

void ChatSession::setInterruptedQuestion(const std::optional<QString> &question)
{
    if (m_interruptedQuestion == question) return;
    m_interruptedQuestion = question;
    emit interruptedQuestionChanged();
}

void ChatSession::beginAssistLoading()
{
    setLoading(true);
    m_assistLoadingStartedAtMs = m_services.clock.elapsedMs();
    m_firstTokenSeen = false;
    m_app.setStatus(m_listening.meetingListening() ? QStringLiteral("Preparing an answer… — still listening")
                                                   : QStringLiteral("Preparing an answer…"));
    startAssistWatchdog();
}

void ChatSession::endAssistLoading(const std::optional<QString> &outcome, const std::optional<QString> &ready)
{
    m_watchdog->stop();
    m_assistLoadingStartedAtMs.reset();
    setLoading(false);
    m_stream->clear();
    m_streamingAssistantID.reset();
    if (outcome)
        m_app.setStatus(*outcome);
    else
        m_app.setRestingStatus(
            ready.value_or(m_listening.meetingListening() ? QStringLiteral("Listening…") : QStringLiteral("Ready")));
}

void ChatSession::beginStreaming(const QUuid &assistantID)
{
    m_answerCancel = CancelToken();
    setInterruptedQuestion(std::nullopt);
    m_stream->clear();
    setStreamingAssistantID(assistantID);
}

void ChatSession::appendStreamingDelta(const QString &text, const QUuid &assistantID)
{
    m_firstTokenSeen = true;
    m_watchdogLastProgressMs = m_services.clock.elapsedMs();
    if (const auto ledger = m_latencyLedgers.value(assistantID)) ledger->markFirstDelta();
    // Only the answer being streamed may write into the chat: a cancelled one never mixes into the next.
    if (m_streamingAssistantID != assistantID) return;
    m_stream->append(text, assistantID);
}

void ChatSession::endStreaming(const QUuid &assistantID)
{
    m_stream->flush(assistantID);
    m_stream->clear();
    if (m_streamingAssistantID == assistantID) setStreamingAssistantID(std::nullopt);
}

void ChatSession::startAssistWatchdog()
{
    m_watchdogStartMs = m_services.clock.elapsedMs();
    m_watchdogLastProgressMs = m_watchdogStartMs;
    m_watchdog->start();
}

void ChatSession::fireAssistWatchdog()
{
    if (!m_isLoading) return;
    // A revision that times out gives the answer it revises back whole: only the revision is lost.
    const bool keepsAnswer = m_streamingAssistantID && revisesKeptAnswer(*m_streamingAssistantID);
    cancelInFlightAssist();
    m_app.setStatus(keepsAnswer ? QStringLiteral("Revision timed out — your earlier answer is kept.")
                                : QStringLiteral("Answer timed out — please ask again."));
}

bool ChatSession::appendToMessage(const QUuid &id, const QString &text)
{
    const auto index = indexOf(id);
    if (!index) return false;
    m_messages[*index].text += text;
    if (const auto ledger = m_latencyLedgers.value(id)) ledger->markFirstUIFlush();
    emit messagesChanged();
    return true;
}

void ChatSession::dropAnswer(const QUuid &id)
{
    const std::optional<qsizetype> index = indexOf(id);
    const std::optional<RevisedAnswer> revised =
        m_revised.contains(id) ? std::optional(m_revised.take(id)) : std::nullopt;
    if (!index) return;
    if (!revised) {
        m_messages.removeAt(*index);
        return;
    }
    // As it was, with the origin it was asked with, so that it can be revised again the same way.
    if (m_requestOrigins.contains(id)) m_requestOrigins.insert(revised->answer.id, m_requestOrigins.take(id));
    m_messages[*index] = revised->answer;
}

bool ChatSession::revisesKeptAnswer(const QUuid &id) const
{
    // An error entry that was revised is not given back: the new failure takes its place.
    const auto revised = m_revised.constFind(id);
    return revised != m_revised.cend() && !revised->answer.isError();
}

void ChatSession::withdrawErrorsAfter(qsizetype index)
{
    while (index + 1 < m_messages.size() && m_messages.at(index + 1).isError()) {
        const ChatMessage &error = m_messages.at(index + 1);
        m_withdrawnRecordIDs.insert(error.recordID.value_or(error.id));
        m_messages.removeAt(index + 1);
    }
}

void ChatSession::replaceEntry(qsizetype index, ChatMessage message)
{
    const ChatMessage &replaced = m_messages.at(index);
    message.recordID = replaced.recordID.value_or(replaced.id);
    m_messages[index] = std::move(message);
}

std::optional<QString> ChatSession::questionBefore(qsizetype index) const
{
    for (qsizetype i = std::min(index, m_messages.size()) - 1; i >= 0; --i)
        if (m_messages.at(i).role == ChatMessage::Role::user) return m_messages.at(i).text;
    return std::nullopt;
}

std::optional<qsizetype> ChatSession::indexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_messages.size(); ++i)
        if (m_messages.at(i).id == id) return i;
    return std::nullopt;
}

QString ChatSession::cloudModelLabel(const AssistResult &result) const
{
    QString label = (result.cached ? QStringLiteral("Instant · Cloud · ") : QStringLiteral("Cloud · ")) + result.model;
    if (m_services.settings.showPerformanceDetails()) label += promptLayerLabel(result) + cloudTimingLabel(result);
    return label;
}

QString ChatSession::cloudTimingLabel(const AssistResult &result)
{
    QStringList pieces;
    if (result.cached) pieces << QStringLiteral("cached");
    if (result.retried) pieces << QStringLiteral("retried");
    if (result.validationFlags) {
        if (result.validationFlags->value(QStringLiteral("coding_retry"))) pieces << QStringLiteral("srv-retry");
        if (result.validationFlags->value(QStringLiteral("coding_canonical"))) pieces << QStringLiteral("canonical");
        if (result.validationFlags->value(QStringLiteral("coding_fallback"))) pieces << QStringLiteral("fallback");
    }
    if (result.flyRegion && !result.flyRegion->isEmpty()) pieces << QStringLiteral("fly-") + *result.flyRegion;
    return pieces.isEmpty() ? QString() : QStringLiteral(" · ") + pieces.join(QStringLiteral(" · "));
}

QString ChatSession::promptLayerLabel(const AssistResult &result)
{
    QStringList pieces;
    if (result.promptTier && !result.promptTier->isEmpty()) pieces << *result.promptTier;
    if (result.promptStyle == QStringLiteral("definition")) pieces << QStringLiteral("def");
    return pieces.isEmpty() ? QString() : QStringLiteral(" · ") + pieces.join(QLatin1Char('/'));
}
