/*
 * Qt Test cases for the permission setup, from the rules that decide it up to its window. Facts
 * from a probe, joined with whether the key observer runs, become a diagnostics snapshot; the
 * snapshot becomes a setup input, and the resolver turns that into a focused card, a primary
 * action and texts. The first tests feed the resolver from data tables; later ones put the
 * diagnostics service, the model and the window controller on top of the fake probe, a virtual
 * clock and temporary settings. A changed fact or flag in a fixture reaches them only with a
 * collection, so tests change it first, then call collect(), advance the clock or trigger an
 * action that refreshes.
 */
#include "FakePermissionProbe.h"
#include "TemporarySettings.h"

#include "permissions/PermissionActions.h"
#include "permissions/PermissionCardLook.h"
#include "permissions/PermissionDiagnosticsService.h"
#include "permissions/PermissionProbe.h"
#include "permissions/PermissionSetupModel.h"
#include "permissions/PermissionSetupResolver.h"
#include "permissions/PermissionSetupWindowController.h"
#include "support/VirtualClock.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using PermissionsHelper::AudioCapture;
using PermissionsHelper::Diagnostics;
using PermissionsHelper::ScreenGrab;
using Card = PermissionSetupCard;
using Action = PermissionSetupAction;
using Issue = PermissionEnvironmentIssue;
using Emphasis = PermissionCardEmphasis;
using Presentation = PermissionSetupPresentation;

// addColumn() and QFETCH carry the row values through QMetaType, which needs each column type
// declared. The macro specializes a Qt template, so it stands at global scope, outside the unnamed
// namespace, and ahead of the first table that uses the type.
Q_DECLARE_METATYPE(PermissionSetupInput)
Q_DECLARE_METATYPE(PermissionCardState)
Q_DECLARE_METATYPE(PermissionSessionFacts)
Q_DECLARE_METATYPE(std::optional<PermissionEnvironmentIssue>)
Q_DECLARE_METATYPE(std::optional<PermissionSetupCard>)
Q_DECLARE_METATYPE(PermissionSetupAction)
Q_DECLARE_METATYPE(PermissionSetupPresentation)
Q_DECLARE_METATYPE(PermissionCardEmphasis)
Q_DECLARE_METATYPE(FirstLaunchDecision)
Q_DECLARE_METATYPE(PermissionSetupExitReason)
Q_DECLARE_METATYPE(AudioCapture)
Q_DECLARE_METATYPE(ScreenGrab)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// An input for a properly installed, properly signed copy with the given grants.
PermissionSetupInput installed(bool screen, bool accessibility)
{
    // Fields not set here keep the defaults of PermissionSetupInput; rows that need a request
    // flag, a selection or an install issue set it through with().
    PermissionSetupInput input;
    input.screenRecordingGranted = screen;
    input.accessibilityGranted = accessibility;
    input.installedInApplications = true;
    return input;
}

// Changes a copy of an input inside a table row's expression, so a row shows just its difference
// from installed(). The change must take its parameter by reference, as the `auto &i` lambdas do;
// taken by value, it would alter a second copy and the row would test the plain input.
template <typename F> PermissionSetupInput with(PermissionSetupInput input, F change)
{
    // `input` is already the caller's copy, so the same base can serve several rows.
    change(input);
    return input;
}

// The settings store over a temporary defaults file, and the doors the setup needs around it.
struct SetupFixture : TemporarySettings {
    // Poll intervals and the request lock are crossed with advance(), so no test waits for real
    // time.
    VirtualClock clock;
    // Stands above `diagnostics`, whose initializer takes it: members are built in declaration
    // order and destroyed in reverse, so the probe outlives the service that refers to it. Its
    // default facts are an available sound monitor and an X11 grab, so the screen card is granted
    // unless a test changes them.
    FakePermissionProbe probe;
    // Starts false, so on the default X11 facts the shortcut is the one permission missing; many
    // tests below rely on that.
    bool shortcutActive = false;
    int shortcutRestarts = 0;
    // The lambda reads the flag when it is called, so a test can flip it between collections. It
    // holds `this`, so the fixture has to stay where it was built.
    PermissionDiagnosticsService diagnostics{probe, [this] { return shortcutActive; }};

    // Records each request in place of opening a desktop tool, and answers before returning, so a
    // test can look at the outcome right after the call.
    struct RecordingActions : PermissionActions {
        QStringList opened;
        bool opens = true; // false: the desktop opens nothing
        void open(const QString &what, const PermissionActionDone &done)
        {
            // Recorded before the outcome is chosen, so `opened` also lists requests that then
            // fail.
            opened << what;
            if (opens)
                done({});
            else
                done(std::unexpected(PermissionActionError{"https://quillet.test/help#" + what}));
        }
        void openSoundSettings(PermissionActionDone done) override { open("sound", done); }
        void openScreenCaptureHelp(PermissionActionDone done) override { open("screen help", done); }
        void openShortcutSettings(PermissionActionDone done) override { open("shortcuts", done); }
        // Has no done callback, so `opens` has no effect on it and it can report no failure.
        void revealApplication() override { opened << "reveal"; }
    } actions;

    // Makes the service see facts or flags changed since its last run. With an unheld probe the
    // collection does not suspend in the probe, and one turn of the event loop lets what follows
    // it run. While probe.held is set, the run stays waiting until release().
    void collect()
    {
        diagnostics.refresh();
        QCoreApplication::processEvents();
    }
};

} // namespace

// Qt Test runs the private slots in the order declared here; a slot ending in _data fills the
// table for the slot named before that ending. The class has no fields: each test builds its own
// probe, service or fixture, so no state passes from one test to the next.
class PermissionsTest : public QObject {
    Q_OBJECT
private slots:
    // The resolver.
    void cardStates_data();
    void cardStates();
    void resolutions_data();
    void resolutions();
    void leavingWithOnlyWhatTheSessionCannotGive_data();
    void leavingWithOnlyWhatTheSessionCannotGive();
    void spokenValues_data();
    void spokenValues();
    void statusLines_data();
    void statusLines();
    void sessionLimitsInTheTexts_data();
    void sessionLimitsInTheTexts();
    void noTextAsksToWeakenSecurity();
    void firstLaunch_data();
    void firstLaunch();
    void completionIsPersisted_data();
    void completionIsPersisted();
    void setupCompleteFromFacts_data();
    void setupCompleteFromFacts();

    // The diagnostics and their sentences.
    void snapshotFromFacts_data();
    void snapshotFromFacts();
    void hints_data();
    void hints();
    void installFacts();
    void sessionScreenGrab_data();
    void sessionScreenGrab();
    void refreshesFoldIntoOneMoreRun();
    void refreshedWaitsForAFreshCollection();

    void cardLooks_data();
    void cardLooks();
    void settingsToolsFallBackToHelp();

    // The model.
    void pollPicksUpAGrant();
    void onlyTheScreenMissingLeadsToTheScreenHelp();
    void theScreenCardSaysWhyOnce();
    void requestLocksTheButtonForASecond();
    void finishOnlyWhenComplete();
    void selectionFocusesAMissingCard();

    // The window controller.
    void firstRunWaitsForDiagnostics();
    void firstRunSkippedOrCompleted();
    void closingIncompleteDoesNothing();
    void noScreenshotPortalDoesNotTrapTheUser();
    void askedForOverlayShowsBesideTheWindow();
    void closingCompleteRecordsCompletion();
    void quittingRecordsNothing();
    void repairOpenerFocusesTheOpenWindow();
};

// Each row gives one input and the state expected for both cards, because a single input can
// affect them differently: an install issue marks the screen card alone, while ad hoc signing
// marks whichever card is missing.
void PermissionsTest::cardStates_data()
{
    QTest::addColumn<PermissionSetupInput>("input");
    QTest::addColumn<PermissionCardState>("screen");
    QTest::addColumn<PermissionCardState>("accessibility");
    const auto granted = PermissionAuthorization::granted;
    const auto missing = PermissionAuthorization::notGranted;
    // The three values are the grant, the environment issue and whether the permission can be
    // used. The last is separate from the first because a granted permission may still be
    // unusable.
    const PermissionCardState on{granted, std::nullopt, true};
    const PermissionCardState off{missing, std::nullopt, false};

    QTest::newRow("both granted") << installed(true, true) << on << on;
    QTest::newRow("both missing") << installed(false, false) << off << off;
    // Both flags are set, and the card reports the translocation. The grant stays granted but the
    // effective availability turns false, while the shortcut card is untouched.
    QTest::newRow("translocated outranks the disk image")
        << with(installed(true, true), [](auto &i) { i.isTranslocated = i.runningFromDMG = true; })
        << PermissionCardState{granted, Issue::translocated, false} << on;
    QTest::newRow("disk image") << with(installed(false, true), [](auto &i) { i.runningFromDMG = true; })
                                << PermissionCardState{missing, Issue::runningFromDMG, false} << on;
    // A grant does not outweigh an install issue: the state is granted and unusable at once.
    QTest::newRow("granted but not installed")
        << with(installed(true, true), [](auto &i) { i.installedInApplications = false; })
        << PermissionCardState{granted, Issue::notInApplications, false} << on;
    // Ad hoc signing is reported only where the grant is missing. The granted screen card stays
    // fully on, and the issue appears on the shortcut card; the next row mirrors it.
    QTest::newRow("ad hoc and granted") << with(installed(true, false), [](auto &i) { i.adHocSigned = true; }) << on
                                        << PermissionCardState{missing, Issue::adHocSigning, false};
    QTest::newRow("ad hoc, screen missing") << with(installed(false, true), [](auto &i) { i.adHocSigned = true; })
                                            << PermissionCardState{missing, Issue::adHocSigning, false} << on;
}

