/*
 * Decides what the permission setup shows, as functions without stored state.
 * PermissionSetupInput::from() and PermissionSessionFacts::from() reduce the diagnostics to flags;
 * cardState() judges each card by them, and resolve() picks the focused card, the primary action
 * and whether the setup is complete or can be left. The remaining functions turn these results
 * into the texts for cards, buttons and screen readers. Availability, not the bare grant, drives
 * focus and completion: a granted permission in a badly installed copy still keeps its card open.
 */
#include "permissions/PermissionSetupResolver.h"

#include <QStringList>

namespace PermissionSetupCards {

QList<PermissionSetupCard> all()
{
    // The order matters: resolve() focuses the first card in this list that is not yet satisfied,
    // so the screen comes before the shortcut.
    return {PermissionSetupCard::screenAndSystemAudio, PermissionSetupCard::accessibility};
}

QString id(PermissionSetupCard card)
{
    return card == PermissionSetupCard::screenAndSystemAudio ? QStringLiteral("screenAndSystemAudio")
                                                             : QStringLiteral("accessibility");
}

std::optional<PermissionSetupCard> fromId(const QString &text)
{
    // The inverse of id(), built on it so that the two cannot drift apart. The comparison is exact
    // and case-sensitive; other text, empty text included, gives nullopt.
    for (PermissionSetupCard card : all())
        if (id(card) == text) return card;
    return std::nullopt;
}

QString title(PermissionSetupCard card)
{
    return card == PermissionSetupCard::screenAndSystemAudio ? QStringLiteral("Screen & System Audio")
                                                             : QStringLiteral("Accessibility");
}

QString badge(PermissionSetupCard card)
{
    // The wording that fits the card in general. PermissionSetupResolver::badge() replaces it
    // where only the screen is missing.
    return card == PermissionSetupCard::screenAndSystemAudio ? QStringLiteral("Required for Listen")
                                                             : QStringLiteral("Required");
}

QString detail(PermissionSetupCard card)
{
    return card == PermissionSetupCard::screenAndSystemAudio
               ? QStringLiteral("Enables listening and Capture & Solve.")
               : QStringLiteral("Enables the Ctrl+Enter shortcut in every app.");
}

QString systemImage(PermissionSetupCard card)
{
    return card == PermissionSetupCard::screenAndSystemAudio ? QStringLiteral("display")
                                                             : QStringLiteral("accessibility");
}

QString accessibilityLabel(PermissionSetupCard card)
{
    return card == PermissionSetupCard::screenAndSystemAudio
               ? QStringLiteral("Screen & System Audio, required for Listen")
               : QStringLiteral("Accessibility, required");
}

} // namespace PermissionSetupCards

PermissionSetupInput PermissionSetupInput::from(const PermissionsHelper::Diagnostics &diagnostics, bool isTranslocated,
                                                bool promptedScreen, bool promptedAccessibility,
                                                const std::optional<PermissionSetupInput> &carrying)
{
    using PermissionsHelper::SigningKind;
    PermissionSetupInput input;
    input.screenRecordingGranted = diagnostics.screenRecordingPreflight;
    // Either condition is enough, so this card can be done while accessibilityOK is false.
    // factText() passes accessibilityOK alone, which lets the line under the card still tell the
    // two cases apart.
    input.accessibilityGranted = diagnostics.accessibilityOK || diagnostics.shortcutThroughActionOnly();
    input.runningFromDMG = diagnostics.runningFromDMG;
    input.installedInApplications = diagnostics.installedInApplications;
    input.isTranslocated = isTranslocated;
    // Unsigned and ad hoc signed builds are treated alike from here on.
    input.adHocSigned =
        diagnostics.signingKind == SigningKind::adHoc || diagnostics.signingKind == SigningKind::unsigned_;
    input.screenRequestShown = promptedScreen;
    input.accessibilityRequestShown = promptedAccessibility;
    // Only the selection is carried over. Both request flags come from the arguments, so a caller
    // that wants to keep them must pass the old values itself. Without a carried input no card is
    // selected.
    if (carrying) input.selectedCard = carrying->selectedCard;
    return input;
}

PermissionSessionFacts PermissionSessionFacts::from(const PermissionsHelper::Diagnostics &diagnostics, bool collected,
                                                    bool waylandSession)
{
    // Before the first collection nothing counts as missing, so a placeholder snapshot cannot
    // announce that this session is unable to capture the screen.
    const bool screenMissing = collected && !diagnostics.screenGrabUsable();
    // The first value needs a missing screen together with working audio. If both are missing,
    // only the last one reports it, and the setup cannot be left early.
    return {screenMissing && diagnostics.audioUsable(), waylandSession, screenMissing};
}

