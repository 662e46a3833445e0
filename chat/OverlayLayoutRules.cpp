/*
 * Pure functions that turn meeting and chat flags into the overlay's layout and labels; they keep
 * no state, so equal inputs give equal results.
 */
#include "chat/OverlayLayoutRules.h"

namespace OverlayLayoutRules {

bool meetingFocusMode(bool meetingMode, bool meetingListening)
{
    return meetingMode && meetingListening;
}

bool wantsHomeCompact(const HomeCompactInputs &in)
{
    // A live meeting blocks compact only while paused. An ended meeting that is still presented
    // allows it if the other flags are clear.
    return !in.hasMessages && !in.presentsDashboard && !in.meetingMode && !(in.meetingLive && in.paused) &&
           !in.showNotesPanel && !in.showsStandaloneLoadingRow;
}

std::optional<bool> collapsedAfterHomeCompactChange(bool wants, bool onAssistant, bool restoring, bool hasMessages)
{
    if (!onAssistant || restoring) return std::nullopt;
    if (wants) return true;
    // With messages in the chat, losing the wish for compact leaves the collapsed setting as it
    // is.
    if (!hasMessages) return false;
    return std::nullopt;
}

QString listenActionLabel(bool paused, bool meetingLive, std::optional<bool> audioEnabled)
{
    if (!paused) return QStringLiteral("Pause listening");
    // An optional without a value is not equal to false, so an unknown audio choice reads "Resume
    // listening" when paused.
    if (meetingLive && audioEnabled == false) return QStringLiteral("Start listening");
    return QStringLiteral("Resume listening");
}

QString listenActionSymbol(bool paused)
{
    return paused ? QStringLiteral("play.circle") : QStringLiteral("pause.circle");
}

MeetingStateLabel meetingStateLabel(bool meetingLive, std::optional<bool> audioEnabled, bool paused)
{
    if (!meetingLive) return {QStringLiteral("Saved to History"), QStringLiteral("checkmark.circle")};
    // Tested before the pause, so audio off and paused together give "Listening off".
    if (audioEnabled == false) return {QStringLiteral("Listening off"), QStringLiteral("ear")};
    if (paused) return {QStringLiteral("Listening paused"), QStringLiteral("ear")};
    return {QStringLiteral("Listening"), QStringLiteral("ear")};
}

ColumnRows columnRows(const ColumnInputs &in)
{
    ColumnRows rows;
    const bool homeShown = in.presentsDashboard && in.meetingHomeAvailable;
    // The composer ignores the collapsed flag: a live collapsed meeting shows just the composer
    // and the bottom spacer.
    rows.composer = in.meetingLive || (in.presentsDashboard && !in.meetingHomeAvailable);
    rows.chatPanel = !in.overlayCollapsed;
    rows.banner = rows.chatPanel && in.hasStatusBanner;
    rows.meetingHome = rows.chatPanel && homeShown;
    rows.quickActions = in.meetingLive && !in.overlayCollapsed;
    rows.bottomSpacer = in.overlayCollapsed;
    return rows;
}

} // namespace OverlayLayoutRules