void PermissionsTest::cardStates()
{
    // QFETCH finds the column by the variable's name and checks its type, so a renamed column
    // needs the same name here, in this test and in the others with tables.
    QFETCH(PermissionSetupInput, input);
    QFETCH(PermissionCardState, screen);
    QFETCH(PermissionCardState, accessibility);
    QCOMPARE(PermissionSetupResolver::cardState(Card::screenAndSystemAudio, input), screen);
    QCOMPARE(PermissionSetupResolver::cardState(Card::accessibility, input), accessibility);
}

// Each row fixes everything the setup shows for one input: the focused card, the button's action
// and label, and the emphasis of both cards. Without a usable selection, focus goes to the first
// card that cannot be used, the screen before the shortcut.
void PermissionsTest::resolutions_data()
{
    QTest::addColumn<PermissionSetupInput>("input");
    QTest::addColumn<Presentation>("presentation");
    QTest::addColumn<std::optional<PermissionSetupCard>>("focus");
    QTest::addColumn<Action>("primary");
    QTest::addColumn<QString>("label");
    QTest::addColumn<Emphasis>("screenEmphasis");
    QTest::addColumn<Emphasis>("accessibilityEmphasis");
    QTest::addColumn<PermissionSessionFacts>("session");

    QTest::newRow("nothing granted") << installed(false, false) << Presentation::firstRun
                                     << std::optional(Card::screenAndSystemAudio) << Action::requestScreenRecording
                                     << "Enable screen & system audio" << Emphasis::current << Emphasis::upcoming
                                     << PermissionSessionFacts{};
    // The same input as the row above with the request flag set. The button no longer requests but
    // opens the settings, since the request has already been made once.
    QTest::newRow("screen asked once") << with(installed(false, false), [](auto &i) { i.screenRequestShown = true; })
                                       << Presentation::firstRun << std::optional(Card::screenAndSystemAudio)
                                       << Action::openScreenRecordingSettings << "Open Sound Settings"
                                       << Emphasis::current << Emphasis::upcoming << PermissionSessionFacts{};
    // No sound setting brings a screenshot portal: the button leads to the help that does.
    QTest::newRow("screen asked once, only the screen missing")
        << with(installed(false, false), [](auto &i) { i.screenRequestShown = true; }) << Presentation::firstRun
        << std::optional(Card::screenAndSystemAudio) << Action::openScreenCaptureHelp << "How to Enable Screen Capture"
        << Emphasis::current << Emphasis::upcoming << PermissionSessionFacts{true, true, true};
    // The missing portal does not change the first press: without the request flag the button
    // still requests. Only after that does it lead to the help, as in the row above.
    QTest::newRow("screen not yet asked, only the screen missing")
        << installed(false, false) << Presentation::firstRun << std::optional(Card::screenAndSystemAudio)
        << Action::requestScreenRecording << "Enable screen & system audio" << Emphasis::current << Emphasis::upcoming
        << PermissionSessionFacts{true, true, true};
    // A selected card that is missing takes the focus from the screen, which would come first by
    // order; the screen drops to upcoming though it is missing too.
    QTest::newRow("accessibility selected")
        << with(installed(false, false), [](auto &i) { i.selectedCard = Card::accessibility; }) << Presentation::repair
        << std::optional(Card::accessibility) << Action::requestAccessibility << "Enable global shortcut"
        << Emphasis::upcoming << Emphasis::current << PermissionSessionFacts{};
    // The selected shortcut is granted, so the focus falls back to the screen. The shortcut's
    // request flag must not leak into the button either: the screen has not been asked for, so the
    // action is a request.
    QTest::newRow("satisfied selection is ignored")
        << with(installed(false, true),
                [](auto &i) {
                    i.selectedCard = Card::accessibility;
                    i.accessibilityRequestShown = true;
                })
        << Presentation::repair << std::optional(Card::screenAndSystemAudio) << Action::requestScreenRecording
        << "Enable screen & system audio" << Emphasis::current << Emphasis::done << PermissionSessionFacts{};
    QTest::newRow("accessibility asked once")
        << with(installed(true, false), [](auto &i) { i.accessibilityRequestShown = true; }) << Presentation::repair
        << std::optional(Card::accessibility) << Action::openAccessibilitySettings << "Open Shortcut Settings"
        << Emphasis::done << Emphasis::current << PermissionSessionFacts{};
    // Both grants are present and the setup is still not complete: the issue leaves the screen
    // card unusable, so it keeps the focus and the button reveals the application instead of
    // finishing.
    QTest::newRow("hard issue reveals") << with(installed(true, true), [](auto &i) { i.isTranslocated = true; })
                                        << Presentation::firstRun << std::optional(Card::screenAndSystemAudio)
                                        << Action::revealInFinder << "Show Quillet in Files" << Emphasis::current
                                        << Emphasis::done << PermissionSessionFacts{};
    // Unlike a translocated copy, an ad hoc signed one does not block the request, so the button
    // keeps its ordinary action.
    QTest::newRow("ad hoc still requests")
        << with(installed(false, true), [](auto &i) { i.adHocSigned = true; }) << Presentation::firstRun
        << std::optional(Card::screenAndSystemAudio) << Action::requestScreenRecording << "Enable screen & system audio"
        << Emphasis::current << Emphasis::done << PermissionSessionFacts{};
    // With nothing to focus, the action is finish in both presentations and only the label
    // differs: "Start using Quillet" in the first run, "Done" in a repair.
    QTest::newRow("complete, first run") << installed(true, true) << Presentation::firstRun
                                         << std::optional<PermissionSetupCard>() << Action::finish
                                         << "Start using Quillet" << Emphasis::done << Emphasis::done
                                         << PermissionSessionFacts{};
    QTest::newRow("complete, repair") << installed(true, true) << Presentation::repair
                                      << std::optional<PermissionSetupCard>() << Action::finish << "Done"
                                      << Emphasis::done << Emphasis::done << PermissionSessionFacts{};
}

// Resolves the row once and compares every part of the answer with its own column.
void PermissionsTest::resolutions()
{
    QFETCH(PermissionSetupInput, input);
    QFETCH(Presentation, presentation);
    QFETCH(std::optional<PermissionSetupCard>, focus);
    QFETCH(Action, primary);
    QFETCH(QString, label);
    QFETCH(Emphasis, screenEmphasis);
    QFETCH(Emphasis, accessibilityEmphasis);
    QFETCH(PermissionSessionFacts, session);
    const PermissionSetupResolution resolution = PermissionSetupResolver::resolve(input, presentation, session);
    QCOMPARE(resolution.focus, focus);
    QCOMPARE(resolution.primary, primary);
    QCOMPARE(resolution.primaryLabel, label);
    // Completeness has no column of its own because it follows from the focus: complete exactly
    // when no card is focused.
    QCOMPARE(resolution.isComplete, !focus.has_value());
    QCOMPARE(resolution.emphasis(Card::screenAndSystemAudio), screenEmphasis);
    QCOMPARE(resolution.emphasis(Card::accessibility), accessibilityEmphasis);
}

// The window may be left when nothing the user can still give is missing: complete, or only the screen of a
// session that cannot capture it while Listen and the shortcut work.
void PermissionsTest::leavingWithOnlyWhatTheSessionCannotGive_data()
{
    QTest::addColumn<PermissionSetupInput>("input");
    QTest::addColumn<PermissionSessionFacts>("session");
    QTest::addColumn<bool>("canLeave");
    // The first flag marks that the screen is the only thing missing. The `nothing` session in
    // statusLines_data(), {false, true, true}, has a sound server missing too and leaves that flag
    // off.
    const PermissionSessionFacts noPortal{true, true, true};
    QTest::newRow("complete") << installed(true, true) << PermissionSessionFacts{} << true;
    QTest::newRow("only the screen, no portal") << installed(false, true) << noPortal << true;
    // Having asked for the screen and having selected its card do not take away the way out.
    QTest::newRow("only the screen, asked and selected") << with(installed(false, true), [](auto &i) {
        i.screenRequestShown = true;
        i.selectedCard = Card::screenAndSystemAudio;
    }) << noPortal << true;
    // The shortcut can still be given, so the window has to stay although the portal is missing as
    // well.
    QTest::newRow("no portal and no shortcut") << installed(false, false) << noPortal << false;
    // The same input as the second row but a session that can capture the screen: the gap can be
    // closed, so there is no leaving.
    QTest::newRow("screen missing for another reason") << installed(false, true) << PermissionSessionFacts{} << false;
}

void PermissionsTest::leavingWithOnlyWhatTheSessionCannotGive()
{
    QFETCH(PermissionSetupInput, input);
    QFETCH(PermissionSessionFacts, session);
    QFETCH(bool, canLeave);
    // Whether the window may be left does not depend on why it was opened, so each row must give
    // the same answer for both presentations.
    for (Presentation presentation : {Presentation::firstRun, Presentation::repair}) {
        const PermissionSetupResolution resolution = PermissionSetupResolver::resolve(input, presentation, session);
        QCOMPARE(resolution.canLeave, canLeave);
        // The header says what stays unavailable exactly while the window may be left incomplete.
        QCOMPARE(PermissionSetupResolver::subheading(resolution, session).contains("Capture & Solve is unavailable"),
                 canLeave && !resolution.isComplete);
    }
}

