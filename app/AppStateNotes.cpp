// AppState: the live notes, exporting the meeting notes, and saving an answer as the user's own.

#include "app/AppState.h"
#include "app/ChatMessageRecords.h"

#include "interview/InterviewCoordinator.h"
#include "knowledge/KnowledgeStore.h"
#include "platform/FileRevealer.h"
#include "records/LiveMeetingNotes.h"
#include "records/MeetingNotesExporter.h"
#include "support/Clock.h"

LiveMeetingNotes *AppState::liveNotes() const
{
    return m_liveNotes;
}

void AppState::exportPreferredMeetingNotes()
{
    exportMeetingNotes(QStringLiteral("html"));
}

void AppState::exportAndDismissPrompt()
{
    m_listening.dismissExportPrompt();
    exportPreferredMeetingNotes();
}

QList<InterviewRecord::Message> AppState::recordMessages() const
{
    return ChatMessageRecords::recordMessages(m_chat.messages());
}

void AppState::finishLiveNotes()
{
    // Notes are made by the notes service once it exists; until then finishing only closes the session.
    m_liveNotes->setSessionActive(false);
}

void AppState::exportMeetingNotes(const QString &formatName)
{
    // A live meeting is saved as Markdown whatever was asked for.
    const bool live = m_services.interviews.isActive();
    if (!live && !requireAppFeatures(AppFeature::assist)) return;
    const MeetingExportFormat format =
        live || formatName == u"markdown" ? MeetingExportFormat::markdown : MeetingExportFormat::html;
    const QString transcript =
        m_liveNotes->fullTranscript().isEmpty() ? m_listening.liveTranscript() : m_liveNotes->fullTranscript();
    const auto written =
        MeetingNotesExporter::exportNotes(transcript, ChatMessageRecords::conversation(m_chat.messages()),
                                          m_liveNotes->notes(), std::nullopt, format, m_services.clock.now());
    if (!written) {
        setStatus(QStringLiteral("Export failed: ") + written.error().description());
        return;
    }
    setStatus(QStringLiteral("Exported ") +
              (format == MeetingExportFormat::html ? QStringLiteral("document") : QStringLiteral("Markdown notes")) +
              QStringLiteral(": ") + *written);
    if (m_services.revealer) m_services.revealer->reveal(*written);
}

void AppState::saveLastExchangeAsOverride(const QString &messageID)
{
    const QList<ChatMessage> &messages = m_chat.messages();
    const auto pairEndingAt = [&messages](std::optional<qsizetype> answer) -> std::optional<qsizetype> {
        if (!answer || *answer == 0 || messages.at(*answer).role != ChatMessage::Role::assistant ||
            messages.at(*answer - 1).role != ChatMessage::Role::user)
            return std::nullopt;
        return answer;
    };
    std::optional<qsizetype> answer = pairEndingAt(m_chat.indexOf(QUuid::fromString(messageID)));
    if (!answer) {
        std::optional<qsizetype> last;
        for (qsizetype i = messages.size() - 1; i >= 0 && !last; --i)
            if (messages.at(i).role == ChatMessage::Role::assistant) last = i;
        answer = pairEndingAt(last);
    }
    if (!answer) {
        setStatus(QStringLiteral("Need a question and answer in chat first."));
        return;
    }
    // The internal context note is not part of the user's answer.
    m_services.knowledge.addOverride(messages.at(*answer - 1).text, messages.at(*answer).responseText());
    setStatus(m_services.knowledge.lastImportMessage());
}
