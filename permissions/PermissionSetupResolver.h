#pragma once

#include "permissions/PermissionsHelper.h"

#include <QList>
#include <QString>

#include <optional>

// The permission cards, in the order they are shown and worked through.
enum class PermissionSetupCard { screenAndSystemAudio, accessibility };

namespace PermissionSetupCards {
QList<PermissionSetupCard> all();
QString id(PermissionSetupCard card);
std::optional<PermissionSetupCard> fromId(const QString &id);
QString title(PermissionSetupCard card);
QString badge(PermissionSetupCard card);
QString detail(PermissionSetupCard card);
QString systemImage(PermissionSetupCard card);
QString accessibilityLabel(PermissionSetupCard card);
} // namespace PermissionSetupCards

// First run: opened on its own after sign-in; repair: opened later by the user or a feature.
enum class PermissionSetupPresentation { firstRun, repair };

// The resolver's only input.
struct PermissionSetupInput {
    bool screenRecordingGranted = false;
    bool accessibilityGranted = false;
    bool runningFromDMG = false;
    bool installedInApplications = false;
    bool isTranslocated = false;
    bool adHocSigned = false;
    bool screenRequestShown = false;
    bool accessibilityRequestShown = false;
    std::optional<PermissionSetupCard> selectedCard;

    bool operator==(const PermissionSetupInput &) const = default;

    // From a diagnostics snapshot; `carrying` keeps an earlier input's selected card.
    static PermissionSetupInput from(const PermissionsHelper::Diagnostics &diagnostics, bool isTranslocated,
                                     bool promptedScreen, bool promptedAccessibility,
                                     const std::optional<PermissionSetupInput> &carrying = std::nullopt);
};

enum class PermissionAuthorization { granted, notGranted };

// An install or signing condition that blocks a grant or makes the system forget it. A hard one cannot
// be fixed by granting: the program must be moved or reinstalled first.
enum class PermissionEnvironmentIssue { runningFromDMG, notInApplications, translocated, adHocSigning };
bool isHard(PermissionEnvironmentIssue issue);

struct PermissionCardState {
    PermissionAuthorization authorization = PermissionAuthorization::notGranted;
    std::optional<PermissionEnvironmentIssue> environmentIssue;
    bool effectiveAvailability = false;

    bool operator==(const PermissionCardState &) const = default;
    bool isGranted() const { return authorization == PermissionAuthorization::granted; }
    bool hasHardIssue() const { return environmentIssue && isHard(*environmentIssue); }
};

enum class PermissionCardEmphasis { current, upcoming, done };

// What this session limits, for the texts that must say which part is missing or how far a shortcut reaches.
struct PermissionSessionFacts {
    bool screenAloneMissing = false;   // the sound server answers; only the screen cannot be captured
    bool keysInX11WindowsOnly = false; // a Wayland session: the key observer sees X11 windows' keys only
    bool screenMissing = false;        // the screen cannot be captured, whatever the sound server does

    bool operator==(const PermissionSessionFacts &) const = default;

    // From the collected diagnostics (nothing is missing before the first collection) and whether this is
    // an X11 client inside a Wayland session.
    static PermissionSessionFacts from(const PermissionsHelper::Diagnostics &diagnostics, bool collected,
                                       bool waylandSession);
};

enum class PermissionSetupAction {
    requestScreenRecording,
    openScreenRecordingSettings,
    openScreenCaptureHelp, // only the screen is missing: no sound setting can fix it
    revealInFinder,
    requestAccessibility,
    openAccessibilitySettings,
    finish
};

struct PermissionSetupResolution {
    PermissionCardState screen;
    PermissionCardState accessibility;
    std::optional<PermissionSetupCard> focus;
    PermissionSetupAction primary = PermissionSetupAction::finish;
    QString primaryLabel;
    bool isComplete = false;
    // Nothing the user can still give is missing: the setup is complete, or only the screen is missing in a
    // session that cannot capture it (Listen and the shortcut work). The window may then be left.
    bool canLeave = false;

    bool operator==(const PermissionSetupResolution &) const = default;
    const PermissionCardState &state(PermissionSetupCard card) const;
    PermissionCardEmphasis emphasis(PermissionSetupCard card) const;
};

enum class FirstLaunchDecision { show, markCompleted, skip };

// Why the setup window closed: complete, the app quitting, or the user closing it with something missing.
enum class PermissionSetupExitReason { completed, appTerminated };

// The pure decisions of the permission setup: card states, focus, the one primary action and every text.
// The setup window and the settings page both call it, so they always agree.
namespace PermissionSetupResolver {

constexpr int currentPermissionVersion = 1;

PermissionCardState cardState(PermissionSetupCard card, const PermissionSetupInput &input);
PermissionSetupResolution resolve(const PermissionSetupInput &input, PermissionSetupPresentation presentation,
                                  const PermissionSessionFacts &session = {});
QString primaryLabel(PermissionSetupAction action, PermissionSetupPresentation presentation);
// The card's badge: what it is required for, which is Capture & Solve alone when only the screen is missing.
QString badge(PermissionSetupCard card, const PermissionSessionFacts &session);
QString accessibilityValue(const PermissionCardState &state, PermissionCardEmphasis emphasis, bool requestShown);
QString statusText(PermissionSetupCard card, const PermissionCardState &state, PermissionCardEmphasis emphasis,
                   bool requestShown, PermissionSetupPresentation presentation,
                   const PermissionSessionFacts &session = {});
QString subheading(const PermissionSetupResolution &resolution, const PermissionSessionFacts &session = {});
// The sentence under a card that says what on this machine is missing for it; none when nothing is known
// yet or nothing is missing.
std::optional<QString> factText(PermissionSetupCard card, const PermissionsHelper::Diagnostics &diagnostics,
                                bool collected);
// The button that leaves a setup with only what this session cannot give missing, and what the app says
// about it (the overlay once the setup is left, the onboarding's live test).
QString leaveLabel();
QString screenUnavailableNotice();
QString environmentText(PermissionEnvironmentIssue issue);
QString accessibilityHint(PermissionSetupAction action);
extern const QString cardSelectHint;

// `screenUnavailableHere`: the session cannot capture the screen at all (no screenshot portal); a first run
// left without it once is not shown again for it.
FirstLaunchDecision firstLaunchDecision(bool hasCompletedOnboarding, int permissionVersion, int seenVersion,
                                        int currentVersion, bool screenAvailable, bool accessibilityGranted,
                                        bool screenUnavailableHere = false);
bool shouldPersistCompletion(PermissionSetupExitReason reason, PermissionSetupPresentation presentation,
                             bool runningFromDMG, bool translocated);

} // namespace PermissionSetupResolver