// What a screen reader hears for a card. The rows fix which fact wins: a usable grant first, then
// a hard install issue, then a request already made, and last the card's place in the order.
void PermissionsTest::spokenValues_data()
{
    QTest::addColumn<PermissionCardState>("state");
    QTest::addColumn<Emphasis>("emphasis");
    QTest::addColumn<bool>("requestShown");
    QTest::addColumn<QString>("value");
    const auto missing = PermissionAuthorization::notGranted;
    QTest::newRow("available") << PermissionCardState{PermissionAuthorization::granted, std::nullopt, true}
                               << Emphasis::done << true << "Enabled";
    // The request flag is set too, but the issue is spoken: waiting for the system settings would
    // mislead while the copy runs from a disk image.
    QTest::newRow("hard issue") << PermissionCardState{missing, Issue::runningFromDMG, false} << Emphasis::current
                                << true << "Can't be enabled yet: Quillet is running from a disk image";
    QTest::newRow("asked") << PermissionCardState{missing, std::nullopt, false} << Emphasis::current << true
                           << "Waiting for the system settings";
    // Ad hoc signing is no hard issue, so it is not spoken and the card is announced by its
    // emphasis.
    QTest::newRow("up next") << PermissionCardState{missing, Issue::adHocSigning, false} << Emphasis::upcoming << false
                             << "Not enabled, up next";
    QTest::newRow("current") << PermissionCardState{missing, std::nullopt, false} << Emphasis::current << false
                             << "Not enabled";
}

void PermissionsTest::spokenValues()
{
    QFETCH(PermissionCardState, state);
    QFETCH(Emphasis, emphasis);
    QFETCH(bool, requestShown);
    QFETCH(QString, value);
    QCOMPARE(PermissionSetupResolver::accessibilityValue(state, emphasis, requestShown), value);
}

// The rows give only the beginning and the end of each sentence, so wording in between can change
// freely while the lead and the advice that closes it stay fixed.
void PermissionsTest::statusLines_data()
{
    QTest::addColumn<Card>("card");
    QTest::addColumn<PermissionCardState>("state");
    QTest::addColumn<Emphasis>("emphasis");
    QTest::addColumn<bool>("requestShown");
    QTest::addColumn<Presentation>("presentation");
    QTest::addColumn<PermissionSessionFacts>("session");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    const PermissionCardState missing{PermissionAuthorization::notGranted, std::nullopt, false};
    const PermissionCardState granted{PermissionAuthorization::granted, std::nullopt, true};
    const PermissionSessionFacts x11;                        // the screen is captured; the sound server may be down
    const PermissionSessionFacts nothing{false, true, true}; // no sound server and no way to capture the screen
    QTest::newRow("screen on") << Card::screenAndSystemAudio << granted << Emphasis::done << true
                               << Presentation::firstRun << x11 << "On · Listen can hear the meeting"
                               << "meeting";
    // Granted and yet current: the text has to admit the grant and still say what stands in the
    // way, rather than read as on or as not enabled.
    QTest::newRow("screen granted, install needs attention")
        << Card::screenAndSystemAudio
        << PermissionCardState{PermissionAuthorization::granted, Issue::translocated, false} << Emphasis::current
        << false << Presentation::firstRun << x11 << "Permission enabled — but"
        << "needs attention:";
    // Where the screen is captured, the sound server alone is asked for.
    QTest::newRow("screen asked, X11, first run") << Card::screenAndSystemAudio << missing << Emphasis::current << true
                                                  << Presentation::firstRun << x11 << "Make sure the sound server runs"
                                                  << "sound settings, then come back — this updates automatically.";
    QTest::newRow("screen asked, X11, repair") << Card::screenAndSystemAudio << missing << Emphasis::current << true
                                               << Presentation::repair << x11 << "Make sure the sound server runs"
                                               << "sound settings, then come back — this updates automatically.";
    // With the screen out of reach as well, the advice ends with changing the session, and there
    // the presentation matters: a first run promises to pick up again, the repair row below tells
    // the user to start Listen again. The X11 rows above end alike in both.
    QTest::newRow("screen asked, nothing captured, first run")
        << Card::screenAndSystemAudio << missing << Emphasis::current << true << Presentation::firstRun << nothing
        << "Make sure the sound server runs"
        << "log in to an X11 session — setup picks up where you left off.";
    QTest::newRow("screen asked, nothing captured, repair")
        << Card::screenAndSystemAudio << missing << Emphasis::current << true << Presentation::repair << nothing
        << "Make sure the sound server runs"
        << "log in to an X11 session — then start Listen again.";
    QTest::newRow("screen current, X11") << Card::screenAndSystemAudio << missing << Emphasis::current << false
                                         << Presentation::repair << x11 << "Not enabled — "
                                         << "needs the sound server’s output monitor.";
    QTest::newRow("screen current, nothing captured") << Card::screenAndSystemAudio << missing << Emphasis::current
                                                      << false << Presentation::repair << nothing << "Not enabled — "
                                                      << "capture the screen.";
    // Start and end are the same words, so a text of just "Not enabled" passes: an upcoming card
    // needs no reason or advice yet.
    QTest::newRow("screen upcoming") << Card::screenAndSystemAudio << missing << Emphasis::upcoming << false
                                     << Presentation::repair << x11 << "Not enabled"
                                     << "Not enabled";
    QTest::newRow("shortcut on") << Card::accessibility << granted << Emphasis::done << false << Presentation::repair
                                 << x11 << "On · Ctrl+Enter works everywhere."
                                 << "when you use Assist.";
    QTest::newRow("shortcut asked") << Card::accessibility << missing << Emphasis::current << true
                                    << Presentation::repair << x11 << "Quillet cannot observe keys system-wide"
                                    << "updates automatically.";
    QTest::newRow("shortcut current") << Card::accessibility << missing << Emphasis::current << false
                                      << Presentation::repair << x11 << "Not enabled — Ctrl+Enter"
                                      << "in front.";
}

// A failure prints the whole sentence, since the two bounds alone would not show which part
// differs.
void PermissionsTest::statusLines()
{
    QFETCH(Card, card);
    QFETCH(PermissionCardState, state);
    QFETCH(Emphasis, emphasis);
    QFETCH(bool, requestShown);
    QFETCH(Presentation, presentation);
    QFETCH(PermissionSessionFacts, session);
    QFETCH(QString, start);
    QFETCH(QString, end);
    const QString text =
        PermissionSetupResolver::statusText(card, state, emphasis, requestShown, presentation, session);
    QVERIFY2(text.startsWith(start) && text.endsWith(end), qPrintable(text));
}

// What a Wayland session limits is said as it is: the shortcut's reach, and the screen alone missing while the
// sound server answers.
void PermissionsTest::sessionLimitsInTheTexts_data()
{
    QTest::addColumn<Card>("card");
    QTest::addColumn<PermissionCardState>("state");
    QTest::addColumn<Emphasis>("emphasis");
    QTest::addColumn<bool>("requestShown");
    QTest::addColumn<PermissionSessionFacts>("session");
    QTest::addColumn<QStringList>("says");
    QTest::addColumn<QStringList>("never");
    // Neither state carries an environment issue, so the differences between the rows come from
    // the session, the card and whether it was asked for.
    const PermissionCardState missing{PermissionAuthorization::notGranted, std::nullopt, false};
    const PermissionCardState granted{PermissionAuthorization::granted, std::nullopt, true};
    const PermissionSessionFacts x11;
    // Only the second flag is set, the one that limits keys to X11 windows. The screen can be
    // captured, so a missing screen card here points to the sound server.
    const PermissionSessionFacts wayland{false, true};
    const PermissionSessionFacts noPortal{true, true, true};
    QTest::newRow("shortcut on, X11") << Card::accessibility << granted << Emphasis::done << false << x11
                                      << QStringList{"works everywhere"} << QStringList{"--action"};
    // Each limit needs both lists: the text must name the command to bind and must not claim that
    // the shortcut works everywhere.
    QTest::newRow("shortcut on, Wayland")
        << Card::accessibility << granted << Emphasis::done << false << wayland
        << QStringList{"X11 windows only", "“quillet --action assist”", "keyboard-shortcut settings"}
        << QStringList{"everywhere"};
    // The sound server is what is missing, so the text may not claim that Listen works.
    QTest::newRow("screen asked, sound server missing")
        << Card::screenAndSystemAudio << missing << Emphasis::current << true << wayland << QStringList{"sound server"}
        << QStringList{"Listen works"};
    // The reverse of the row above: Listen works, and a word about sound would send the user to
    // settings that cannot help.
    QTest::newRow("screen asked, only the screen missing")
        << Card::screenAndSystemAudio << missing << Emphasis::current << true << noPortal
        << QStringList{"Listen works", "screenshot portal"} << QStringList{"sound"};
    QTest::newRow("screen current, only the screen missing")
        << Card::screenAndSystemAudio << missing << Emphasis::current << false << noPortal
        << QStringList{"Listen works", "Capture & Solve"} << QStringList{"sound"};
}

// Checks three texts against the same session, the status line, the badge and the summary, so that
// they cannot contradict each other.
void PermissionsTest::sessionLimitsInTheTexts()
{
    QFETCH(Card, card);
    QFETCH(PermissionCardState, state);
    QFETCH(Emphasis, emphasis);
    QFETCH(bool, requestShown);
    QFETCH(PermissionSessionFacts, session);
    QFETCH(QStringList, says);
    QFETCH(QStringList, never);
    const QString text =
        PermissionSetupResolver::statusText(card, state, emphasis, requestShown, Presentation::firstRun, session);
    for (const QString &part : says)
        QVERIFY2(text.contains(part), qPrintable(text));
    for (const QString &part : never)
        QVERIFY2(!text.contains(part), qPrintable(text));

    // The badge names what the card is needed for; the summary once all is set, how far the shortcut reaches.
    const QString badge = PermissionSetupResolver::badge(card, session);
    // The badge of the shortcut card is not compared. For the screen card only the flag for the
    // screen alone missing changes the badge: the X11 and Wayland sessions both give "Required for
    // Listen".
    if (card == Card::screenAndSystemAudio)
        QCOMPARE(badge, session.screenAloneMissing ? "Required for Capture & Solve" : "Required for Listen");
    // A default-constructed resolution, so what varies in the summary between rows is the session
    // alone.
    PermissionSetupResolution done;
    const QString summary = PermissionSetupResolver::subheading(done, session);
    QCOMPARE(summary.contains("quillet --action assist"), session.keysInX11WindowsOnly);
}

