/*
 * Converts chat entries to meeting record entries and back, and to conversation entries for the
 * notes documents, keeping their order. A note split off on the way to the record comes back as
 * savedContextNote, which contextNote() prefers, so it survives the round trip.
 */
#include "app/ChatMessageRecords.h"

namespace ChatMessageRecords {

ChatMessage chatMessage(const InterviewRecord::Message &message)
{
    ChatMessage chat;
    chat.id = message.id;
    chat.role = message.isUser() ? ChatMessage::Role::user : ChatMessage::Role::assistant;
    chat.text = message.text;
    chat.codingPayload = message.codingPayload;
    chat.savedContextNote = message.contextNote;
    return chat;
}

QList<ChatMessage> chatMessages(const QList<InterviewRecord::Message> &messages)
{
    QList<ChatMessage> chat;
    chat.reserve(messages.size());
    for (const InterviewRecord::Message &message : messages)
        chat.append(chatMessage(message));
    return chat;
}

InterviewRecord::Message recordMessage(const ChatMessage &message)
{
    const bool user = message.role == ChatMessage::Role::user;
    // An answer with id B and recordID A is written as A. Read back, it has id A and no recordID,
    // so the next write uses A again.
    return {message.recordID.value_or(message.id),
            user ? InterviewRecord::Message::userRole : InterviewRecord::Message::assistantRole,
            user ? message.text : message.responseText(), message.codingPayload, message.contextNote()};
}

QList<InterviewRecord::Message> recordMessages(const QList<ChatMessage> &messages)
{
    QList<InterviewRecord::Message> result;
    result.reserve(messages.size());
    for (const ChatMessage &message : messages)
        result.append(recordMessage(message));
    return result;
}

QList<MeetingNotesExporter::ConversationEntry> conversation(const QList<ChatMessage> &messages)
{
    // Builds on recordMessage, so the documents show the text the record keeps; an entry without a
    // provider gets no service name.
    QList<MeetingNotesExporter::ConversationEntry> result;
    result.reserve(messages.size());
    for (const ChatMessage &message : messages)
        result.append({recordMessage(message),
                       message.provider ? std::optional(SettingValues::shortName(*message.provider)) : std::nullopt});
    return result;
}

} // namespace ChatMessageRecords
