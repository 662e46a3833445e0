#pragma once

#include <QString>

// How the central state reads the listening pipeline's raw status texts.
namespace ListeningStatusRules {

enum class MeetingAudioSignal { none, started, failed };

// Listening counts as on for a status naming listening or reconnecting, or one the user sees as hearing.
bool isListening(const QString &raw, const QString &humanStatus);
// What the status says about meeting audio; the first match wins.
MeetingAudioSignal meetingAudioSignal(const QString &raw);
// The capture is lost for good: the live meeting pauses.
bool isCaptureFailure(const QString &raw);
// A failure that ends listening although the session object still runs.
bool endsListening(const QString &raw);

} // namespace ListeningStatusRules