// No card, hint or issue text sends the user to a terminal to lift a quarantine or similar check.
void PermissionsTest::noTextAsksToWeakenSecurity()
{
    // All texts are gathered first and searched together, so one list of forbidden words covers
    // the environment texts, the issue messages and the status lines: 4 and 3 from the first two
    // loops, and 2 × 2 × 2 = 8 for each card.
    QStringList texts;
    for (Issue issue : {Issue::runningFromDMG, Issue::notInApplications, Issue::translocated, Issue::adHocSigning})
        texts << PermissionSetupResolver::environmentText(issue);
    for (auto issue :
         {PermissionsHelper::MeetingIssue::runFromDMG, PermissionsHelper::MeetingIssue::screenRecordingDenied,
          PermissionsHelper::MeetingIssue::adHocSigningBlocksScreenCapture})
        texts << PermissionsHelper::issueMessage(issue);
    // The card state is default-constructed and the session is left to the default argument, so
    // these are the texts for cards without a session limit.
    for (Card card : PermissionSetupCards::all())
        for (bool shown : {false, true})
            for (Emphasis emphasis : {Emphasis::current, Emphasis::upcoming})
                for (Presentation presentation : {Presentation::firstRun, Presentation::repair})
                    texts << PermissionSetupResolver::statusText(card, {}, emphasis, shown, presentation);
    for (const QString &text : texts)
        for (const char *word :
             {"xattr", "quarantine", "Terminal", "sudo", "chmod", "System Settings", "Finder", "macOS"})
            QVERIFY2(!text.contains(QLatin1String(word)), qPrintable(text));
}

// Decides between showing the first run, skipping it and quietly recording it as done. The
// recorded version matters in two places: it separates skip from markCompleted when all is usable,
// and it ends the repeated showing for a screen that cannot be had here.
void PermissionsTest::firstLaunch_data()
{
    QTest::addColumn<int>("completedVersion");
    QTest::addColumn<bool>("screen");
    QTest::addColumn<bool>("accessibility");
    QTest::addColumn<bool>("screenUnavailableHere");
    QTest::addColumn<FirstLaunchDecision>("decision");
    // Nothing is left to set up, so no window is needed, but version 0 says that it was never
    // recorded; with version 1 in the next row there is nothing left to do.
    QTest::newRow("all usable, never recorded") << 0 << true << true << false << FirstLaunchDecision::markCompleted;
    QTest::newRow("all usable, recorded") << 1 << true << true << false << FirstLaunchDecision::skip;
    // A recorded completion does not hide a permission that has gone missing since, as long as
    // this session could give it.
    QTest::newRow("screen missing") << 1 << false << true << false << FirstLaunchDecision::show;
    QTest::newRow("shortcut missing") << 0 << true << false << false << FirstLaunchDecision::show;
    // Without a screenshot portal: shown once; once left, not again for the screen alone.
    QTest::newRow("no portal, never left") << 0 << false << true << true << FirstLaunchDecision::show;
    QTest::newRow("no portal, left once") << 1 << false << true << true << FirstLaunchDecision::skip;
    // The record excuses the missing screen but not the shortcut, which the user can still set up.
    QTest::newRow("no portal, shortcut missing") << 1 << false << false << true << FirstLaunchDecision::show;
}

// The literal 1 among the arguments is the current setup version that completedVersion is measured
// against. Each row runs 2 × 2 = 4 times, and all four must give the same decision.
void PermissionsTest::firstLaunch()
{
    QFETCH(int, completedVersion);
    QFETCH(bool, screen);
    QFETCH(bool, accessibility);
    QFETCH(bool, screenUnavailableHere);
    QFETCH(FirstLaunchDecision, decision);
    // Neither the onboarding flag nor the seen version changes the rule.
    for (bool onboarded : {false, true})
        for (int seen : {0, 1})
            QCOMPARE(PermissionSetupResolver::firstLaunchDecision(onboarded, completedVersion, seen, 1, screen,
                                                                  accessibility, screenUnavailableHere),
                     decision);
}

void PermissionsTest::completionIsPersisted_data()
{
    QTest::addColumn<PermissionSetupExitReason>("reason");
    QTest::addColumn<Presentation>("presentation");
    QTest::addColumn<bool>("diskImage");
    QTest::addColumn<bool>("translocated");
    QTest::addColumn<bool>("persisted");
    // The one row that is recorded. Each row after it differs from this one in a single input, so
    // each condition is shown to prevent the record by itself.
    QTest::newRow("first run completed") << PermissionSetupExitReason::completed << Presentation::firstRun << false
                                         << false << true;
    QTest::newRow("repair completed") << PermissionSetupExitReason::completed << Presentation::repair << false << false
                                      << false;
    QTest::newRow("app quit") << PermissionSetupExitReason::appTerminated << Presentation::firstRun << false << false
                              << false;
    QTest::newRow("disk image") << PermissionSetupExitReason::completed << Presentation::firstRun << true << false
                                << false;
    QTest::newRow("translocated") << PermissionSetupExitReason::completed << Presentation::firstRun << false << true
                                  << false;
}

void PermissionsTest::completionIsPersisted()
{
    QFETCH(PermissionSetupExitReason, reason);
    QFETCH(Presentation, presentation);
    QFETCH(bool, diskImage);
    QFETCH(bool, translocated);
    QFETCH(bool, persisted);
    QCOMPARE(PermissionSetupResolver::shouldPersistCompletion(reason, presentation, diskImage, translocated),
             persisted);
}

// Follows the facts to the end result, once through the resolver and once through the diagnostics
// service, so the window and the check on activation cannot disagree about what is missing.
void PermissionsTest::setupCompleteFromFacts_data()
{
    QTest::addColumn<AudioCapture>("audio");
    QTest::addColumn<ScreenGrab>("screen");
    QTest::addColumn<bool>("observer"); // the system-wide key observer runs
    QTest::addColumn<bool>("complete");
    QTest::newRow("x11, everything") << AudioCapture::available << ScreenGrab::x11 << true << true;
    // On X11 the app's own key observer is the shortcut, so without it the setup stays incomplete
    // even with sound and screen in place.
    QTest::newRow("x11, no key observer") << AudioCapture::available << ScreenGrab::x11 << false << false;
    // Wayland: the desktop's shortcut to `quillet --action assist` is the global key.
    QTest::newRow("wayland with a portal") << AudioCapture::available << ScreenGrab::portal << false << true;
    // Incomplete because of the screen, not because of the missing observer: the row above is
    // complete without one.
    QTest::newRow("wayland without a portal") << AudioCapture::available << ScreenGrab::unavailable << false << false;
    // The portal gives the screen, but the one screen and audio card needs the sound server too.
    QTest::newRow("wayland, no sound server")
        << AudioCapture::serverUnreachable << ScreenGrab::portal << false << false;
}

void PermissionsTest::setupCompleteFromFacts()
{
    QFETCH(AudioCapture, audio);
    QFETCH(ScreenGrab, screen);
    QFETCH(bool, observer);
    QFETCH(bool, complete);
    const PermissionSetupInput input = PermissionSetupInput::from(Diagnostics::fromFacts(audio, screen, observer),
                                                                  PermissionsHelper::isTranslocated(), false, false);
    // No session is passed, so the default applies. Completeness here rests on the grants in the
    // input.
    QCOMPARE(PermissionSetupResolver::resolve(input, Presentation::firstRun).isComplete, complete);

    // The check when the app becomes active reads the same grants: the shortcut as well as the screen.
    SetupFixture f;
    // The same facts now pass through the fake probe and a real collection, with the observer
    // state coming from the fixture's lambda instead of an argument.
    f.probe.facts = {audio, screen};
    f.shortcutActive = observer;
    f.collect();
    QCOMPARE(f.diagnostics.grantsMissing(), !complete);
}

// The preflight is one answer from two facts: it needs an available monitor and a screen grab by
// X11 or portal. Either one missing turns it false.
void PermissionsTest::snapshotFromFacts_data()
{
    QTest::addColumn<AudioCapture>("audio");
    QTest::addColumn<ScreenGrab>("screen");
    QTest::addColumn<bool>("preflight");
    QTest::newRow("x11 and a monitor") << AudioCapture::available << ScreenGrab::x11 << true;
    QTest::newRow("portal and a monitor") << AudioCapture::available << ScreenGrab::portal << true;
    QTest::newRow("no portal") << AudioCapture::available << ScreenGrab::unavailable << false;
    QTest::newRow("no monitor") << AudioCapture::noMonitor << ScreenGrab::x11 << false;
    QTest::newRow("server down") << AudioCapture::serverUnreachable << ScreenGrab::x11 << false;
}

// Carries one snapshot through each reader of it, so the preflight flag, the card state and the
// meeting issue are checked to agree with the same facts.
void PermissionsTest::snapshotFromFacts()
{
    QFETCH(AudioCapture, audio);
    QFETCH(ScreenGrab, screen);
    QFETCH(bool, preflight);
    const Diagnostics diagnostics = Diagnostics::fromFacts(audio, screen, true);
    QCOMPARE(diagnostics.screenRecordingPreflight, preflight);
    QCOMPARE(PermissionsHelper::canUseScreenCapture(diagnostics), preflight);
    // The observer is passed as running in each row, so the shortcut never depends on the audio or
    // screen facts.
    QVERIFY(diagnostics.accessibilityOK);
    // Nothing about the install or the signature ever stands in the way here.
    const PermissionSetupInput input =
        PermissionSetupInput::from(diagnostics, PermissionsHelper::isTranslocated(), false, false);
    QVERIFY(!PermissionSetupResolver::cardState(Card::screenAndSystemAudio, input).environmentIssue);
    QVERIFY(!PermissionSetupResolver::cardState(Card::accessibility, input).environmentIssue);
    QCOMPARE(PermissionSetupResolver::cardState(Card::screenAndSystemAudio, input).effectiveAvailability, preflight);
    // Meetings need the sound alone. In the "no portal" row the preflight is false and there is
    // still no meeting issue, because the audio is available.
    QCOMPARE(PermissionsHelper::meetingIssue(diagnostics).has_value(), audio != AudioCapture::available);
}

