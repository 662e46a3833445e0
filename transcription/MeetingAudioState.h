#pragma once

#include <QString>

#include <optional>

// Whether meeting audio is being captured and, when it is not, why. There is no permission to grant for
// system audio on this platform, so the only trouble to report is a capture that did not start.
enum class MeetingAudioState { notRequested, starting, active, captureFailed };

namespace MeetingAudioBanner {
// The banner asking the user to fix the cause; absent while nothing is wrong.
std::optional<QString> message(MeetingAudioState state);
} // namespace MeetingAudioBanner
