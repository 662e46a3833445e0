/*
 * Splits the text anew on each call; a saved note wins over the text's own, and only assistant
 * entries count as errors.
 */
#include "app/ChatMessage.h"

#include "records/ContextNoteText.h"

QString ChatMessage::responseText() const
{
    return ContextNoteText::split(text).response;
}

std::optional<QString> ChatMessage::contextNote() const
{
    if (savedContextNote) return savedContextNote;
    return ContextNoteText::split(text).note;
}

bool ChatMessage::isError() const
{
    return role == Role::assistant && text.startsWith(QLatin1String("Error: "));
}