// The hint depends on the facts and on what the caller wants to do, so the three flags are as
// important as the facts. At most one hint comes back, and the screen's comes before those of the
// audio.
void PermissionsTest::hints_data()
{
    QTest::addColumn<AudioCapture>("audio");
    QTest::addColumn<ScreenGrab>("screen");
    QTest::addColumn<bool>("needsScreenCapture");
    QTest::addColumn<bool>("usesScreen");
    QTest::addColumn<bool>("captureSystemAudio");
    QTest::addColumn<std::optional<QString>>("hint");
    // An empty optional means that nothing is to be said, which the test keeps apart from a hint
    // without words.
    const std::optional<QString> none;
    const std::optional<QString> screenHint(
        "Screen capture needs an X11 session or the desktop’s screenshot portal. Log in to an X11 session or install "
        "xdg-desktop-portal, then restart the app.");
    const std::optional<QString> serverHint(
        "Meeting capture needs the sound server. Start PulseAudio or PipeWire, then start Listen again.");
    const std::optional<QString> monitorHint("Meeting capture needs a monitor of the sound output. Choose another "
                                             "output in the sound settings, then start Listen again.");
    QTest::newRow("all fine") << AudioCapture::available << ScreenGrab::x11 << true << true << true << none;
    // Sound and screen are both missing, but nothing asks for them, so the user is not bothered.
    QTest::newRow("nothing needed") << AudioCapture::serverUnreachable << ScreenGrab::unavailable << false << false
                                    << false << none;
    // Both hints would apply here, and the one for the screen wins.
    QTest::newRow("screen wanted, no portal")
        << AudioCapture::serverUnreachable << ScreenGrab::unavailable << true << true << true << screenHint;
    // Capture is needed but only for its sound: the screen is not used and the audio is available,
    // so the missing portal does not matter. The next row drops the audio as well, and the hint
    // for the screen returns.
    QTest::newRow("listening does not need the screen")
        << AudioCapture::available << ScreenGrab::unavailable << true << false << true << none;
    QTest::newRow("capture failed, no portal")
        << AudioCapture::available << ScreenGrab::unavailable << true << false << false << screenHint;
    QTest::newRow("server down") << AudioCapture::serverUnreachable << ScreenGrab::x11 << true << false << true
                                 << serverHint;
    QTest::newRow("no monitor") << AudioCapture::noMonitor << ScreenGrab::x11 << true << true << true << monitorHint;
    // The same facts as the row above with the audio not asked for; the monitor's absence is then
    // no reason for a hint.
    QTest::newRow("audio not wanted") << AudioCapture::noMonitor << ScreenGrab::x11 << true << true << false << none;
    // Before the first collection nothing is known to be missing, so an unknown fact must not read
    // as a failure.
    QTest::newRow("not known yet") << AudioCapture::unknown << ScreenGrab::unknown << true << true << true << none;
}

// The observer is passed as not running, and still several rows expect no hint: the shortcut plays
// no part in this text.
void PermissionsTest::hints()
{
    QFETCH(AudioCapture, audio);
    QFETCH(ScreenGrab, screen);
    QFETCH(bool, needsScreenCapture);
    QFETCH(bool, usesScreen);
    QFETCH(bool, captureSystemAudio);
    QFETCH(std::optional<QString>, hint);
    QCOMPARE(
        Diagnostics::fromFacts(audio, screen, false).userFacingHint(needsScreenCapture, usesScreen, captureSystemAudio),
        hint);
}

// Checks where the program runs from in two ways: the real test binary, which counts as a
// development build, and a made-up package layout in a temporary folder.
void PermissionsTest::installFacts()
{
    // This test program runs where its build put it.
    const Diagnostics diagnostics = Diagnostics::fromFacts(AudioCapture::available, ScreenGrab::x11, true);
    // Compared in canonical form, with symbolic links resolved, so a build folder reached through
    // a link still matches.
    QCOMPARE(diagnostics.installPath, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    QCOMPARE(diagnostics.install, PermissionsHelper::InstallKind::developmentBuild);
    QCOMPARE(PermissionsHelper::installFactText(diagnostics),
             "Development build, run from its build tree: " + diagnostics.installPath);
    // Where it runs from never stands in the way of a grant.
    QVERIFY(PermissionsHelper::canUseScreenCapture(diagnostics));
    const auto resolution = PermissionSetupResolver::resolve(
        PermissionSetupInput::from(diagnostics, PermissionsHelper::isTranslocated(), false, false),
        Presentation::firstRun);
    QVERIFY(resolution.isComplete);

    // A package's program, laid out as an install lays it out.
    QTemporaryDir root;
    // Only the folders are made. No file exists at usr/bin/quillet, so the kind is decided without
    // the program itself being there.
    QVERIFY(QDir(root.path()).mkpath("usr/bin") && QDir(root.path()).mkpath("usr/share/quillet"));
    // A copy of the snapshot with path and kind replaced by hand, because fromFacts() describes
    // the running program and could not report the made-up one.
    Diagnostics installed = diagnostics;
    installed.installPath = root.filePath("usr/bin/quillet");
    installed.install = PermissionsHelper::installKind(installed.installPath);
    QCOMPARE(installed.install, PermissionsHelper::InstallKind::installed);
    QCOMPARE(PermissionsHelper::installFactText(installed), "Installed build: " + installed.installPath);
}

void PermissionsTest::sessionScreenGrab_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("session");
    QTest::addColumn<ScreenGrab>("grab");
    QTest::newRow("x11 session") << "xcb"
                                 << "x11" << ScreenGrab::x11;
    QTest::newRow("no session type") << "xcb"
                                     << "" << ScreenGrab::x11;
    // An X11 platform plugin inside a Wayland session: the platform name alone would suggest X11
    // capture, so the session type has to be asked too. The answer stays unknown, because these
    // two names do not settle it.
    QTest::newRow("xwayland") << "xcb"
                              << "wayland" << ScreenGrab::unknown;
    QTest::newRow("wayland") << "wayland"
                             << "wayland" << ScreenGrab::unknown;
}

// Platform and session are passed as plain strings to a static function, so the rows give the same
// result on whatever desktop the tests run.
void PermissionsTest::sessionScreenGrab()
{
    QFETCH(QString, platform);
    QFETCH(QString, session);
    QFETCH(ScreenGrab, grab);
    QCOMPARE(SystemPermissionProbe::sessionScreenGrab(platform, session), grab);
}

// Requests made during a collection may have come after the facts changed, so they cannot be
// dropped, yet one further run answers them all. The held probe keeps the first run open long
// enough to make three requests.
void PermissionsTest::refreshesFoldIntoOneMoreRun()
{
    FakePermissionProbe probe;
    probe.held = true;
    PermissionDiagnosticsService service(probe, [] { return true; });
    QSignalSpy changed(&service, &PermissionDiagnosticsService::diagnosticsChanged);
    service.refresh();
    service.refresh();
    service.refresh();
    // The second and third refresh start nothing of their own while the first is held.
    QCOMPARE(probe.calls, 1); // the caller is not held while the probe runs
    QVERIFY(!service.hasCollected());
    probe.release();
    // Two runs for three requests: the first ended and the one follow-up started inside release().
    // The probe is still held, so that run now waits as well.
    QCOMPARE(probe.calls, 2);
    // The first run's result was published although a second is under way, so readers do not have
    // to wait until all requests are served.
    QVERIFY(service.hasCollected());
    QCOMPARE(changed.size(), 1);
    // Ends the follow-up run. No request arrived during it, so the count stays at 2 and the chain
    // stops.
    probe.release();
    QCOMPARE(probe.calls, 2);
    QCOMPARE(changed.size(), 1); // the same facts again publish nothing
    QVERIFY(service.diagnostics().screenRecordingPreflight);
}

// A caller of refreshed() wants facts gathered after its request. A run that was already under way
// may have looked too early, so the answer has to come from the next one.
void PermissionsTest::refreshedWaitsForAFreshCollection()
{
    FakePermissionProbe probe;
    probe.held = true;
    PermissionDiagnosticsService service(probe, [] { return false; });
    service.refresh(); // under way before the request
    std::optional<Diagnostics> answer;
    // The service and the result are passed as parameters, not captured. The closure is a
    // temporary that is gone once this statement ends, while the coroutine goes on later; captures
    // would then dangle, but parameters are kept in its frame. A QCoro task starts at once, so the
    // request is made before the next line.
    [](PermissionDiagnosticsService &s, std::optional<Diagnostics> &out) -> QCoro::Task<> {
        out = co_await s.refreshed();
    }(service, answer);
    // The fake probe reads its facts on resuming, so even the first run reports noMonitor. The
    // value therefore cannot tell the runs apart; what does is that `answer` is still empty after
    // the first release.
    probe.facts.audio = AudioCapture::noMonitor;
    probe.release();
    // One more turn of the event loop, so an answer given too early would have arrived before the
    // check.
    QCoreApplication::processEvents();
    QVERIFY(!answer); // the run that started earlier does not count
    // Resumes the second collection, the one begun after the request; QTRY_VERIFY then keeps the
    // event loop turning until the waiting coroutine has its result.
    probe.release();
    QTRY_VERIFY(answer);
    QCOMPARE(answer->audio, AudioCapture::noMonitor);
}

