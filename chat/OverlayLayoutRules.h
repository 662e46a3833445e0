#pragma once

#include <QString>

#include <optional>

// How the overlay's root chooses and sizes its layout: the derived flags of the assistant panel, the
// rows of its column and the meeting state shown in the window controls.
namespace OverlayLayoutRules {

bool meetingFocusMode(bool meetingMode, bool meetingListening);

struct HomeCompactInputs {
    bool hasMessages = false;
    bool presentsDashboard = true; // no live or ended meeting is being presented
    bool meetingMode = false;
    bool meetingLive = false;
    bool paused = false;
    bool showNotesPanel = false;
    bool showsStandaloneLoadingRow = false;
};
// The assistant panel should shrink to its chrome rows.
bool wantsHomeCompact(const HomeCompactInputs &in);

// What `overlayCollapsed` becomes when `wantsHomeCompact` changes to `wants`; nothing when it stays.
// Left alone away from the assistant and while the navigation restores its own layout.
std::optional<bool> collapsedAfterHomeCompactChange(bool wants, bool onAssistant, bool restoring, bool hasMessages);

// `audioEnabled` is the live meeting's setup choice; none counts as on.
QString listenActionLabel(bool paused, bool meetingLive, std::optional<bool> audioEnabled);
QString listenActionSymbol(bool paused);

struct MeetingStateLabel {
    QString text;
    QString symbol;
    bool operator==(const MeetingStateLabel &) const = default;
};
MeetingStateLabel meetingStateLabel(bool meetingLive, std::optional<bool> audioEnabled, bool paused);

// The rows of the assistant column. The composer and quick actions belong to a live meeting; until the
// meeting home exists the panel keeps the composer in the dashboard case too, or nothing could be asked.
struct ColumnInputs {
    bool meetingLive = false;
    bool presentsDashboard = true;
    bool meetingHomeAvailable = false;
    bool overlayCollapsed = false;
    bool hasStatusBanner = false;
};
struct ColumnRows {
    bool composer = false;
    bool chatPanel = false;
    bool banner = false;
    bool meetingHome = false; // in the chat panel, in place of the main body
    bool quickActions = false;
    bool bottomSpacer = false;
    bool operator==(const ColumnRows &) const = default;
};
ColumnRows columnRows(const ColumnInputs &in);

} // namespace OverlayLayoutRules