bool isHard(PermissionEnvironmentIssue issue)
{
    // Local signing is the one soft issue: the permission can still be given, so the card keeps
    // its normal request. The others call for a proper installation first.
    return issue != PermissionEnvironmentIssue::adHocSigning;
}

const PermissionCardState &PermissionSetupResolution::state(PermissionSetupCard card) const
{
    return card == PermissionSetupCard::screenAndSystemAudio ? screen : accessibility;
}

PermissionCardEmphasis PermissionSetupResolution::emphasis(PermissionSetupCard card) const
{
    // Tested before the focus, so a satisfied card is done whatever is focused.
    if (state(card).effectiveAvailability) return PermissionCardEmphasis::done;
    return focus == card ? PermissionCardEmphasis::current : PermissionCardEmphasis::upcoming;
}

namespace PermissionSetupResolver {

const QString cardSelectHint = QStringLiteral("Selects this step. Use the Enable button below to check it again.");

PermissionCardState cardState(PermissionSetupCard card, const PermissionSetupInput &input)
{
    using Issue = PermissionEnvironmentIssue;
    // Where the app is installed plays no part for the shortcut. Ad hoc signing is attached only
    // as a remark while the grant is missing.
    if (card == PermissionSetupCard::accessibility) {
        if (input.accessibilityGranted) return {PermissionAuthorization::granted, std::nullopt, true};
        return {PermissionAuthorization::notGranted,
                input.adHocSigned ? std::optional(Issue::adHocSigning) : std::nullopt, false};
    }
    const PermissionAuthorization authorization =
        input.screenRecordingGranted ? PermissionAuthorization::granted : PermissionAuthorization::notGranted;
    // The first matching issue wins, so a temporary copy that also lies outside the applications
    // folder is reported as translocated. These three make the card unavailable even when the
    // permission is granted; the authorization is still passed on so that statusText() can say
    // that the permission is there but the installation is not right.
    if (input.isTranslocated) return {authorization, Issue::translocated, false};
    if (input.runningFromDMG) return {authorization, Issue::runningFromDMG, false};
    if (!input.installedInApplications) return {authorization, Issue::notInApplications, false};
    // Once granted, a locally signed build counts as fully available and its signing is no longer
    // mentioned.
    if (input.adHocSigned && input.screenRecordingGranted) return {authorization, std::nullopt, true};
    if (input.adHocSigned) return {authorization, Issue::adHocSigning, false};
    // No issue is left here, so availability equals the grant.
    return {authorization, std::nullopt, input.screenRecordingGranted};
}

PermissionSetupResolution resolve(const PermissionSetupInput &input, PermissionSetupPresentation presentation,
                                  const PermissionSessionFacts &session)
{
    PermissionSetupResolution resolution;
    resolution.screen = cardState(PermissionSetupCard::screenAndSystemAudio, input);
    resolution.accessibility = cardState(PermissionSetupCard::accessibility, input);
    const auto satisfied = [&](PermissionSetupCard card) { return resolution.state(card).effectiveAvailability; };
    // A selection holds only while its card is unsatisfied. When that card becomes available, the
    // focus moves to the first open one without the selection being cleared, so it takes effect
    // again if the permission is lost.
    if (input.selectedCard && !satisfied(*input.selectedCard)) {
        resolution.focus = input.selectedCard;
    } else {
        for (PermissionSetupCard card : PermissionSetupCards::all())
            if (!satisfied(card)) {
                resolution.focus = card;
                break;
            }
    }
    // A hard issue comes first, since asking again would not help an app that has to be installed.
    // Otherwise the first press requests and later ones open help or settings. For example, with
    // working audio, no way to grab the screen, the request already shown and the shortcut
    // granted, the focus is the screen card, the action is openScreenCaptureHelp, isComplete is
    // false and canLeave is true.
    if (resolution.focus == PermissionSetupCard::screenAndSystemAudio)
        resolution.primary = resolution.screen.hasHardIssue() ? PermissionSetupAction::revealInFinder
                             : !input.screenRequestShown      ? PermissionSetupAction::requestScreenRecording
                             : session.screenAloneMissing     ? PermissionSetupAction::openScreenCaptureHelp
                                                              : PermissionSetupAction::openScreenRecordingSettings;
    else if (resolution.focus == PermissionSetupCard::accessibility)
        resolution.primary = input.accessibilityRequestShown ? PermissionSetupAction::openAccessibilitySettings
                                                             : PermissionSetupAction::requestAccessibility;
    else
        resolution.primary = PermissionSetupAction::finish;
    resolution.primaryLabel = primaryLabel(resolution.primary, presentation);
    // No focus means that both cards are satisfied, since the loop above would have found an open
    // one.
    resolution.isComplete = !resolution.focus.has_value();
    // The early way out needs a working shortcut as well: a missing screen is excused only if it
    // is the last thing missing.
    resolution.canLeave =
        resolution.isComplete || (session.screenAloneMissing && resolution.accessibility.effectiveAvailability);
    return resolution;
}

QString primaryLabel(PermissionSetupAction action, PermissionSetupPresentation presentation)
{
    // There is no default branch, so a compiler with switch warnings on can point out a new action
    // that has no label. The empty return is for values outside the enum.
    switch (action) {
    case PermissionSetupAction::requestScreenRecording:
        return QStringLiteral("Enable screen & system audio");
    case PermissionSetupAction::openScreenRecordingSettings:
        return QStringLiteral("Open Sound Settings");
    case PermissionSetupAction::openScreenCaptureHelp:
        return QStringLiteral("How to Enable Screen Capture");
    case PermissionSetupAction::revealInFinder:
        return QStringLiteral("Show Quillet in Files");
    case PermissionSetupAction::requestAccessibility:
        return QStringLiteral("Enable global shortcut");
    case PermissionSetupAction::openAccessibilitySettings:
        return QStringLiteral("Open Shortcut Settings");
    case PermissionSetupAction::finish:
        // Only this label depends on the presentation; the first run invites the user into the
        // app, the others just close.
        return presentation == PermissionSetupPresentation::firstRun ? QStringLiteral("Start using Quillet")
                                                                     : QStringLiteral("Done");
    }
    return {};
}

namespace {

QString shortEnvironmentReason(PermissionEnvironmentIssue issue)
{
    switch (issue) {
    case PermissionEnvironmentIssue::runningFromDMG:
        return QStringLiteral("Quillet is running from a disk image");
    case PermissionEnvironmentIssue::notInApplications:
        return QStringLiteral("Quillet is not installed");
    case PermissionEnvironmentIssue::translocated:
        return QStringLiteral("the system is running a temporary copy of Quillet");
    case PermissionEnvironmentIssue::adHocSigning:
        // Soft, so it has no short reason. accessibilityValue() asks for one only after
        // hasHardIssue().
        break;
    }
    return {};
}

} // namespace

QString badge(PermissionSetupCard card, const PermissionSessionFacts &session)
{
    // Listen already works in this case, so the usual "Required for Listen" would be wrong.
    if (card == PermissionSetupCard::screenAndSystemAudio && session.screenAloneMissing)
        return QStringLiteral("Required for Capture & Solve");
    return PermissionSetupCards::badge(card);
}

QString accessibilityValue(const PermissionCardState &state, PermissionCardEmphasis emphasis, bool requestShown)
{
    // From strongest to weakest: availability hides everything else, a hard issue outranks a
    // request already made, and the emphasis only matters when none of these apply.
    if (state.effectiveAvailability) return QStringLiteral("Enabled");
    if (state.hasHardIssue())
        return QStringLiteral("Can't be enabled yet: ") + shortEnvironmentReason(*state.environmentIssue);
    if (requestShown) return QStringLiteral("Waiting for the system settings");
    if (emphasis == PermissionCardEmphasis::upcoming) return QStringLiteral("Not enabled, up next");
    return QStringLiteral("Not enabled");
}

QString statusText(PermissionSetupCard card, const PermissionCardState &state, PermissionCardEmphasis emphasis,
                   bool requestShown, PermissionSetupPresentation presentation, const PermissionSessionFacts &session)
{
    const bool current = emphasis == PermissionCardEmphasis::current;
    if (card == PermissionSetupCard::screenAndSystemAudio) {
        // For the screen card, a grant settles the text before the request flag or the emphasis is
        // looked at. The second branch ends in a colon because it leads into an explanation of the
        // installation issue.
        if (state.isGranted() && !state.hasHardIssue()) return QStringLiteral("On · Listen can hear the meeting");
        if (state.isGranted())
            return QStringLiteral("Permission enabled — but Quillet's installation needs attention:");
        // A request cannot succeed in such a copy, so the hints about sound and screen below are
        // left out.
        if (state.hasHardIssue()) return QStringLiteral("Not enabled");
        // The sound server answers: Listen works, and only the screen is missing. Why it cannot be captured is
        // the fact line under this one.
        if (session.screenAloneMissing && requestShown)
            return QStringLiteral("Listen works. To use Capture & Solve, install the desktop’s screenshot portal or "
                                  "log in to an X11 session, then come back — this updates automatically.");
        // An unfocused card that was never requested falls through to the plain "Not enabled" at
        // the end.
        if (session.screenAloneMissing && current)
            return QStringLiteral("Listen works — only Capture & Solve is unavailable here.");
        // The screen is spoken of only where it cannot be captured: an X11 session with the sound server down
        // needs the sound server alone.
        const QString sound = QStringLiteral("Make sure the sound server runs and a sound output is chosen in the "
                                             "sound settings, then come back — this updates automatically.");
        // From here on screenAloneMissing is either false or already dealt with, or the card is
        // merely upcoming. A requested card with screenMissing set therefore lacks the sound as
        // well, and gets the sound advice followed by the screen advice.
        if (requestShown && !session.screenMissing) return sound;
        if (requestShown)
            return sound + u' ' +
                   (presentation == PermissionSetupPresentation::firstRun
                        ? QStringLiteral("If the screen still can't be captured, log in to an X11 session — setup "
                                         "picks up where you left off.")
                        : QStringLiteral("If the screen still can't be captured, log in to an X11 session — then "
                                         "start Listen again."));
        // Before any request the text names what is needed, without steps to take.
        if (current)
            return session.screenMissing ? QStringLiteral("Not enabled — Quillet needs the sound server’s output "
                                                          "monitor and a way to capture the screen.")
                                         : QStringLiteral("Not enabled — Quillet needs the sound server’s output "
                                                          "monitor.");
        return QStringLiteral("Not enabled");
    }
    // Must come before the general granted text, which promises that the shortcut works
    // everywhere.
    if (state.isGranted() && session.keysInX11WindowsOnly)
        return QStringLiteral("On · Ctrl+Enter works in X11 windows only. For every app, add a shortcut that runs "
                              "“quillet --action assist” in the desktop’s keyboard-shortcut settings. Keys are only "
                              "observed, never taken from other apps, and text is sent to Quillet Cloud only when you "
                              "use Assist.");
    if (state.isGranted())
        return QStringLiteral("On · Ctrl+Enter works everywhere. Keys are only observed, never taken from other apps, "
                              "and text is sent to Quillet Cloud only when you use Assist.");
    // A request outranks the emphasis, so the instructions stay visible when the user selects the
    // other card.
    if (requestShown)
        return QStringLiteral("Quillet cannot observe keys system-wide in this session. In the desktop’s "
                              "keyboard-shortcut settings, add a shortcut that runs “quillet --action assist”, then "
                              "return to Quillet. This card updates automatically.");
    if (current) return QStringLiteral("Not enabled — Ctrl+Enter only works while Quillet is in front.");
    return QStringLiteral("Not enabled");
}

QString subheading(const PermissionSetupResolution &resolution, const PermissionSessionFacts &session)
{
    // Must be tested before the plain focus case: a screen that cannot be captured keeps its card
    // focused, and the general text would ask for something this session cannot give.
    if (resolution.focus && resolution.canLeave)
        return QStringLiteral("Listen and shortcuts are ready. This session can’t capture the screen, so Capture & "
                              "Solve is unavailable — you can close this window and use the rest of Quillet.");
    if (resolution.focus)
        return QStringLiteral("Two things on this computer unlock Listen, global shortcuts, and Capture & Solve. "
                              "Quillet checks each one — it can't turn them on by itself.");
    // No card is open from here on; what remains is how far the shortcut reaches.
    if (session.keysInX11WindowsOnly)
        return QStringLiteral("All set. Listen can hear your meetings; Ctrl+Enter works in X11 windows, and a key "
                              "bound to “quillet --action assist” works everywhere.");
    return QStringLiteral("All set. Listen can hear your meetings, and shortcuts work everywhere.");
}

std::optional<QString> factText(PermissionSetupCard card, const PermissionsHelper::Diagnostics &diagnostics,
                                bool collected)
{
    // The collected flag is needed for this card only, to word a shortcut that has not been
    // checked yet.
    if (card == PermissionSetupCard::accessibility)
        return PermissionsHelper::shortcutFactText(diagnostics.accessibilityOK, collected);
    // Sound and screen each add at most one sentence, sound first, joined by a space. With neither
    // the result is nullopt and not an empty string, so a caller can tell that there is no line to
    // show.
    QStringList lines;
    if (const auto audio = PermissionsHelper::audioFactText(diagnostics.audio)) lines << *audio;
    if (const auto screen = PermissionsHelper::screenFactText(diagnostics.screen)) lines << *screen;
    if (lines.isEmpty()) return std::nullopt;
    return lines.join(QLatin1Char(' '));
}

QString leaveLabel()
{
    return QStringLiteral("Continue without Capture & Solve");
}

QString screenUnavailableNotice()
{
    return QStringLiteral("Capture & Solve is unavailable: this Wayland session offers no screenshot portal. Listen "
                          "and typed questions work.");
}

// Never a request to weaken a security check: every fix is a move or a reinstall.
QString environmentText(PermissionEnvironmentIssue issue)
{
    // Full explanations for every issue, the soft one included, unlike shortEnvironmentReason(),
    // which supplies only the tail of a sentence.
    switch (issue) {
    case PermissionEnvironmentIssue::runningFromDMG:
        return QStringLiteral("Quillet is running from a disk image. Install it from its package and open it from "
                              "there.");
    case PermissionEnvironmentIssue::notInApplications:
        return QStringLiteral("Quillet must be installed for the system to keep this permission. Install it from its "
                              "package and reopen it.");
    case PermissionEnvironmentIssue::translocated:
        return QStringLiteral("Quillet is running a temporary copy, so the system keeps forgetting your permissions. "
                              "Quit Quillet, install it from its package, and reopen the installed copy.");
    case PermissionEnvironmentIssue::adHocSigning:
        return QStringLiteral("This is a locally signed build, so the system forgets the permission after every "
                              "reinstall. You can still enable it now.");
    }
    return {};
}

QString accessibilityHint(PermissionSetupAction action)
{
    // Describes what pressing the button does, while primaryLabel() supplies its visible text. A
    // new action needs an entry in both.
    switch (action) {
    case PermissionSetupAction::requestScreenRecording:
        return QStringLiteral("Checks the sound server and screen capture again.");
    case PermissionSetupAction::openScreenRecordingSettings:
        return QStringLiteral("Opens the desktop’s sound settings.");
    case PermissionSetupAction::openScreenCaptureHelp:
        return QStringLiteral("Opens Quillet’s help on capturing the screen in this session.");
    case PermissionSetupAction::revealInFinder:
        return QStringLiteral("Shows Quillet in the file manager.");
    case PermissionSetupAction::requestAccessibility:
        return QStringLiteral("Starts the system-wide shortcut observer again.");
    case PermissionSetupAction::openAccessibilitySettings:
        return QStringLiteral("Opens the desktop’s keyboard-shortcut settings.");
    case PermissionSetupAction::finish:
        return QStringLiteral("Closes setup.");
    }
    return {};
}

FirstLaunchDecision firstLaunchDecision(bool, int permissionVersion, int, int currentVersion, bool screenAvailable,
                                        bool accessibilityGranted, bool screenUnavailableHere)
{
    // A session that cannot capture the screen would otherwise bring the window up at every
    // launch. It is skipped only if the shortcut works and this version of the setup was completed
    // before; with an older version the checks below decide.
    if (screenUnavailableHere && accessibilityGranted && permissionVersion >= currentVersion)
        return FirstLaunchDecision::skip;
    // A missing permission shows the setup even if it was completed earlier. The unnamed
    // parameters have no influence on the result.
    if (!(screenAvailable && accessibilityGranted)) return FirstLaunchDecision::show;
    // With everything granted no window is needed, only the record may be behind: for a current
    // version of 2, a stored 1 gives markCompleted and a stored 2 gives skip.
    return permissionVersion < currentVersion ? FirstLaunchDecision::markCompleted : FirstLaunchDecision::skip;
}

bool shouldPersistCompletion(PermissionSetupExitReason reason, PermissionSetupPresentation presentation,
                             bool runningFromDMG, bool translocated)
{
    // All four conditions must hold. Finishing from a disk image or a temporary copy is not
    // recorded, nor is a setup opened outside the first run or left for another reason.
    return presentation == PermissionSetupPresentation::firstRun && !runningFromDMG && !translocated &&
           reason == PermissionSetupExitReason::completed;
}

} // namespace PermissionSetupResolver
