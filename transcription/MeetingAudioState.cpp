/*
 * Maps the capture state to the banner's text, which exists for a failed capture alone.
 */
#include "transcription/MeetingAudioState.h"

namespace MeetingAudioBanner {

std::optional<QString> message(MeetingAudioState state)
{
    switch (state) {
    case MeetingAudioState::notRequested:
    case MeetingAudioState::starting:
    case MeetingAudioState::active:
        return std::nullopt;
    case MeetingAudioState::captureFailed:
        return QStringLiteral("Could not capture meeting audio. Check the sound output in the system’s Sound "
                              "settings, then try again.");
    }
    // Reached by a value outside the enumerators; it shows no banner.
    return std::nullopt;
}

} // namespace MeetingAudioBanner
