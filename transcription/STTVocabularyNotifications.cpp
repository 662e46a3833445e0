/*
 * Creates the one notifier on first use and returns that same object afterwards.
 */
#include "transcription/STTVocabularyNotifications.h"

STTVocabularyNotifications *STTVocabularyNotifications::instance()
{
    static STTVocabularyNotifications *notifications = new STTVocabularyNotifications; // lives for the process
    return notifications;
}
