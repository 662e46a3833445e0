#pragma once

#include "app/ChatMessage.h"
#include "records/InterviewRecord.h"
#include "records/MeetingNotesExporter.h"

#include <QList>

// Chat entries as the meeting record keeps them and as the notes documents show them.
namespace ChatMessageRecords {

// Every entry, in chat order, none skipped: "You" or "Assistant"; an answer without its context-note element;
// the note saved with the entry, else the one its text opens with.
InterviewRecord::Message recordMessage(const ChatMessage &message);
QList<InterviewRecord::Message> recordMessages(const QList<ChatMessage> &messages);
// A stored entry back in the chat: the user for "You" or "user", else the assistant; its note is kept.
ChatMessage chatMessage(const InterviewRecord::Message &message);
QList<ChatMessage> chatMessages(const QList<InterviewRecord::Message> &messages);
// With the short name of the service that answered.
QList<MeetingNotesExporter::ConversationEntry> conversation(const QList<ChatMessage> &messages);

} // namespace ChatMessageRecords
