/*
 * Turns facts about sound, screen, key observer and install place into a Diagnostics value, and
 * such values into texts for the user. Diagnostics::placeholder() supplies the program's identity
 * and place, fromFacts() adds the measured facts, and the other functions compute their answer
 * from their arguments alone. Sound or screen facts that are still unknown produce no hint, issue
 * or fact text, so nothing is reported as missing before it has been checked.
 */
#include "permissions/PermissionsHelper.h"

#include "support/ProgramFiles.h"

namespace PermissionsHelper {

namespace {

const QString screenHint = QStringLiteral(
    "Screen capture needs an X11 session or the desktop’s screenshot portal. Log in to an X11 session or install "
    "xdg-desktop-portal, then restart the app.");

// Gives the next step for each of the three sound failures. meetingIssue() and audioFactText()
// treat the same three as failures, so a new AudioCapture value needs a decision in all of them.
std::optional<QString> audioHint(AudioCapture audio)
{
    switch (audio) {
    case AudioCapture::serverUnreachable:
        return QStringLiteral("Meeting capture needs the sound server. Start PulseAudio or PipeWire, then start "
                              "Listen again.");
    case AudioCapture::noDefaultOutput:
        return QStringLiteral("Meeting capture needs a sound output. Choose one in the sound settings, then start "
                              "Listen again.");
    case AudioCapture::noMonitor:
        return QStringLiteral("Meeting capture needs a monitor of the sound output. Choose another output in the "
                              "sound settings, then start Listen again.");
    case AudioCapture::unknown:
    case AudioCapture::available:
        break;
    }
    return std::nullopt;
}

} // namespace

// signingKindFromName() compares against these texts, so they must stay distinct, and changing one
// changes which name is accepted there.
QString signingKindName(SigningKind kind)
{
    switch (kind) {
    case SigningKind::appleDevelopment:
        return QStringLiteral("Apple Development");
    case SigningKind::developerID:
        return QStringLiteral("Developer ID");
    case SigningKind::adHoc:
        return QStringLiteral("Ad-hoc (local)");
    case SigningKind::unsigned_:
        return QStringLiteral("Unsigned");
    case SigningKind::notApplicable:
        return QStringLiteral("Not applicable");
    }
    return {};
}

std::optional<SigningKind> signingKindFromName(const QString &name)
{
    // Reverses signingKindName() by trying each listed kind, so a new kind must be added here too.
    // The match is exact: "Ad-hoc (local)" gives adHoc, "ad-hoc" gives nothing.
    for (SigningKind kind : {SigningKind::appleDevelopment, SigningKind::developerID, SigningKind::adHoc,
                             SigningKind::unsigned_, SigningKind::notApplicable})
        if (signingKindName(kind) == name) return kind;
    return std::nullopt;
}

Diagnostics Diagnostics::placeholder()
{
    // The program stays where it started: its place is looked up once.
    static const QString path = ProgramFiles::executablePath();
    // Initialised after path, which it reads. Both are worked out on the first call and copied
    // into each later result.
    static const InstallKind install = installKind(path);
    Diagnostics diagnostics;
    diagnostics.bundleID = QStringLiteral("com.quillet.app");
    diagnostics.installPath = path;
    diagnostics.install = install;
    return diagnostics;
}

Diagnostics Diagnostics::fromFacts(AudioCapture audio, ScreenGrab screen, bool shortcutObserverActive)
{
    Diagnostics diagnostics = placeholder();
    diagnostics.audio = audio;
    diagnostics.screen = screen;
    diagnostics.accessibilityOK = shortcutObserverActive;
    // Needs both sound and screen, despite its name, and is computed after both have been stored
    // in this object.
    diagnostics.screenRecordingPreflight = diagnostics.audioUsable() && diagnostics.screenGrabUsable();
    return diagnostics;
}

// First match wins: with the screen wanted (or nothing but the screen asked for), a missing screen grab;
// with meeting audio wanted, the reason the sound server cannot give it. Unknown facts give no hint.
std::optional<QString> Diagnostics::userFacingHint(bool needsScreenCapture, bool usesScreen,
                                                   bool captureSystemAudio) const
{
    if (!needsScreenCapture) return std::nullopt;
    // With the screen unavailable and no monitor, a request using both gets only the screen hint;
    // one with usesScreen false and captureSystemAudio true skips to the sound hint.
    if ((usesScreen || !captureSystemAudio) && screen == ScreenGrab::unavailable) return screenHint;
    if (captureSystemAudio) return audioHint(audio);
    return std::nullopt;
}

QString meetingIssueName(MeetingIssue issue)
{
    switch (issue) {
    case MeetingIssue::runFromDMG:
        return QStringLiteral("runFromDMG");
    case MeetingIssue::screenRecordingDenied:
        return QStringLiteral("screenRecordingDenied");
    case MeetingIssue::adHocSigningBlocksScreenCapture:
        return QStringLiteral("adHocSigningBlocksScreenCapture");
    }
    return {};
}

// The text for screenRecordingDenied speaks of sound because meetingIssue() returns that value for
// sound failures.
QString issueMessage(MeetingIssue issue)
{
    switch (issue) {
    case MeetingIssue::runFromDMG:
        return QStringLiteral("Install Quillet from its package, then open it from the applications menu.");
    case MeetingIssue::screenRecordingDenied:
        return QStringLiteral("Quillet cannot record the meeting’s audio: the sound server offers no monitor of the "
                              "output. Check the sound settings, then press Retry.");
    case MeetingIssue::adHocSigningBlocksScreenCapture:
        return QStringLiteral("This build cannot keep its screen capture access. Install Quillet from its package, "
                              "then open it again.");
    }
    return {};
}

// Folds the three sound failures into one issue; audioFactText() keeps them apart. The screen is
// not looked at, so a session without screen capture can still record a meeting without an issue.
std::optional<MeetingIssue> meetingIssue(const Diagnostics &diagnostics)
{
    switch (diagnostics.audio) {
    case AudioCapture::serverUnreachable:
    case AudioCapture::noDefaultOutput:
    case AudioCapture::noMonitor:
        return MeetingIssue::screenRecordingDenied;
    case AudioCapture::unknown:
    case AudioCapture::available:
        break;
    }
    return std::nullopt;
}

InstallKind installKind(const QString &path)
{
    // A path without an install prefix counts as a development build, wherever it lies.
    return ProgramFiles::installPrefix(path) ? InstallKind::installed : InstallKind::developmentBuild;
}

QString installFactText(const Diagnostics &diagnostics)
{
    switch (diagnostics.install) {
    case InstallKind::installed:
        return QStringLiteral("Installed build: %1").arg(diagnostics.installPath);
    case InstallKind::developmentBuild:
        return QStringLiteral("Development build, run from its build tree: %1").arg(diagnostics.installPath);
    }
    return {};
}

bool canUseScreenCapture(const Diagnostics &diagnostics)
{
    // With diagnostics from fromFacts(), the preflight flag also covers sound, so unusable sound
    // makes this false even where the screen can be captured.
    return !diagnostics.runningFromDMG && diagnostics.installedInApplications && diagnostics.screenRecordingPreflight;
}

// Names the cause without the advice to start Listen again that audioHint() gives.
std::optional<QString> audioFactText(AudioCapture audio)
{
    switch (audio) {
    case AudioCapture::serverUnreachable:
        return QStringLiteral("No sound server answers. Start PulseAudio or PipeWire.");
    case AudioCapture::noDefaultOutput:
        return QStringLiteral("The sound server has no default output.");
    case AudioCapture::noMonitor:
        return QStringLiteral("The default output offers no monitor to record.");
    case AudioCapture::unknown:
    case AudioCapture::available:
        break;
    }
    return std::nullopt;
}

std::optional<QString> screenFactText(ScreenGrab screen)
{
    // Only a confirmed failure gets a text; an unknown state stays silent.
    if (screen != ScreenGrab::unavailable) return std::nullopt;
    return QStringLiteral("This Wayland session offers no screenshot portal, so the screen cannot be captured.");
}

std::optional<QString> shortcutFactText(bool observerActive, bool known)
{
    // An inactive observer means nothing until known is true: (false, false) gives no text,
    // (false, true) gives the sentence, and an active observer gives none either way.
    if (observerActive || !known) return std::nullopt;
    return QStringLiteral("This session does not let Quillet observe keys system-wide. Ctrl+Enter works while "
                          "Quillet is in front.");
}

} // namespace PermissionsHelper