// The look of a card follows from its state, its emphasis, its style and whether it can be
// selected. The table fixes the order between them: a hard issue beats the grant, and the compact
// style ignores the dimming of an upcoming card.
void PermissionsTest::cardLooks_data()
{
    QTest::addColumn<PermissionCardLook::Inputs>("inputs");
    QTest::addColumn<bool>("selectable");
    QTest::addColumn<QString>("tint");
    QTest::addColumn<QString>("trailing");
    QTest::addColumn<QString>("pill");
    QTest::addColumn<double>("opacity");
    using Style = PermissionCardLook::Style;
    const PermissionCardState missing{PermissionAuthorization::notGranted, std::nullopt, false};
    const PermissionCardState granted{PermissionAuthorization::granted, std::nullopt, true};
    const PermissionCardState hard{PermissionAuthorization::granted, Issue::translocated, false};
    // Sets just the four inputs the rows vary; the others keep their defaults.
    const auto inputs = [](PermissionCardState state, Emphasis emphasis, Style style, bool onSelect) {
        PermissionCardLook::Inputs in;
        in.state = state;
        in.emphasis = emphasis;
        in.style = style;
        in.hasOnSelect = onSelect;
        return in;
    };
    QTest::newRow("current") << inputs(missing, Emphasis::current, Style::setup, true) << true << "accent"
                             << "chevron.right"
                             << "" << 1.0;
    // Still selectable, only dimmed, so the user can take this card before the current one.
    QTest::newRow("upcoming") << inputs(missing, Emphasis::upcoming, Style::setup, true) << true << "secondary"
                              << "chevron.right"
                              << "" << 0.72;
    // A select handler is given but the card is not selectable: there is nothing left to do on it.
    // The hard issue below refuses selection too.
    QTest::newRow("granted") << inputs(granted, Emphasis::done, Style::setup, true) << false << "green"
                             << "checkmark.circle.fill"
                             << "" << 1.0;
    // The grant is present, but the warning is shown in place of the check mark, because the
    // permission cannot be used yet.
    QTest::newRow("hard issue") << inputs(hard, Emphasis::current, Style::setup, true) << false << "orange"
                                << "exclamationmark.triangle.fill"
                                << "" << 1.0;
    // Upcoming like the second row, yet at full opacity: the compact style shows what is missing
    // with a pill instead of dimming and a chevron.
    QTest::newRow("compact missing") << inputs(missing, Emphasis::upcoming, Style::compact, false) << false
                                     << "secondary"
                                     << ""
                                     << "Grant access" << 1.0;
    QTest::newRow("compact granted") << inputs(granted, Emphasis::done, Style::compact, false) << false << "green"
                                     << "checkmark.circle.fill"
                                     << "" << 1.0;
}

void PermissionsTest::cardLooks()
{
    QFETCH(PermissionCardLook::Inputs, inputs);
    QFETCH(bool, selectable);
    QFETCH(QString, tint);
    QFETCH(QString, trailing);
    QFETCH(QString, pill);
    QFETCH(double, opacity);
    const PermissionCardLook look = PermissionCardLook::of(inputs);
    QCOMPARE(look.isSelectable, selectable);
    QCOMPARE(look.tint, tint);
    QCOMPARE(look.trailingSymbol, trailing);
    // A card without a pill has no label at all, which the table writes as a blank column.
    QCOMPARE(look.pillLabel.value_or(QString()), pill);
    QCOMPARE(look.opacity, opacity);
    // The badge follows usability, not the grant: the hard issue row is granted and must still
    // show it.
    QCOMPARE(look.showsBadge, !inputs.state.effectiveAvailability);
    // Compact cards leave out the status sentence; in the setup style it must not be blank.
    QCOMPARE(look.statusText.isEmpty(), inputs.style == PermissionCardLook::Style::compact);
}

// Plays a desktop with one tool, then two, then none, then without a working browser, and follows
// how the actions fall back each time. The callbacks capture by reference, so changing the lists
// between calls changes the desktop the actions see.
void PermissionsTest::settingsToolsFallBackToHelp()
{
    QStringList started;
    QString opened;
    bool browserOpens = true;
    QStringList present{"/usr/bin/pavucontrol"};
    DesktopPermissionActions actions("https://quillet.test/help",
                                     {[&](const QString &program) {
                                          // Finds a program by the last part of its path. Since
                                          // the name is what is looked up, the order of `present`
                                          // has no influence on which tool is preferred.
                                          for (const QString &path : present)
                                              if (path.endsWith("/" + program)) return path;
                                          return QString();
                                      },
                                      [&](const QString &program, const QStringList &arguments) {
                                          // Joins the program and its arguments into one line, so
                                          // a single comparison covers both; starting a program
                                          // succeeds each time here.
                                          started << (QStringList{program} + arguments).join(' ');
                                          return true;
                                      },
                                      [&](const QString &url, const std::function<void(bool)> &done) {
                                          opened = url;
                                          done(browserOpens);
                                      },
                                      [](const QString &) {}});
    // Turns a callback into a returned result. An action that did not answer before returning
    // would leave `result` empty, and value() would then throw and fail the test.
    const auto outcome = [](auto action) {
        std::optional<PermissionActionResult> result;
        action([&result](const PermissionActionResult &r) { result = r; });
        return result.value();
    };
    QVERIFY(outcome([&](auto done) { actions.openSoundSettings(done); }));
    QCOMPARE(started, QStringList{"/usr/bin/pavucontrol"});
    // Both tools are present from here on and the GNOME settings are chosen, so pavucontrol is
    // only the second choice.
    present.prepend("/usr/bin/gnome-control-center");
    QVERIFY(outcome([&](auto done) { actions.openSoundSettings(done); }));
    QCOMPARE(started.last(), "/usr/bin/gnome-control-center sound");
    present.clear();
    QVERIFY(outcome([&](auto done) { actions.openShortcutSettings(done); }));
    // Still 2, so no program was started for the shortcuts. The help page was opened in its place
    // and counts as success.
    QCOMPARE(started.size(), 2);
    QCOMPARE(opened, "https://quillet.test/help");
    // Screen capture has no settings tool to start; it goes to its own section of the help page.
    QVERIFY(outcome([&](auto done) { actions.openScreenCaptureHelp(done); }));
    QCOMPARE(started.size(), 2);
    QCOMPARE(opened, "https://quillet.test/help#screen-capture");

    // Nothing opens the page: the failure names the address to open by hand.
    browserOpens = false;
    const PermissionActionResult help = outcome([&](auto done) { actions.openScreenCaptureHelp(done); });
    QVERIFY(!help);
    QCOMPARE(help.error().description(), "Quillet couldn’t open its help page. Open this address in a browser: "
                                         "https://quillet.test/help#screen-capture");
    // The error carries the address by itself as well as inside the sentence, and the shortcut
    // help has no section of its own.
    QCOMPARE(outcome([&](auto done) { actions.openShortcutSettings(done); }).error().address,
             "https://quillet.test/help");
}

// A grant given outside the app has to show up without a click. The sound server starts out
// unreachable, then answers, and the next poll must move the setup on to the shortcut.
void PermissionsTest::pollPicksUpAGrant()
{
    SetupFixture f;
    f.probe.facts.audio = AudioCapture::serverUnreachable;
    f.collect();
    // The last two dependencies are the callbacks that restart the shortcut and that report the
    // end of the setup. They stay empty here, since this test triggers neither; the last argument
    // says that no card is selected.
    PermissionSetupModel model({f.diagnostics, f.settings, f.clock, f.actions, {}, {}}, Presentation::repair,
                               std::nullopt);
    model.startObserving();
    QCoreApplication::processEvents();
    QVERIFY(!model.resolution().screen.effectiveAvailability);
    QCOMPARE(model.screenCard()->factText(), "No sound server answers. Start PulseAudio or PipeWire.");
    QCOMPARE(model.primaryLabel(), "Enable screen & system audio");

    // Attached after the first state has been read, so the spy counts only what the grant causes.
    QSignalSpy changed(&model, &PermissionSetupModel::resolutionChanged);
    // The changed fact alone reaches nobody. It takes the poll below to collect it, which the call
    // count confirms.
    f.probe.facts.audio = AudioCapture::available;
    const int callsBefore = f.probe.calls;
    f.clock.advance(PermissionSetupModel::pollIntervalMs);
    QCoreApplication::processEvents();
    QVERIFY(f.probe.calls > callsBefore);
    QVERIFY(model.resolution().screen.effectiveAvailability);
    QCOMPARE(model.screenCard()->factText(), QString());
    QCOMPARE(model.screenCard()->trailingSymbol(), "checkmark.circle.fill");
    // With the screen done, the focus and the button move to the shortcut, which the fixture
    // leaves missing.
    QCOMPARE(model.primaryLabel(), "Enable global shortcut");
    QCOMPARE(changed.size(), 1);

    // An unchanged poll publishes nothing; a stopped model polls no more.
    f.clock.advance(PermissionSetupModel::pollIntervalMs);
    QCOMPARE(changed.size(), 1);
    model.stopObserving();
    const int callsAtStop = f.probe.calls;
    // Five intervals, so a poll that had already been scheduled and one that schedules itself
    // again would both show up in the count.
    f.clock.advance(5 * PermissionSetupModel::pollIntervalMs);
    QCOMPARE(f.probe.calls, callsAtStop);
}

