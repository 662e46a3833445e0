/*
 * Fixed texts for the overlay's views and a one-call clipboard write. A raw status is matched by
 * substrings of its lowered form, first match wins, and a status nothing recognises comes back
 * unchanged.
 */
#include "overlay/OverlayUIHelpers.h"

#include "platform/Clipboard.h"
#include "support/Text.h"

namespace OverlayUIHelpers {

namespace {

bool meetingListeningPhrase(const QString &lowered)
{
    return lowered.contains(u"listening") || lowered.contains(u"hearing");
}

} // namespace

QString humanMeetingStatus(const QString &raw, bool meetingHeard)
{
    const QString lowered = Text::lowercased(raw);
    // The order of these tests decides overlapping texts. "Reconnecting meeting audio" also
    // contains "connecting meeting audio", so it stops here; "Reconnecting to speech" falls
    // through to the next test.
    if (lowered.contains(u"connecting meeting audio")) return QStringLiteral("Connecting meeting audio\u2026");
    if (lowered.contains(u"reconnecting")) return QStringLiteral("Reconnecting speech\u2026");
    if (lowered.contains(u"microphone blocked") || lowered.contains(u"microphone denied"))
        return QStringLiteral("Meeting audio blocked \u2014 allow audio capture in the system settings");
    if (lowered.contains(u"speech") && lowered.contains(u"denied"))
        return QStringLiteral("Speech recognition blocked \u2014 open Settings");
    // Tested after the blocked and denied texts, so a status that mentions both listening and a
    // denied microphone still reports the block.
    if (meetingListeningPhrase(lowered))
        return meetingHeard ? QStringLiteral("Hearing the meeting") : QStringLiteral("Connecting meeting audio\u2026");
    if (lowered.contains(u"confirm recording consent")) return raw;
    if (lowered.contains(u"checking permissions")) return QStringLiteral("Checking permissions\u2026");
    return raw;
}

QString listenBadge(bool systemAudioActive)
{
    return systemAudioActive ? QStringLiteral("Listening \u00b7 Meeting audio") : QStringLiteral("Listening");
}

bool copyToPasteboard(Clipboard &clipboard, const QString &text)
{
    return clipboard.writeText(text);
}

} // namespace OverlayUIHelpers
