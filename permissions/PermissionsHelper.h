#pragma once

#include <QString>

#include <optional>

// What this machine lets Quillet do, as one comparable snapshot, and the sentences that explain it.
// Listening needs the sound server and a monitor of the default output; Capture & Solve needs a screen
// grab (the X11 root window, or the desktop's screenshot portal on Wayland); the global Ctrl+Enter needs
// the system-wide key observer. Nothing here is tied to where the program is installed or how it is
// signed: the install facts say where the program runs from, and never report a problem.
namespace PermissionsHelper {

// Where the running program comes from: an install (a package) laid it out, or it runs where its build put
// it.
enum class InstallKind { installed, developmentBuild };

enum class SigningKind {
    appleDevelopment,
    developerID,
    adHoc,
    unsigned_,
    notApplicable // no grant on this platform depends on a code signature
};
QString signingKindName(SigningKind kind);
std::optional<SigningKind> signingKindFromName(const QString &name);

// Why system audio cannot be recorded, or that it can.
enum class AudioCapture { unknown, available, serverUnreachable, noDefaultOutput, noMonitor };
// How the screen can be grabbed here, if at all.
enum class ScreenGrab { unknown, x11, portal, unavailable };

struct Diagnostics {
    QString bundleID;
    QString installPath; // the running program
    InstallKind install = InstallKind::developmentBuild;
    // A build tree's program records and captures as an installed one does: its place keeps every grant.
    bool installedInApplications = true;
    bool runningFromDMG = false;
    SigningKind signingKind = SigningKind::notApplicable;
    std::optional<QString> teamID;
    std::optional<QString> cdHash;
    bool accessibilityOK = false;          // the system-wide key observer runs
    bool screenRecordingPreflight = false; // audio can be recorded and the screen grabbed
    bool screenCaptureBlockedBySigning = false;
    AudioCapture audio = AudioCapture::unknown;
    ScreenGrab screen = ScreenGrab::unknown;

    bool operator==(const Diagnostics &) const = default;

    // The value before the first collection: the install facts, nothing else known yet, nothing granted.
    static Diagnostics placeholder();
    // A snapshot from the collected facts.
    static Diagnostics fromFacts(AudioCapture audio, ScreenGrab screen, bool shortcutObserverActive);

    bool audioUsable() const { return audio == AudioCapture::available; }
    bool screenGrabUsable() const { return screen == ScreenGrab::x11 || screen == ScreenGrab::portal; }
    // A Wayland session lets no app observe keys system-wide; the desktop's own shortcut bound to
    // `quillet --action assist` does the global key's work there, so it counts as the shortcut.
    bool shortcutThroughActionOnly() const { return screen == ScreenGrab::portal || screen == ScreenGrab::unavailable; }

    // One hint line for the status area, or none; see the .cpp for the order of the cases.
    std::optional<QString> userFacingHint(bool needsScreenCapture, bool usesScreen, bool captureSystemAudio) const;
};

enum class MeetingIssue { runFromDMG, screenRecordingDenied, adHocSigningBlocksScreenCapture };
QString meetingIssueName(MeetingIssue issue);
QString issueMessage(MeetingIssue issue);
// Why meeting audio cannot be recorded now, judged from a snapshot; none when it can (or nothing is known yet).
std::optional<MeetingIssue> meetingIssue(const Diagnostics &diagnostics);

// The install facts of the program at `path`: installed when it lies in an install's layout
// (platform/AppPaths.h), else a development build.
InstallKind installKind(const QString &path);
// The sentence that says which program runs, for the log.
QString installFactText(const Diagnostics &diagnostics);
// A program here runs where its package or its build put it, never from a disk image or a temporary copy.
inline bool isRunningFromDMGOrVolume()
{
    return false;
}
inline bool isTranslocated()
{
    return false;
}

// Listening and Capture & Solve may use the screen and system-audio capture now.
bool canUseScreenCapture(const Diagnostics &diagnostics);

// The sentences under the cards that say what on this machine is missing; none when nothing is.
std::optional<QString> audioFactText(AudioCapture audio);
std::optional<QString> screenFactText(ScreenGrab screen);
std::optional<QString> shortcutFactText(bool observerActive, bool known);

} // namespace PermissionsHelper
