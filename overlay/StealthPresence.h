#pragma once

#include <QString>

#include <optional>

// When the overlay may be ordered front, which level it sits at and what stealth really does on this
// desktop. Values in, values out; MainWindowController applies the results.
namespace StealthPresence {

struct PresenceFlags {
    bool overlaySuppressed = false;         // held hidden by the app until the next bring-to-front
    bool userHidOverlay = false;            // the user hid it
    bool updaterPresentationActive = false; // update interface showing: normal level, no re-ordering
};

struct StealthDecision {
    bool effective = false; // what is applied now
    bool justSwitchedOn = false;
    bool stopListening = false; // stealth just came on outside an interview
};

// Stealth needs an account: signed out, the effective value is off, but the user's stored choice is
// left alone so it applies again after signing in.
StealthDecision decide(bool requested, bool signedIn, std::optional<bool> lastApplied, bool interviewOpen);

// Whether a presence event (focus change, desktop switch, wake) may order the overlay front again.
bool mayRestore(const PresenceFlags &flags, bool canShowOverlay, bool permissionSetupOpen);

// Whether the app keeps its taskbar entry: always without stealth, while the welcome or permission
// window needs it, and when no tray host exists (the entry is then the only way back).
bool keepsTaskbarEntry(bool stealth, bool welcomeVisible, bool permissionSetupOpen, bool trayAvailable);

bool keepsAbove(const PresenceFlags &flags);

// The status line after a stealth change. No X11 or Wayland interface keeps a window out of other apps'
// recordings, so the text says what stealth does here and nothing more: without a tray host the taskbar entry
// stays (keepsTaskbarEntry), and nothing is hidden.
QString statusHint(bool stealth, bool trayAvailable);

QString iconName(bool stealth);

} // namespace StealthPresence