// Asked once with only the screen missing, the setup leads to the screen-capture help, never to the sound
// settings; the sound server going away turns it back.
void PermissionsTest::onlyTheScreenMissingLeadsToTheScreenHelp()
{
    SetupFixture f;
    f.probe.facts.audio = AudioCapture::available;
    f.probe.facts.screen = ScreenGrab::unavailable;
    // Set in the stored settings before the model exists, as an earlier window would have left it.
    // Without it the first press would be a request instead of opening the help.
    f.settings.setScreenRecordingPromptShown(true);
    f.collect();
    PermissionSetupModel model({f.diagnostics, f.settings, f.clock, f.actions, {}, {}}, Presentation::firstRun,
                               std::nullopt);
    model.startObserving();
    QCoreApplication::processEvents();
    QCOMPARE(model.primaryLabel(), "How to Enable Screen Capture");
    model.performPrimary();
    // The key observer is off in this fixture, but with no X11 grab the shortcut counts as given,
    // so the screen is the only thing missing and the help is the right place.
    QCOMPARE(f.actions.opened, QStringList{"screen help"});
    QCOMPARE(model.actionProblem(), QString());

    // The desktop opens nothing: the window says so, with the address to open by hand.
    f.actions.opens = false;
    // The same press as before, now failing: the model takes the description from the error it is
    // handed and shows it.
    model.performPrimary();
    QCOMPARE(model.actionProblem(), "Quillet couldn’t open its help page. Open this address in a browser: "
                                    "https://quillet.test/help#screen help");

    QSignalSpy changed(&model, &PermissionSetupModel::resolutionChanged);
    f.probe.facts.audio = AudioCapture::serverUnreachable;
    f.clock.advance(PermissionSetupModel::pollIntervalMs);
    QCoreApplication::processEvents();
    QVERIFY(!changed.isEmpty());
    QCOMPARE(model.actionProblem(), QString()); // it belonged to the state it was asked in
    // The screen is no longer missing alone, and the request flag is still set, so the button now
    // leads to the settings where the sound can be mended.
    QCOMPARE(model.primaryLabel(), "Open Sound Settings");
    f.actions.opens = true;
    model.performPrimary();
    QCOMPARE(f.actions.opened.last(), "sound");
}

// Without a screenshot portal the screen card says why once, in its fact line; its status line says what
// works and what to do.
void PermissionsTest::theScreenCardSaysWhyOnce()
{
    // Two lines of the card could both explain the missing portal. The fact line is checked to
    // hold the reason, the status line to hold none of its phrases.
    SetupFixture f;
    f.probe.facts.audio = AudioCapture::available;
    f.probe.facts.screen = ScreenGrab::unavailable;
    f.collect();
    PermissionSetupModel model({f.diagnostics, f.settings, f.clock, f.actions, {}, {}}, Presentation::firstRun,
                               std::nullopt);
    PermissionCardModel *screen = model.screenCard();
    const QString why = PermissionsHelper::screenFactText(ScreenGrab::unavailable).value();
    QCOMPARE(screen->factText(), why);
    // One pass before the request and one after it, since the status line has its own wording for
    // each.
    for (bool asked : {false, true}) {
        if (asked) model.performPrimary(); // "Enable screen & system audio" checks again
        QVERIFY(model.requestShown(Card::screenAndSystemAudio) == asked);
        const QString status = screen->statusText();
        QVERIFY2(status.startsWith("Listen works"), qPrintable(status));
        // fromUtf8() is needed because one phrase contains a typographic apostrophe, which a
        // Latin-1 conversion would break.
        for (const char *repeat : {"offers no screenshot portal", "cannot be captured", "can’t capture the screen"})
            QVERIFY2(!status.contains(QString::fromUtf8(repeat)), qPrintable(status));
    }
}

// Pressing the button asks once and then locks it for a moment, while its label already turns to
// the next step. Time comes from the virtual clock, so the end of the lock can be checked to the
// millisecond.
void PermissionsTest::requestLocksTheButtonForASecond()
{
    SetupFixture f;
    f.collect();
    // Stays false, so the restart fails and the permission is still missing after the request. Had
    // it succeeded, the button would have moved on to finishing.
    bool observerStarts = false;
    PermissionSetupModel model({f.diagnostics,
                                f.settings,
                                f.clock,
                                f.actions,
                                [&] {
                                    // Plays the restart of the key observer: counts the attempt,
                                    // updates the flag that the diagnostics read and reports the
                                    // outcome.
                                    ++f.shortcutRestarts;
                                    f.shortcutActive = observerStarts;
                                    return observerStarts;
                                },
                                {}},
                               Presentation::firstRun, Card::accessibility);
    QCOMPARE(model.primaryLabel(), "Enable global shortcut");
    model.performPrimary();
    QCOMPARE(f.shortcutRestarts, 1);
    QVERIFY(model.isRequesting());
    QVERIFY(f.settings.accessibilityPromptShown());
    // The label changes with the recorded request, not with the end of the lock.
    QCOMPARE(model.primaryLabel(), "Open Shortcut Settings");
    QVERIFY(model.accessibilityCard()->statusText().startsWith("Quillet cannot observe keys system-wide"));
    // Tests both sides of the limit: still locked one millisecond before requestLockMs, free
    // exactly at it.
    f.clock.advance(PermissionSetupModel::requestLockMs - 1);
    QVERIFY(model.isRequesting());
    f.clock.advance(1);
    QVERIFY(!model.isRequesting());
    model.performPrimary();
    // A single entry, so the first press opened no settings; only the second did.
    QCOMPARE(f.actions.opened, QStringList{"shortcuts"});

    // The flag is kept: a later window offers the settings at once.
    PermissionSetupModel later({f.diagnostics, f.settings, f.clock, f.actions, {}, {}}, Presentation::repair,
                               Card::accessibility);
    QCOMPARE(later.primaryLabel(), "Open Shortcut Settings");
}

// Finishing checks the permissions afresh instead of relying on the state on show, because a
// permission may have been lost since the last collection.
void PermissionsTest::finishOnlyWhenComplete()
{
    SetupFixture f;
    f.shortcutActive = true;
    f.collect();
    QList<PermissionSetupExitReason> finished;
    PermissionSetupModel model(
        {f.diagnostics, f.settings, f.clock, f.actions, {}, [&](PermissionSetupExitReason r) { finished << r; }},
        Presentation::firstRun, std::nullopt);
    QCOMPARE(model.primaryLabel(), "Start using Quillet");
    // Revoked meanwhile: the refresh inside finish shows the gap and nothing closes.
    f.shortcutActive = false;
    // The model still believes that all is granted, as nothing was collected after the flag
    // changed. The action therefore starts from a stale state on purpose.
    model.perform(Action::finish);
    QCoreApplication::processEvents();
    QVERIFY(finished.isEmpty());
    QCOMPARE(model.resolution().focus, Card::accessibility);
    f.shortcutActive = true;
    f.collect();
    model.perform(Action::finish);
    // Exactly one entry: the refused attempt left nothing behind that could have fired later.
    QCOMPARE(finished, QList{PermissionSetupExitReason::completed});
}

void PermissionsTest::selectionFocusesAMissingCard()
{
    SetupFixture f;
    // Together with the inactive shortcut this leaves both cards missing, which the test needs: a
    // card already granted could not take the focus.
    f.probe.facts.audio = AudioCapture::noMonitor;
    f.collect();
    PermissionSetupModel model({f.diagnostics, f.settings, f.clock, f.actions, {}, {}}, Presentation::repair,
                               std::nullopt);
    QVERIFY(model.screenCard()->isCurrent());
    // The opacity of an upcoming card, as in the table of cardLooks_data(). After the selection
    // the two cards swap it.
    QCOMPARE(model.accessibilityCard()->cardOpacity(), 0.72);
    model.selectCard("accessibility");
    QVERIFY(model.accessibilityCard()->isCurrent());
    QCOMPARE(model.screenCard()->cardOpacity(), 0.72);
    model.select(std::nullopt); // no card keeps the selection
    QVERIFY(model.accessibilityCard()->isCurrent());
}

namespace {

// The controller with an overlay that records what was asked of it.
struct ControllerFixture : SetupFixture {
    bool signedIn = true;
    // Only tests change it. The "hide" and "front" callbacks record their call and leave the flag
    // as it is, so a test that needs a hidden overlay says so itself.
    bool overlayVisible = true;
    QStringList overlayCalls;
    std::function<void(const QString &)> announce;
    // Stands last because its callbacks read the members above through `this`: they exist before
    // the controller is built and until after it is destroyed.
    PermissionSetupWindowController controller{
        {diagnostics,
         settings,
         clock,
         actions,
         [this] { return signedIn; },
         [] { return true; },
         [this] { return shortcutActive; },
         {[this] { return overlayVisible; }, [this] { overlayCalls << "hide"; }, [this] { overlayCalls << "front"; },
          [this] { overlayCalls << "stealth"; },
          [this](const QString &line) {
              // Tests set `announce` only when they want the line; calling an empty std::function
              // would throw.
              if (announce) announce(line);
          }}}};
};

} // namespace

// The first run may be decided only on known facts, since a window opened too early could ask for
// permissions that are already there. Until the first collection ends, the request is remembered.
void PermissionsTest::firstRunWaitsForDiagnostics()
{
    ControllerFixture f;
    f.signedIn = false;
    QVERIFY(!f.controller.presentFirstRunIfNeeded());
    // While signed out the permissions are not even probed, so the count stays at zero.
    QCOMPARE(f.probe.calls, 0);
    f.signedIn = true;
    f.probe.held = true;
    // Nothing is known yet: no window now, the decision comes with the diagnostics.
    QVERIFY(!f.controller.presentFirstRunIfNeeded());
    QVERIFY(!f.controller.isPresented());
    // Ending the collection opens the window by itself, with no second call to
    // presentFirstRunIfNeeded().
    f.probe.release();
    QVERIFY(f.controller.isPresented());
    QCOMPARE(f.controller.presentation(), Presentation::firstRun);
    QCOMPARE(f.settings.permissionOnboardingSeenVersion(), 1);
    QCOMPARE(f.controller.window()->objectName(), "quillet-permission-setup");
    QCOMPARE(f.controller.window()->title(), "Set up Quillet");
    QCOMPARE(f.controller.window()->size(), QSize(520, 700));
    QVERIFY(f.overlayCalls.contains("hide"));
    QVERIFY(f.controller.presentFirstRunIfNeeded()); // already up: nothing more opens
    f.probe.held = false;
}

