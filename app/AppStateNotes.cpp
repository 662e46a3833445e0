// AppState: the live notes, exporting the meeting notes, and saving an answer as the user's own.

#include "app/AppState.h"
#include "app/ChatMessageRecords.h"

#include "account/AuthService.h"
#include "interview/InterviewCoordinator.h"
#include "knowledge/KnowledgeStore.h"
#include "platform/FileRevealer.h"
#include "records/CloudSummaryClient.h"
#include "records/LiveMeetingNotes.h"
#include "records/MeetingNotesExporter.h"
#include "settings/ModeStore.h"
#include "settings/SettingsStore.h"
#include "support/Clock.h"
#include "support/Text.h"

#include <QPointer>

#include <QCoroSignal>

LiveMeetingNotes *AppState::liveNotes() const
{
    return m_liveNotes;
}

void AppState::exportPreferredMeetingNotes()
{
    exportMeetingNotes(QStringLiteral("html"));
}

// The prompt is dismissed first, so it goes away even when the export is refused or fails later.
void AppState::exportAndDismissPrompt()
{
    m_listening.dismissExportPrompt();
    exportPreferredMeetingNotes();
}

QList<InterviewRecord::Message> AppState::recordMessages() const
{
    return ChatMessageRecords::recordMessages(m_chat.recordedMessages());
}

QSet<QUuid> AppState::withdrawnRecordMessages() const
{
    return m_chat.withdrawnRecordIDs();
}

// The hooks are functions, not stored values, so a change of settings, sign-in or mode takes
// effect the next time one is called.
void AppState::installLiveNotesHooks()
{
    m_liveNotes->isEnabled = [this] {
        return m_services.settings.liveMeetingNotes() && m_services.settings.useCloudAssist() &&
               m_services.auth.isLoggedIn();
    };
    // The mode's name is handed over as context for the notes; the general mode adds none.
    m_liveNotes->contextProvider = [this]() -> std::optional<QString> {
        const AssistMode mode = m_services.modes.activeMode();
        if (mode.id == u"general") return std::nullopt;
        return mode.name;
    };
    AuthService &auth = m_services.auth;
    // The closure holds the auth service and not this object. The client lives in the coroutine's
    // own frame, so it lasts across the co_await. A failure is passed on as its description text
    // only.
    m_liveNotes->setRequester([&auth](LiveMeetingNotes::Request request,
                                      CancelToken token) -> QCoro::Task<std::expected<QStringList, QString>> {
        CloudSummaryClient client(auth);
        auto notes = co_await client.liveNotes(request.transcript, request.previousNotes, request.context, token);
        if (!notes) co_return std::unexpected(notes.error().description());
        co_return *notes;
    });
}

// Does nothing without an active session. The new serial decides which task may report the end: if
// task 1 is still running when task 2 starts, task 1 finds serial 2 on its return and stays
// silent, and task 2 clears the entry and emits the signal.
void AppState::finishLiveNotes()
{
    if (!m_liveNotes->isSessionActive()) return;
    // A finishing task already running is replaced, not called off: it still ends on its own.
    m_liveNotesFinish = LiveNotesFinish{CancelToken(), ++m_liveNotesFinishSerial};
    // The entry must be stored before this call, because the task runs at once up to its first
    // suspension and compares its serial with the entry when it ends.
    runLiveNotesFinish(m_liveNotesFinish->token, m_liveNotesFinish->serial);
}

QCoro::Task<> AppState::runLiveNotesFinish(CancelToken token, quint64 serial)
{
    QPointer self(this);
    LiveMeetingNotes *notes = m_liveNotes;
    co_await notes->endSession(token);
    // AppState may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self) co_return;
    if (m_liveNotesFinish && m_liveNotesFinish->serial == serial) {
        // Cleared before the signal, so that a listener, such as an export waiting in
        // runNotesExport, finds no finishing task left.
        m_liveNotesFinish.reset();
        emit liveNotesFinished();
    }
}

void AppState::cancelLiveNotesFinish()
{
    if (!m_liveNotesFinish) return;
    // The entry is taken out before the token is cancelled, so a task that resumes finds no
    // matching serial and does not signal a second time. The signal below still lets a waiting
    // export go on.
    std::exchange(m_liveNotesFinish, std::nullopt)->token.cancel();
    emit liveNotesFinished();
}

// Any name other than "markdown" means the HTML document.
void AppState::exportMeetingNotes(const QString &formatName)
{
    const MeetingExportFormat format =
        formatName == u"markdown" ? MeetingExportFormat::markdown : MeetingExportFormat::html;
    if (m_services.interviews.isActive()) {
        m_services.interviews.checkpoint(); // the chat so far goes into the live record first
        // Markdown during a meeting is its record, saved to Downloads; the status line names the file.
        if (format == MeetingExportFormat::markdown) {
            m_services.interviews.download(m_services.interviews.liveMeetingId());
            return;
        }
        // Word is the notes document, with the live notes, the transcript and the answers so far.
    }
    if (!requireAppFeatures(AppFeature::notesExport)) return;
    runNotesExport(format);
}

