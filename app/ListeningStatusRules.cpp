/*
 * Classifies the pipeline's raw status texts by looking for fixed phrases, and builds the worded
 * line shown to the user. Each function stands alone and keeps no state, so one raw text can
 * satisfy several of them.
 */
#include "app/ListeningStatusRules.h"

#include "support/Text.h"

namespace ListeningStatusRules {

bool isListening(const QString &raw, const QString &humanStatus)
{
    // Most phrases are sought in the raw text; only "hearing" is sought in the worded one, so
    // either text alone can count as listening.
    const QString lowered = Text::lowercased(raw);
    return lowered.contains(u"listening") || Text::lowercased(humanStatus).contains(u"hearing") ||
           lowered.contains(u"reconnecting") || lowered.contains(u"trying again");
}

QString statusLine(const QString &humanStatus, bool hearing, const QString &heardSource, bool loudnessGate)
{
    QString line = humanStatus;
    if (hearing && !heardSource.isEmpty()) line += QStringLiteral(" · ") + heardSource;
    if (loudnessGate) line += QStringLiteral(" · voice model unavailable, detecting speech by loudness");
    return line;
}

MeetingAudioSignal meetingAudioSignal(const QString &raw)
{
    // These phrases are matched with their exact case, before lowercasing, and win over a failure
    // phrase in the same text.
    if (raw.contains(u"Listening — meeting audio") || raw.contains(u"meeting audio (on-device") ||
        raw.contains(u"+ meeting audio"))
        return MeetingAudioSignal::started;
    const QString lowered = Text::lowercased(raw);
    if (lowered.contains(u"meeting audio blocked") || lowered.contains(u"meeting audio failed") ||
        lowered.contains(u"meeting audio unavailable"))
        return MeetingAudioSignal::failed;
    return MeetingAudioSignal::none;
}

bool isCaptureFailure(const QString &raw)
{
    // "meeting audio unavailable" is absent here: it signals failed above without counting as a
    // capture failure.
    const QString lowered = Text::lowercased(raw);
    return lowered.contains(u"live transcription unavailable") || lowered.contains(u"meeting audio failed") ||
           lowered.contains(u"meeting audio blocked");
}

bool endsListening(const QString &raw)
{
    // Only the start counts, so an error phrase quoted later in a status does not match.
    const QString lowered = Text::lowercased(raw);
    return lowered.startsWith(u"microphone error") || lowered.startsWith(u"transcription error") ||
           lowered.startsWith(u"speech recognition unavailable");
}

} // namespace ListeningStatusRules
