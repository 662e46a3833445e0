#pragma once

#include <QString>

// How the central state reads the listening pipeline's raw status texts.
namespace ListeningStatusRules {

enum class MeetingAudioSignal { none, started, failed };

// Listening counts as on for a status naming listening or reconnecting, one the user sees as hearing, or
// one of a capture that tries again by itself.
bool isListening(const QString &raw, const QString &humanStatus);
// The status line: the worded status, with the source heard while meeting audio flows, and a note when
// speech is told from silence by loudness alone (the voice model is unavailable).
QString statusLine(const QString &humanStatus, bool hearing, const QString &heardSource, bool loudnessGate);
// What the status says about meeting audio; the first match wins.
MeetingAudioSignal meetingAudioSignal(const QString &raw);
// The capture is lost for good: the live meeting pauses.
bool isCaptureFailure(const QString &raw);
// A failure that ends listening although the session object still runs.
bool endsListening(const QString &raw);

} // namespace ListeningStatusRules
