/*
 * Reduces a question's text to the form in which the queue compares questions.
 */
#include "assist/QuestionQueueState.h"

#include "support/Text.h"
#include "transcription/TranscriptSegments.h"

QString QuestionQueueState::key(const QString &question)
{
    using namespace TranscriptSegments;
    return Text::lowercased(latestUtterance(stripSpeakerPrefix(question)).trimmed());
}
