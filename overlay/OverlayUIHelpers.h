#pragma once

#include <QString>

class Clipboard;

// Small texts and operations shared by the overlay's views.
namespace OverlayUIHelpers {

// The listening pipeline's raw status turned into the status line shown to the user. `meetingHeard`: the
// meeting's audio arrives and reaches a connected speech service; until then a listening status reads as
// connecting.
QString humanMeetingStatus(const QString &raw, bool meetingHeard);
QString listenBadge(bool systemAudioActive);
// Replaces the clipboard's content with `text` as plain text.
bool copyToPasteboard(Clipboard &clipboard, const QString &text);

} // namespace OverlayUIHelpers
