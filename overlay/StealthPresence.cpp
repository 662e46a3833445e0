/*
 * Pure decisions about the overlay's presence: each function computes its answer from its
 * arguments alone. The caller has to remember the last applied stealth value and pass it back to
 * decide().
 */
#include "overlay/StealthPresence.h"

namespace StealthPresence {

StealthDecision decide(bool requested, bool signedIn, std::optional<bool> lastApplied, bool interviewOpen)
{
    StealthDecision decision;
    decision.effective = requested && signedIn;
    // No earlier value counts as off, so a first call with stealth in effect reports a switch;
    // passing true next time reports none. That keeps listening from being stopped again on each
    // call.
    decision.justSwitchedOn = decision.effective && !lastApplied.value_or(false);
    decision.stopListening = decision.justSwitchedOn && !interviewOpen;
    return decision;
}

bool mayRestore(const PresenceFlags &flags, bool canShowOverlay, bool permissionSetupOpen)
{
    // Any single flag is enough to block the restore.
    return canShowOverlay && !permissionSetupOpen && !flags.overlaySuppressed && !flags.userHidOverlay &&
           !flags.updaterPresentationActive;
}

bool keepsTaskbarEntry(bool stealth, bool welcomeVisible, bool permissionSetupOpen, bool trayAvailable)
{
    // With stealth on and both windows closed, the entry goes only if a tray is available.
    return !stealth || welcomeVisible || permissionSetupOpen || !trayAvailable;
}

bool keepsAbove(const PresenceFlags &flags)
{
    return !flags.updaterPresentationActive;
}

QString statusHint(bool stealth, bool trayAvailable)
{
    if (stealth && trayAvailable)
        return QStringLiteral("Stealth ON \u2014 hidden from the taskbar and the tray. Screen recordings and screen "
                              "sharing can still show the overlay on this desktop. Listen keeps working.");
    if (stealth)
        return QStringLiteral(
            "Stealth ON \u2014 nothing is hidden here: with no tray, Quillet keeps its taskbar entry "
            "as the way back. Screen recordings and screen sharing can still show the overlay. Listen "
            "keeps working.");
    return trayAvailable ? QStringLiteral("Visible in the taskbar and the tray.")
                         : QStringLiteral("Visible in the taskbar.");
}

QString iconName(bool stealth)
{
    return stealth ? QStringLiteral("AppLogoStealth") : QStringLiteral("AppLogo");
}

} // namespace StealthPresence