// Two ways to open no window: all is usable, which is recorded as completed on the spot, and a
// missing shortcut on a copy whose onboarding is already done.
void PermissionsTest::firstRunSkippedOrCompleted()
{
    ControllerFixture f;
    f.shortcutActive = true;
    f.collect();
    QVERIFY(!f.controller.presentFirstRunIfNeeded());
    QCOMPARE(f.settings.permissionOnboardingCompletedVersion(), 1);
    QVERIFY(!f.controller.isPresented());

    f.shortcutActive = false;
    f.collect();
    f.settings.setHasCompletedOnboarding(true);
    // The resolver alone would say show for a missing shortcut, whatever the onboarding flag, as
    // firstLaunch() checks. With the flag set and the completion recorded, the controller opens
    // nothing all the same.
    QVERIFY(!f.controller.presentFirstRunIfNeeded());
    // Still 0, so the window was never shown during the whole test.
    QCOMPARE(f.settings.permissionOnboardingSeenVersion(), 0);
}

// The close button does nothing while a permission is missing, and the first-run window comes back at
// every bring-to-front until both are usable.
void PermissionsTest::closingIncompleteDoesNothing()
{
    ControllerFixture f;
    f.collect();
    QVERIFY(f.controller.presentFirstRunIfNeeded());
    QSignalSpy dismissed(&f.controller, &PermissionSetupWindowController::didDismissFirstRun);
    // Opening the window has already recorded a "hide"; it is cleared so that any entry found
    // below comes from the attempt to close.
    f.overlayCalls.clear();
    // QWindow::close() returns false when the close event is refused, which is how the refusal
    // shows here.
    QVERIFY(!f.controller.window()->close()); // the shortcut is still missing
    QVERIFY(f.controller.isPresented());
    QCOMPARE(dismissed.size(), 0);
    QVERIFY(f.overlayCalls.isEmpty());
    QCOMPARE(f.settings.permissionOnboardingCompletedVersion(), 0);

    // Quitting closes it; the next launch shows it again.
    f.controller.noteAppTermination();
    QVERIFY(f.controller.window()->close());
    QVERIFY(!f.controller.isPresented());
    // Presenting again on the same controller stands in for the next launch. It opens because
    // closing while quitting recorded no completion.
    QVERIFY(f.controller.presentFirstRunIfNeeded());

    // Once the shortcut works the close button closes and completes.
    f.shortcutActive = true;
    f.collect();
    QVERIFY(f.controller.window()->close());
    QVERIFY(!f.controller.isPresented());
    // Recorded although the app's termination was noted earlier in the test, so that note applies
    // to the window it closed and not to one opened afterwards.
    QCOMPARE(f.settings.permissionOnboardingCompletedVersion(), 1);
    QVERIFY(!f.controller.presentFirstRunIfNeeded());
}

// A session without a screenshot portal (Listen and the shortcut work) cannot give the screen: the window
// closes, the overlay comes back and says what stays unavailable, and the first run does not come back.
void PermissionsTest::noScreenshotPortalDoesNotTrapTheUser()
{
    ControllerFixture f;
    // The default facts keep the audio available, and without an X11 grab the shortcut needs no
    // key observer, so the screen is the one thing missing.
    f.probe.facts.screen = ScreenGrab::unavailable;
    f.collect();
    QString announced;
    f.announce = [&](const QString &line) { announced = line; };
    QVERIFY(f.controller.presentFirstRunIfNeeded());
    PermissionSetupModel *model = f.controller.model();
    QVERIFY(model->offersLeave());
    QCOMPARE(model->leaveLabel(), "Continue without Capture & Solve");
    QVERIFY(model->subheading().contains("Capture & Solve is unavailable"));
    QCOMPARE(model->screenCard()->badge(), "Required for Capture & Solve");
    QSignalSpy dismissed(&f.controller, &PermissionSetupWindowController::didDismissFirstRun);
    // Drops the "hide" from opening, so the list compared below holds only what closing did.
    f.overlayCalls.clear();
    QVERIFY(f.controller.window()->close()); // the close button, Alt+F4
    QVERIFY(!f.controller.isPresented());
    QCOMPARE(f.overlayCalls, QStringList{"front"});
    QCOMPARE(announced, PermissionSetupResolver::screenUnavailableNotice());
    QCOMPARE(dismissed.size(), 1);
    // Leaving counts as completed although the screen is missing. That record is what keeps the
    // first run from returning, as in the "no portal, left once" row of firstLaunch_data().
    QCOMPARE(f.settings.permissionOnboardingCompletedVersion(), 1);
    QVERIFY(!f.controller.presentFirstRunIfNeeded()); // the overlay's bring-to-front opens nothing again

    // The repair window ("Grant access", "Set up permissions") is left by its button; the overlay comes back.
    f.overlayVisible = false;
    f.overlayCalls.clear();
    announced.clear();
    f.controller.open(Presentation::repair, Card::screenAndSystemAudio);
    f.controller.model()->leave();
    QVERIFY(!f.controller.isPresented());
    QCOMPARE(f.overlayCalls, (QStringList{"hide", "front"}));
    QCOMPARE(announced, PermissionSetupResolver::screenUnavailableNotice());

    // The sound server gone as well: that can be mended, so the window stays.
    f.probe.facts.audio = AudioCapture::serverUnreachable;
    f.collect();
    f.controller.open(Presentation::repair, std::nullopt);
    QVERIFY(!f.controller.model()->offersLeave());
    // Calling leave() when it is not offered must do nothing; the window has to refuse it just as
    // it refuses its close button.
    f.controller.model()->leave();
    QVERIFY(!f.controller.window()->close());
    QVERIFY(f.controller.isPresented());
}

// The user asking for the overlay (`--action show`) lets it show beside an open window that stays.
void PermissionsTest::askedForOverlayShowsBesideTheWindow()
{
    ControllerFixture f;
    f.collect(); // the shortcut is missing: the window cannot be left
    QVERIFY(f.controller.presentFirstRunIfNeeded());
    // An open setup window keeps the overlay away by default, until the user asks for it.
    QVERIFY(f.controller.keepsOverlayHidden());
    f.controller.releaseOverlay();
    QVERIFY(!f.controller.keepsOverlayHidden());
    QVERIFY(f.controller.isPresented());
    QVERIFY(!f.controller.window()->close());
    // The shortcut is still missing, so the window could not be closed otherwise; noting the
    // termination lets it go and clears the way for a fresh one.
    f.controller.noteAppTermination();
    f.controller.window()->close();
    // A window opened later keeps the overlay hidden again; releasing with none open does nothing.
    f.controller.releaseOverlay();
    f.controller.open(Presentation::repair, std::nullopt);
    QVERIFY(f.controller.keepsOverlayHidden());
}

// A first run that is finished properly records its version. The second half checks that closing a
// repair window emits no first-run signal and how it treats an overlay that was hidden.
void PermissionsTest::closingCompleteRecordsCompletion()
{
    ControllerFixture f;
    f.collect();
    QVERIFY(f.controller.presentFirstRunIfNeeded());
    f.controller.finish(PermissionSetupExitReason::completed); // still incomplete: stays open
    QVERIFY(f.controller.isPresented());
    f.shortcutActive = true;
    f.collect();
    f.controller.model()->performPrimary(); // "Start using Quillet"
    QVERIFY(!f.controller.isPresented());
    QCOMPARE(f.settings.permissionOnboardingCompletedVersion(), 1);

    // A repair window opened while the overlay was hidden gives stealth its presence back on close.
    f.settings.setStealthFromScreenShare(true);
    // Hidden before the window opens, so closing must not bring the overlay to the front, only
    // restore its stealth: "hide" on opening, "stealth" on closing.
    f.overlayVisible = false;
    f.overlayCalls.clear();
    QSignalSpy dismissed(&f.controller, &PermissionSetupWindowController::didDismissFirstRun);
    f.controller.open(Presentation::repair, std::nullopt);
    // Both permissions are granted by now, so the close is accepted.
    f.controller.window()->close();
    QCOMPARE(f.overlayCalls, (QStringList{"hide", "stealth"}));
    QCOMPARE(dismissed.size(), 0);
}

// Quitting is not a decision of the user about the setup, so it must leave the record alone even
// when all permissions happen to be there.
void PermissionsTest::quittingRecordsNothing()
{
    ControllerFixture f;
    f.collect();
    QVERIFY(f.controller.presentFirstRunIfNeeded());
    f.controller.noteAppTermination();
    // Granted after the termination was noted: without that note this close would record version
    // 1, as at the end of closingIncompleteDoesNothing().
    f.shortcutActive = true;
    f.collect();
    f.controller.window()->close();
    QCOMPARE(f.settings.permissionOnboardingCompletedVersion(), 0);
}

// There is only one setup window at a time. A repair request while the first run is open reuses
// the window and moves its selection, but leaves the presentation, and with it what closing
// records.
void PermissionsTest::repairOpenerFocusesTheOpenWindow()
{
    ControllerFixture f;
    f.collect();
    QVERIFY(f.controller.presentFirstRunIfNeeded());
    // The pointer is kept to tell the same window from a new one that looks alike.
    QQuickWindow *window = f.controller.window();
    f.controller.open(Presentation::repair, Card::accessibility);
    QCOMPARE(f.controller.window(), window);
    QCOMPARE(f.controller.presentation(), Presentation::firstRun);
    QVERIFY(f.controller.model()->accessibilityCard()->isCurrent());
    f.shortcutActive = true;
    f.collect();
    // The label of a first run; a window that had turned into a repair would say "Done".
    QCOMPARE(f.controller.model()->primaryLabel(), "Start using Quillet");
}

// Supplies main() with an application object, which the windows and the processEvents() calls
// need. The moc file is included below because the class with Q_OBJECT is defined in this source
// file, not in a header.
QTEST_MAIN(PermissionsTest)
#include "tst_permissions.moc"