// Gathers notes, transcript and chat, adds a cloud summary when allowed, then writes the file.
// Every co_await on the way is followed by a check that AppState still exists.
QCoro::Task<> AppState::runNotesExport(MeetingExportFormat format)
{
    QPointer self(this);
    // The signal is awaited only while a finishing task is recorded; with none there would be
    // nothing to end the wait. Cancelling emits the same signal, so it ends the wait too.
    if (m_liveNotesFinish) {
        setStatus(QStringLiteral("Finishing notes\u2026"));
        co_await qCoro(this, &AppState::liveNotesFinished);
        if (!self) co_return;
    }
    const QList<MeetingNote> notes = m_liveNotes->notes();
    // The first source with text wins: the live notes, then the current interview record, then the
    // listening transcript.
    QString transcript = m_liveNotes->fullTranscript();
    if (const auto &live = m_services.interviews.current(); transcript.isEmpty() && live)
        transcript = live->fullTranscript();
    if (transcript.isEmpty()) transcript = m_listening.liveTranscript();
    // The conversation of an ended meeting, whose chat it gave back, is read from its record; what was asked
    // since follows it.
    QList<ChatMessage> storedChat;
    // The id is copied because the member can change during the load. If it no longer matches
    // afterwards, or no record is found, the export uses the current chat alone.
    if (const std::optional<QUuid> stored = m_storedChatRecord) {
        const std::optional<InterviewRecord> record = co_await m_services.interviews.loadDetails(*stored);
        if (!self) co_return;
        if (record && m_storedChatRecord == stored) storedChat = ChatMessageRecords::chatMessages(record->messages);
    }
    // Stored messages come first. The current ones are read afresh at each call, once for the
    // summary and once for the file.
    const auto chat = [&] { return storedChat + m_chat.messages(); };

    std::optional<SummaryResult> summary;
    // The summary is optional: if one of these conditions fails, the export goes on without it.
    if (m_services.settings.useCloudAssist() && m_services.settings.useCloudSummaryOnExport() &&
        m_services.auth.isAuthenticated() && !transcript.isEmpty()) {
        setStatus(QStringLiteral("Generating cloud summary\u2026"));
        QStringList lines;
        for (const ChatMessage &message : chat())
            lines << (message.role == ChatMessage::Role::user ? QStringLiteral("You: ")
                                                              : QStringLiteral("Assistant: ")) +
                         message.responseText();
        const QString conversation = lines.join(u'\n');
        QStringList noteTexts;
        for (const MeetingNote &note : notes)
            noteTexts << note.text;
        CloudSummaryClient client(m_services.auth);
        // Only the end of a long text is sent, so the latest part of the meeting is kept. An empty
        // conversation is sent as no value, not as an empty string.
        const QString sentTranscript = Text::graphemeSuffix(transcript, 48'000);
        const std::optional<QString> sentConversation =
            conversation.isEmpty() ? std::nullopt : std::optional(Text::graphemeSuffix(conversation, 28'000));
        const auto result = co_await client.generate(sentTranscript, sentConversation, noteTexts);
        if (!self) co_return;
        // A failed summary does not stop the export; summary stays empty and the document is
        // written without it.
        if (result)
            summary = *result;
        else
            setStatus(QStringLiteral("Cloud summary skipped: ") + result.error().description());
    }

    // The chat as it is now: messages added while the summary was written are exported too.
    const auto written = MeetingNotesExporter::exportNotes(transcript, ChatMessageRecords::conversation(chat()), notes,
                                                           summary, format, m_services.clock.now());
    if (!written) {
        setStatus(QStringLiteral("Export failed: ") + written.error().description());
        co_return;
    }
    // Reached only after a successful write, so a failed export does not mark the notes as
    // exported.
    m_liveNotes->markExported();
    setStatus(QStringLiteral("Exported ") +
              (format == MeetingExportFormat::html ? QStringLiteral("document") : QStringLiteral("Markdown notes")) +
              (summary ? QStringLiteral(" with AI summary: ") : QStringLiteral(": ")) + *written);
    if (m_services.revealer) m_services.revealer->reveal(*written);
}

void AppState::saveLastExchangeAsOverride(const QString &messageID)
{
    const QList<ChatMessage> &messages = m_chat.messages();
    // Accepts an index only if it holds an assistant message directly after a user message. Index
    // 0 has nothing before it and is refused before the lookup at index - 1.
    const auto pairEndingAt = [&messages](std::optional<qsizetype> answer) -> std::optional<qsizetype> {
        if (!answer || *answer == 0 || messages.at(*answer).role != ChatMessage::Role::assistant ||
            messages.at(*answer - 1).role != ChatMessage::Role::user)
            return std::nullopt;
        return answer;
    };
    std::optional<qsizetype> answer = pairEndingAt(m_chat.indexOf(QUuid::fromString(messageID)));
    if (!answer) {
        // Without a usable message of that id, the last assistant message is tried. For user,
        // assistant, user the search stops at index 1 and pairs it with index 0. If that one has
        // no question directly before it, earlier answers are not tried.
        std::optional<qsizetype> last;
        for (qsizetype i = messages.size() - 1; i >= 0 && !last; --i)
            if (messages.at(i).role == ChatMessage::Role::assistant) last = i;
        answer = pairEndingAt(last);
    }
    if (!answer) {
        setStatus(QStringLiteral("Need a question and answer in chat first."));
        return;
    }
    // The answer as it stands in the chat, its leading context note included.
    m_services.knowledge.addOverride(messages.at(*answer - 1).text, messages.at(*answer).text);
    setStatus(m_services.knowledge.lastImportMessage());
}
