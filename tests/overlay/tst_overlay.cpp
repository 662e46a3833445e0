/*
 * Checks the overlay's rules and windows with Qt Test, from button colours and popup placement to
 * stealth, the tray menu and live notes. Most rules are free functions: a `_data` slot fills a
 * table of inputs and expected results, and the slot of the same name fetches one row, calls the
 * function and compares. The window tests drive a real controller through PanelFixture or
 * WelcomeFixture, built anew in each test so that no window or account state carries over. Work
 * that the controllers put off to a later event loop turn is awaited with QTRY_ macros or
 * processEvents, so a check made before such a wait shows what must not have happened yet. Timed
 * behaviour runs on a virtual clock that the test moves by hand.
 */
#include "LiveNotesPaneFixture.h"
#include "OverlayTestFixtures.h"

#include "FakeClipboard.h"

#include "app/AppMenuCommands.h"
#include "chat/LiveNotesPanelState.h"
#include "chat/LiveNotesPresentation.h"
#include "overlay/AppShortcuts.h"
#include "overlay/GlobalChordTracker.h"
#include "overlay/MenuBarController.h"
#include "overlay/OverlayActionMenuKeys.h"
#include "overlay/OverlayChromeHeights.h"
#include "overlay/OverlayDropdownLayout.h"
#include "overlay/OverlayGeometry.h"
#include "overlay/OverlayHoverIntent.h"
#include "overlay/OverlayIntentionalHoverTracker.h"
#include "overlay/OverlayKit.h"
#include "overlay/OverlayPanelSurface.h"
#include "overlay/OverlayQuestionFieldKeys.h"
#include "overlay/OverlayScrollReveal.h"
#include "overlay/OverlayTheme.h"
#include "overlay/OverlayToolbarLook.h"
#include "overlay/OverlayTooltipPanel.h"
#include "overlay/OverlayTooltipPlacement.h"
#include "overlay/OverlayUIHelpers.h"
#include "overlay/QuilletButtonStyle.h"
#include "overlay/QuilletDesign.h"
#include "overlay/StealthPresence.h"
#include "overlay/SymbolIcons.h"
#include "overlay/TrustPanelContent.h"
#include "records/LiveMeetingNotes.h"
#include "settings/AssistMode.h"
#include "support/ColorContrast.h"
#include "support/VirtualClock.h"

#include <QMenu>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <X11/keysym.h>

using namespace QuilletButtonStyle;
using OverlayActionMenuKeys::MenuKey;

// Qt Test keeps table cells as QVariant, so the types used as columns are made known to the
// meta-type system. The macro has to stand at global scope, after the full definition of the type
// and outside the class.
Q_DECLARE_METATYPE(QuilletButtonStyle::ButtonState)
Q_DECLARE_METATYPE(OverlayActionMenuKeys::MenuKey)
Q_DECLARE_METATYPE(OverlayToolbarLook::SurfaceState)
Q_DECLARE_METATYPE(OverlayToolbarLook::ButtonState)
Q_DECLARE_METATYPE(OverlayQuestionFieldKeys::Outcome)

class TestOverlay : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds its tests through the private slots, and runs them in the order declared here.
    // A slot whose name ends in `_data` is not a test of its own: it runs first and feeds its
    // partner, which is then called once per row. The two names must therefore match exactly, or
    // the test runs without its table.
    void buttonLook_data();
    void buttonLook();
    void buttonMetricsBySize_data();
    void buttonMetricsBySize();
    void disabledButtonNeverHovers();
    void overlayTextIsLegible_data();
    void overlayTextIsLegible();
    void panelSurface_data();
    void panelSurface();

    void meetingStatus_data();
    void meetingStatus();

    void hoverIntent_data();
    void hoverIntent();

    void dropdownFrame_data();
    void dropdownFrame();
    void scrollToReveal_data();
    void scrollToReveal();

    void movedIndex_data();
    void movedIndex();
    void menuKeys_data();
    void menuKeys();
    void menuKeyMapping_data();
    void menuKeyMapping();
    void menuKeyStep_data();
    void menuKeyStep();
    void alertDefaultButton_data();
    void alertDefaultButton();
    void menuActiveIndexOnOpenAndShrink();

    void assistantGeometry();
    void alertFrame_data();
    void alertFrame();
    void clampFrame_data();
    void clampFrame();
    void dockHeightAcceptance_data();
    void dockHeightAcceptance();
    void miniWidths_data();
    void miniWidths();
    void chatHeightFromWindow_data();
    void chatHeightFromWindow();

    void stealthDecision_data();
    void stealthDecision();
    void presenceRules();

    void panelHiddenUntilBroughtToFront();
    void collapseAndMiniKeepTopEdge();
    void miniOpensAtLeastTheDefaultWidth();
    void dockHeightsCoalesce();
    void chromeRowsSizeTheCollapsedPanel();
    void signedOutLaunchSwitchesStealthOff();
    void userHiddenPanelStaysHidden();
    void stealthIsAppliedAgainWhenOurWindowActivates();
    void firstAppearanceLeavesTheKeyboardToOurOtherWindow_data();
    void firstAppearanceLeavesTheKeyboardToOurOtherWindow();
    void workspaceFromMiniAndBack();
    void workspacePagesRestoreFirstGeometry();
    void welcomeWindowFollowsTheAccount();

    void shortcutTitles();
    void shortcutKeys_data();
    void shortcutKeys();
    void globalChord_data();
    void globalChord();
    void performDispatches();
    void trayMenu();
    void trayMenuHoldsEachCommandOnce();
    void symbolIcons();
    void kitColoursAreLegible_data();
    void kitColoursAreLegible();
    void quilletButtonTakesItsLook();

    void toolbarForm_data();
    void toolbarForm();
    void toolbarSurface_data();
    void toolbarSurface();
    void toolbarCaptionAndTooltip_data();
    void toolbarCaptionAndTooltip();
    void questionFieldKeys_data();
    void questionFieldKeys();
    void tooltipPlacement_data();
    void tooltipPlacement();
    void tooltipUsableArea();
    void tooltipWatchdogZone_data();
    void tooltipWatchdogZone();
    void tooltipOwnership();
    void tooltipWatchdogHidesWithoutExit();
    void chromeHeightsMerge_data();
    void chromeHeightsMerge();
    void chromeHeightsAppliedOncePerTurn();
    void intentionalHoverFollowsGeometry();

    void liveNotesStatus_data();
    void liveNotesStatus();
    void liveNotesCopyConfirmation();
    void trustRows_data();
    void trustRows();
};

// Replaces the alpha rather than multiplying it. The colour comes in by value, so the theme colour
// passed in is left as it was.
static QColor at(QColor color, qreal opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

// A row gives one button state and the whole look expected for it, so a change in one colour
// cannot hide behind the others. Fields left out of a ButtonState keep its defaults, which the
// first row pins down: a secondary button, enabled and at rest.
void TestOverlay::buttonLook_data()
{
    QTest::addColumn<ButtonState>("state");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("label");
    QTest::addColumn<QColor>("border");
    QTest::addColumn<QColor>("focusRing");
    QTest::addColumn<qreal>("focusRingWidth");
    QTest::addColumn<qreal>("opacity");

    // Stands for "no border" and "no ring". It is transparent black, and buttonLook compares all
    // four channels, so a look that returned another colour with zero alpha would not match.
    const QColor clear(Qt::transparent);
    const QColor red(255, 69, 58);
    const QColor pinkRed = QColor::fromRgbF(1.0f, 0.48f, 0.48f);
    QTest::newRow("secondary at rest") << ButtonState{} << OverlayTheme::white(0.07) << OverlayTheme::textPrimary()
                                       << OverlayTheme::white(0.10) << clear << qreal(1) << qreal(1);
    QTest::newRow("secondary hovered") << ButtonState{.hovering = true} << OverlayTheme::white(0.11)
                                       << OverlayTheme::textPrimary() << OverlayTheme::white(0.10) << clear << qreal(1)
                                       << qreal(1);
    // Both flags are set because a pressed button normally has the pointer over it as well. The
    // fill must come from the pressed state, the brand colour at 0.78.
    QTest::newRow("pressing a hovered primary wins over hover")
        << ButtonState{.kind = Kind::primary, .pressed = true, .hovering = true} << at(OverlayTheme::brandMist(), 0.78)
        << OverlayTheme::brandOnyxDark() << clear << clear << qreal(1) << qreal(1);
    QTest::newRow("accent hovered") << ButtonState{.kind = Kind::accent, .hovering = true}
                                    << at(OverlayTheme::brandCoral(), 0.90) << OverlayTheme::brandOnyxDark() << clear
                                    << clear << qreal(1) << qreal(1);
    // Destructive replaces the colours of the kind: this secondary button loses the border its
    // kind has at rest, and the primary one in the next row gets the same pink label over red.
    QTest::newRow("destructive secondary: red fill, pink label, no border")
        << ButtonState{.destructive = true} << at(red, 0.18) << pinkRed << clear << clear << qreal(1) << qreal(1);
    QTest::newRow("destructive pressed") << ButtonState{.kind = Kind::primary, .destructive = true, .pressed = true}
                                         << at(red, 0.30) << pinkRed << clear << clear << qreal(1) << qreal(1);
    // The dimming comes from the opacity of the whole button, 0.45, and not from a paler fill:
    // fill and label keep their values at rest. The focus flag is set to show that a disabled
    // button gets no ring all the same.
    QTest::newRow("disabled focused primary: rest fill, no ring, dimmed")
        << ButtonState{.kind = Kind::primary, .enabled = false, .focused = true} << OverlayTheme::brandMist()
        << OverlayTheme::brandOnyxDark() << clear << clear << qreal(1) << qreal(0.45);
    QTest::newRow("focused with increased contrast: 2 pt ring")
        << ButtonState{.focused = true, .increasedContrast = true} << OverlayTheme::white(0.07)
        << OverlayTheme::textPrimary() << OverlayTheme::white(0.10) << OverlayTheme::brandMist() << qreal(2)
        << qreal(1);
}

// Colours are compared as rgba(), which rounds to 8 bits a channel. QColor keeps 16 bits, so the
// same colour built from floats and from integers could differ in its low bits and fail a direct
// comparison.
void TestOverlay::buttonLook()
{
    QFETCH(ButtonState, state);
    QFETCH(QColor, fill);
    QFETCH(QColor, label);
    QFETCH(QColor, border);
    QFETCH(QColor, focusRing);
    QFETCH(qreal, focusRingWidth);
    QFETCH(qreal, opacity);
    const ButtonLook result = look(state);
    QCOMPARE(result.fill.rgba(), fill.rgba());
    QCOMPARE(result.label.rgba(), label.rgba());
    QCOMPARE(result.border.rgba(), border.rgba());
    // The width is 1 in every row, also where there is no border: a missing border is told by its
    // transparent colour, not by a width of zero.
    QCOMPARE(result.borderWidth, qreal(1));
    QCOMPARE(result.focusRing.rgba(), focusRing.rgba());
    QCOMPARE(result.focusRingWidth, focusRingWidth);
    QCOMPARE(result.opacity, opacity);
}

// The five sizes fall into two groups that share radius, font and padding: mini and small, then
// regular, large and extra large. Within a group only the minimum height varies, and extra large
// is no taller than large.
void TestOverlay::buttonMetricsBySize_data()
{
    QTest::addColumn<ControlSize>("size");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<qreal>("padding");
    QTest::addColumn<qreal>("minimumHeight");
    QTest::newRow("mini") << ControlSize::mini << qreal(6) << 12 << qreal(10) << qreal(22);
    QTest::newRow("small") << ControlSize::small << qreal(6) << 12 << qreal(10) << qreal(24);
    QTest::newRow("regular") << ControlSize::regular << qreal(8) << 13 << qreal(14) << qreal(32);
    QTest::newRow("large") << ControlSize::large << qreal(8) << 13 << qreal(14) << qreal(36);
    QTest::newRow("extra large") << ControlSize::extraLarge << qreal(8) << 13 << qreal(14) << qreal(36);
}

void TestOverlay::buttonMetricsBySize()
{
    QFETCH(ControlSize, size);
    const ButtonLook result = look(ButtonState{.size = size});
    QTEST(result.radius, "radius");
    QTEST(result.fontSize, "fontSize");
    QTEST(result.horizontalPadding, "padding");
    QTEST(result.minimumHeight, "minimumHeight");
}

// Hovering needs both arguments to be true. A pointer move over a disabled button leaves it
// without hover, and so does a move that ends outside an enabled one.
void TestOverlay::disabledButtonNeverHovers()
{
    QVERIFY(!hoveringAfterPointerMove(true, false));
    QVERIFY(hoveringAfterPointerMove(true, true));
    QVERIFY(!hoveringAfterPointerMove(false, true));
}

// The setting is held to the range 0.25 to 0.65. The unblurred tint maps that range onto 0.85 to
// 0.95 in a straight line: a setting of 0.4 gives 0.85 + (0.4 - 0.25) / 0.4 * 0.1 = 0.8875. A
// solid surface draws 1.0 whatever the setting, while the tint worked out from the setting alone
// stays 0.3.
void TestOverlay::panelSurface_data()
{
    QTest::addColumn<double>("setting");
    QTest::addColumn<bool>("reduceTransparency");
    QTest::addColumn<bool>("compositor");
    QTest::addColumn<bool>("solid");
    QTest::addColumn<qreal>("tint");
    QTest::addColumn<qreal>("unblurredTint");
    QTest::newRow("default 0.9 draws 0.65") << 0.9 << false << true << false << 0.65 << 0.95;
    QTest::newRow("below the range draws 0.25") << 0.1 << false << true << false << 0.25 << 0.85;
    QTest::newRow("inside the range as stored") << 0.4 << false << true << false << 0.4 << 0.8875;
    QTest::newRow("reduce transparency: solid") << 0.3 << true << true << true << 0.3 << 1.0;
    QTest::newRow("no compositor: solid") << 0.3 << false << false << true << 0.3 << 1.0;
}

void TestOverlay::overlayTextIsLegible_data()
{
    // Each text colour over the layers it is drawn on, over the lightest the panel can look (its
    // most translucent tint over a white window).
    const QColor panel = OverlayPanelSurface::lightestBackdrop(OverlayPanelSurface::background(0, false, true));
    // Layers are composited in the order given, the first one lowest, each over the result so far.
    // With translucent layers the order changes the colour, so a row has to list them as they are
    // drawn. An empty list leaves the bare panel.
    const auto on = [&](std::initializer_list<QColor> layers) {
        QColor backdrop = panel;
        for (const QColor &layer : layers)
            backdrop = ColorContrast::over(layer, backdrop);
        return backdrop;
    };
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::newRow("primary text") << OverlayTheme::textPrimary() << on({});
    QTest::newRow("secondary text") << OverlayTheme::textSecondary() << on({});
    QTest::newRow("muted text") << OverlayTheme::textMuted() << on({});
    QTest::newRow("toolbar row") << OverlayTheme::textSecondary() << on({QColor::fromRgbF(0, 0, 0, 0.28f)});
    QTest::newRow("primary chip") << OverlayTheme::chipPrimaryLabel() << on({OverlayTheme::accentBlue()});
    QTest::newRow("secondary chip") << OverlayTheme::textPrimary() << on({OverlayTheme::glassSurfaceStrong()});
    QTest::newRow("user bubble") << OverlayTheme::textPrimary() << on({OverlayTheme::pillUser()});
    QTest::newRow("hovered secondary button") << OverlayTheme::textPrimary() << on({OverlayTheme::white(0.14)});
    // The fill is taken from the button's own look rather than written out again. Pressed, it is
    // translucent (0.78 in buttonLook), so it goes over the panel like any other layer before the
    // contrast is measured.
    QTest::newRow("pressed primary button")
        << OverlayTheme::brandOnyxDark()
        << on({QuilletButtonStyle::look({.kind = QuilletButtonStyle::Kind::primary, .pressed = true}).fill});
    QTest::newRow("send button") << OverlayTheme::brandOnyxDark() << on({OverlayTheme::brandCoral()});
}

// 4.5:1 is the WCAG AA minimum for text of normal size. The message rounds to two decimals, so a
// ratio of 4.496 fails and is still printed as 4.50.
void TestOverlay::overlayTextIsLegible()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    const double ratio = ColorContrast::ratio(text, background);
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("contrast %1:1").arg(ratio, 0, 'f', 2)));
}

// The two tints are checked apart: tintOpacity depends on the setting alone, while the tint of the
// finished surface also takes in the solid case and the missing blur.
void TestOverlay::panelSurface()
{
    QFETCH(double, setting);
    QFETCH(bool, reduceTransparency);
    QFETCH(bool, compositor);
    const auto result = OverlayPanelSurface::background(setting, reduceTransparency, compositor);
    QTEST(result.solid, "solid");
    QTEST(OverlayPanelSurface::tintOpacity(setting), "tint");
    // Nothing blurs the desktop under the panel here: the drawn tint is the darker, unblurred one.
    QTEST(result.tintOpacity, "unblurredTint");
    // rgb() leaves the alpha out, since the opacity travels in a field of its own. The colour
    // stays the same in all rows, solid or not.
    QCOMPARE(result.color.rgb(), OverlayTheme::brandOnyxDark().rgb());
    QCOMPARE(OverlayPanelSurface::borderInset(1, true), 2.5);
    QCOMPARE(OverlayPanelSurface::borderInset(1, false), 0.5);
}

// Raw status texts are matched without regard to case, and many fit several patterns, so most rows
// pin down which pattern is tried first. A new pattern in humanMeetingStatus has to be placed with
// that order in mind.
void TestOverlay::meetingStatus_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("systemAudio");
    QTest::addColumn<QString>("shown");
    const QString connecting = QStringLiteral("Connecting meeting audio\u2026");
    QTest::newRow("empty") << QString() << true << QString();
    QTest::newRow("capitals listening") << "LISTENING NOW" << true << "Hearing the meeting";
    QTest::newRow("listening without meeting audio") << "Listening" << false << connecting;
    // The text starts with "Listening" and meeting audio is on, yet the connecting message wins:
    // it has to be looked for before the listening one.
    QTest::newRow("connecting before listening")
        << QStringLiteral("Listening \u2014 connecting meeting audio\u2026") << true << connecting;
    // "Reconnecting meeting audio" contains "connecting meeting audio", so it ends up in the first
    // pattern and not in the one for a speech reconnect, which the next row reaches.
    QTest::newRow("reconnecting meeting audio is row 1")
        << QStringLiteral("Reconnecting meeting audio \u2014 output device changed\u2026") << true << connecting;
    QTest::newRow("reconnecting") << "Reconnecting to the server" << true
                                  << QStringLiteral("Reconnecting speech\u2026");
    // The text names both speech and the microphone. The microphone decides, so the user is sent
    // to the audio capture permission and not to speech recognition.
    QTest::newRow("microphone denied is the audio row")
        << "Speech: microphone denied" << true
        << QStringLiteral("Meeting audio blocked \u2014 allow audio capture in the system settings");
    QTest::newRow("speech denied") << "Speech access denied" << true
                                   << QStringLiteral("Speech recognition blocked \u2014 open Settings");
    QTest::newRow("speech unavailable unchanged")
        << "speech recognition unavailable" << true << "speech recognition unavailable";
    QTest::newRow("listening before consent")
        << "Listening; confirm recording consent" << true << "Hearing the meeting";
    // Holds both the consent wording and "checking permissions". Consent is found first, and the
    // text goes through as received, with its own capitals.
    QTest::newRow("consent kept as received") << "Please Confirm Recording Consent (checking permissions)" << true
                                              << "Please Confirm Recording Consent (checking permissions)";
    QTest::newRow("checking permissions")
        << "Checking permissions" << true << QStringLiteral("Checking permissions\u2026");
    // A text that fits no pattern passes through unchanged. The missing meeting audio makes no
    // difference here, since that flag matters only once the text says it is listening.
    QTest::newRow("other unchanged") << QStringLiteral("Waiting for meeting audio\u2026") << false
                                     << QStringLiteral("Waiting for meeting audio\u2026");
}

void TestOverlay::meetingStatus()
{
    QFETCH(QString, raw);
    QFETCH(bool, systemAudio);
    QTEST(OverlayUIHelpers::humanMeetingStatus(raw, systemAudio), "shown");
    QCOMPARE(OverlayUIHelpers::listenBadge(true), QStringLiteral("Listening \u00b7 Meeting audio"));
    QCOMPARE(OverlayUIHelpers::listenBadge(false), QStringLiteral("Listening"));
}

// Events as letters: R reset with pointer inside, r reset outside, x exited, M move inside, m move outside.
void TestOverlay::hoverIntent_data()
{
    // The letters are decoded by hoverIntent. The rule under test is that a move inside fires only
    // if the pointer was known to be outside since the last firing.
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("fired");
    QTest::newRow("shown under a resting pointer") << "RMMM" << 0;
    QTest::newRow("out and back in fires once") << "RmMM" << 1;
    QTest::newRow("from outside, moves inside fire once") << "rMMMM" << 1;
    // Three ways of being outside, each good for one firing: the reset outside, then the move
    // outside, then the exit. After each of them the next move inside fires.
    QTest::newRow("each entry fires") << "rMmMxM" << 3;
    // The second reset says the pointer is inside now and cancels the readiness left by the first.
    // Without that, a view sliding under a still pointer would fire at the next small move.
    QTest::newRow("view slid under the pointer resets") << "rRM" << 0;
    // Before the first event the side of the pointer is unknown, and unknown must not count as
    // outside.
    QTest::newRow("nothing known yet") << "M" << 0;
}

void TestOverlay::hoverIntent()
{
    QFETCH(QString, events);
    OverlayHoverIntent intent;
    int fired = 0;
    // A fresh intent is driven letter by letter. moved() returns whether it fired, and adding that
    // to an integer counts the firings. A letter outside the five is skipped silently, so a typing
    // slip in a row changes its meaning without an error.
    for (const QChar event : events) {
        switch (event.unicode()) {
        case 'R':
            intent.reset(true);
            break;
        case 'r':
            intent.reset(false);
            break;
        case 'x':
            intent.exited();
            break;
        case 'M':
            fired += intent.moved(true);
            break;
        case 'm':
            fired += intent.moved(false);
            break;
        }
    }
    QTEST(fired, "fired");
}

void TestOverlay::dropdownFrame_data()
{
    QTest::addColumn<QRectF>("anchor");
    QTest::addColumn<QSizeF>("menu");
    QTest::addColumn<QSizeF>("bounds");
    QTest::addColumn<QRectF>("frame");
    // The menu's right edge lines up with the anchor's: 300 + 32 - 176 = 156. It hangs 8 under the
    // anchor: 10 + 32 + 8 = 50.
    QTest::newRow("below") << QRectF(300, 10, 32, 32) << QSizeF(176, 120) << QSizeF(400, 300)
                           << QRectF(156, 50, 176, 120);
    // Below, the menu would end at 250 + 32 + 8 + 120 = 410, past the host's 300. So it goes above
    // with the same gap: 250 - 8 - 120 = 122.
    QTest::newRow("above") << QRectF(300, 250, 32, 32) << QSizeF(176, 120) << QSizeF(400, 300)
                           << QRectF(156, 122, 176, 120);
    // Lining up the right edges would put the left one at 42 - 176 = -134. It is moved in to the
    // margin of 8.
    QTest::newRow("near the left edge") << QRectF(10, 10, 32, 32) << QSizeF(176, 120) << QSizeF(400, 300)
                                        << QRectF(8, 50, 176, 120);
    // The height is cut to what is left between the two margins, 300 - 2 * 8 = 284, and the menu
    // starts at the top margin.
    QTest::newRow("taller than the host")
        << QRectF(300, 10, 32, 32) << QSizeF(176, 500) << QSizeF(400, 300) << QRectF(156, 8, 176, 284);
    // A host of 10 has no room for two margins of 8. The margin shrinks to half the host, 5, and
    // the size becomes zero instead of negative.
    QTest::newRow("tiny host") << QRectF(2, 2, 4, 4) << QSizeF(176, 120) << QSizeF(10, 10) << QRectF(5, 5, 0, 0);
    // Below it would end at 140 + 200 = 340, above it would start at 92 - 200 = -108. Since 200 is
    // less than the 284 available, it keeps its height and is only moved to the margin, covering
    // the anchor.
    QTest::newRow("fits neither side: pushed to the margin")
        << QRectF(300, 100, 32, 32) << QSizeF(176, 200) << QSizeF(400, 300) << QRectF(156, 8, 176, 200);
}

void TestOverlay::dropdownFrame()
{
    QFETCH(QRectF, anchor);
    QFETCH(QSizeF, menu);
    QFETCH(QSizeF, bounds);
    QTEST(OverlayDropdownLayout::frame(anchor, menu, bounds), "frame");
}

void TestOverlay::scrollToReveal_data()
{
    // A view 200 high over content `content` high, scrolled to `from`; the band runs from `top` to `bottom`.
    QTest::addColumn<qreal>("content");
    QTest::addColumn<qreal>("from");
    QTest::addColumn<qreal>("top");
    QTest::addColumn<qreal>("bottom");
    QTest::addColumn<qreal>("to");
    QTest::newRow("in sight: stays") << 600.0 << 100.0 << 150.0 << 250.0 << 100.0;
    // The smallest scroll that shows the band: 320 - 200 = 120 puts its bottom on the bottom edge
    // of the view. The next row does the same for a band already half in sight, 230 - 200 = 30.
    QTest::newRow("below: its bottom at the view's") << 600.0 << 0.0 << 260.0 << 320.0 << 120.0;
    QTest::newRow("partly below") << 600.0 << 0.0 << 180.0 << 230.0 << 30.0;
    QTest::newRow("above: its top at the view's") << 600.0 << 300.0 << 120.0 << 180.0 << 120.0;
    // The band is 250 high and the view 200. Aligning the bottoms would give 300 and push the
    // start of the band out of sight, so the top wins.
    QTest::newRow("taller than the view: its top") << 600.0 << 0.0 << 250.0 << 500.0 << 250.0;
    // Aligning the bottoms asks for 620 - 200 = 420, but the content ends at 600, so the furthest
    // position is 600 - 200 = 400.
    QTest::newRow("near the end: not past it") << 600.0 << 0.0 << 560.0 << 620.0 << 400.0;
    // Here 150 - 200 is negative, so the end limit must not be used as it stands. The position
    // goes to 0, even from a start of 30.
    QTest::newRow("content shorter than the view: at its start") << 150.0 << 30.0 << 10.0 << 40.0 << 0.0;
}

void TestOverlay::scrollToReveal()
{
    QFETCH(qreal, content);
    QFETCH(qreal, from);
    QFETCH(qreal, top);
    QFETCH(qreal, bottom);
    // The view height of 200 sits second, between the current position and the content height. All
    // five arguments are plain numbers, so the compiler would not notice a swap.
    QTEST(OverlayScrollReveal::contentY(from, 200, content, top, bottom), "to");
}

void TestOverlay::movedIndex_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected"); // -1: none
    QTest::newRow("down from last wraps") << 2 << 1 << 3 << 0;
    QTest::newRow("up from first wraps") << 0 << -1 << 3 << 2;
    QTest::newRow("one row stays") << 0 << 1 << 1 << 0;
    // The stale index 9 is first brought back to the last row, 2, and then stepped: 3 wraps to 0.
    // Stepping first and wrapping 10 by 3 would give 1.
    QTest::newRow("out of range is clamped first") << 9 << 1 << 3 << 0;
    // An empty list has no index to return, so the result is an empty optional, which the test
    // turns into -1.
    QTest::newRow("empty list") << 0 << 1 << 0 << -1;
}

void TestOverlay::movedIndex()
{
    QFETCH(int, current);
    QFETCH(int, step);
    QFETCH(int, count);
    QTEST(OverlayActionMenuKeys::movedIndex(current, step, count).value_or(-1), "expected");
}

void TestOverlay::menuKeys_data()
{
    QTest::addColumn<MenuKey>("key");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<int>("nextActive");
    QTest::addColumn<bool>("dismiss");
    QTest::addColumn<int>("activate"); // -1: none
    QTest::newRow("return runs the active row") << MenuKey::returnKey << 1 << 3 << true << 1 << true << 1;
    QTest::newRow("space runs it too") << MenuKey::space << 0 << 3 << true << 0 << true << 0;
    QTest::newRow("keypad enter") << MenuKey::keypadEnter << 2 << 3 << true << 2 << true << 2;
    QTest::newRow("escape dismisses") << MenuKey::escape << 1 << 3 << true << 1 << true << -1;
    QTest::newRow("home") << MenuKey::home << 2 << 3 << true << 0 << false << -1;
    QTest::newRow("end") << MenuKey::end << 0 << 3 << true << 2 << false << -1;
    QTest::newRow("down") << MenuKey::down << 0 << 3 << true << 1 << false << -1;
    QTest::newRow("up wraps") << MenuKey::up << 0 << 3 << true << 2 << false << -1;
    // The only key in the table that is not consumed. It must leave the menu as it is, so that the
    // event can go on to whoever else handles it.
    QTest::newRow("other passes on") << MenuKey::other << 1 << 3 << false << 1 << false << -1;
    // With no rows there is nothing to run, and the menu stays open. The key is still consumed, so
    // it does not reach what lies behind the menu.
    QTest::newRow("empty: return consumed, nothing runs") << MenuKey::returnKey << 0 << 0 << true << 0 << false << -1;
    // The last row would be count - 1 = -1. The index stays at 0, so it never turns negative.
    QTest::newRow("empty: end stays 0") << MenuKey::end << 0 << 0 << true << 0 << false << -1;
    QTest::newRow("empty: down changes nothing") << MenuKey::down << 0 << 0 << true << 0 << false << -1;
    QTest::newRow("empty: escape still dismisses") << MenuKey::escape << 0 << 0 << true << 0 << true << -1;
}

void TestOverlay::menuKeys()
{
    QFETCH(MenuKey, key);
    QFETCH(int, active);
    QFETCH(int, count);
    const auto step = OverlayActionMenuKeys::handleKey(key, active, count);
    QTEST(step.consumed, "consumed");
    QTEST(step.activeIndex, "nextActive");
    QTEST(step.dismiss, "dismiss");
    QTEST(step.activate.value_or(-1), "activate");

    // Runs for every row of the table, so tab is also shown to close a menu with no rows. The
    // fourth argument set to true turns the direction round: the focus goes back, not on to the
    // next control.
    const auto tab = OverlayActionMenuKeys::handleKey(MenuKey::tab, active, count, true);
    QVERIFY(tab.consumed && tab.dismiss && tab.focusNext == false);
}

// Two outcomes must be kept apart. -1 means that the key never gets to the menu's own handling, as
// with Ctrl or Alt held; `other` means that it gets there and is found to have no meaning. Shift
// and the keypad flag do not block a key.
void TestOverlay::menuKeyMapping_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("key"); // -1: passed on untouched
    QTest::newRow("shift-down moves like down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << int(MenuKey::down);
    QTest::newRow("ctrl-down passes on") << int(Qt::Key_Down) << int(Qt::ControlModifier) << -1;
    QTest::newRow("alt-tab passes on") << int(Qt::Key_Tab) << int(Qt::AltModifier) << -1;
    QTest::newRow("ctrl-return passes on") << int(Qt::Key_Return) << int(Qt::ControlModifier) << -1;
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << int(MenuKey::keypadEnter);
    // Qt reports Shift+Tab as a key of its own, Key_Backtab. Both become the same menu key, so the
    // direction has to be worked out apart from it.
    QTest::newRow("shift-tab is tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << int(MenuKey::tab);
    QTest::newRow("a letter") << int(Qt::Key_A) << 0 << int(MenuKey::other);
}

void TestOverlay::menuKeyMapping()
{
    QFETCH(int, qtKey);
    QFETCH(int, modifiers);
    const auto key = OverlayActionMenuKeys::menuKey(qtKey, Qt::KeyboardModifiers(modifiers));
    QTEST(key ? int(*key) : -1, "key");
}

// The whole path from a Qt key to the finished step, always from row 1 of 3. Down therefore gives
// 2, and return activates 1. Fields left out of a step keep their defaults, meaning no dismissal,
// no activation and no focus move.
void TestOverlay::menuKeyStep_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<ActionMenuStep>("step");
    QTest::newRow("ctrl-return passes on, the row stays")
        << int(Qt::Key_Return) << int(Qt::ControlModifier) << ActionMenuStep{.consumed = false, .activeIndex = 1};
    QTest::newRow("return closes, then runs the row")
        << int(Qt::Key_Return) << 0
        << ActionMenuStep{.consumed = true, .activeIndex = 1, .dismiss = true, .activate = 1};
    QTest::newRow("down moves") << int(Qt::Key_Down) << 0 << ActionMenuStep{.consumed = true, .activeIndex = 2};
    QTest::newRow("tab closes and moves the focus on")
        << int(Qt::Key_Tab) << 0 << ActionMenuStep{.consumed = true, .activeIndex = 1, .dismiss = true, .focusStep = 1};
    QTest::newRow("shift-tab moves it back")
        << int(Qt::Key_Backtab) << int(Qt::ShiftModifier)
        << ActionMenuStep{.consumed = true, .activeIndex = 1, .dismiss = true, .focusStep = -1};
    // The backward direction follows from the key itself. Had it been read from the shift flag
    // alone, this row would move the focus forward.
    QTest::newRow("backtab without shift moves it back too")
        << int(Qt::Key_Backtab) << 0
        << ActionMenuStep{.consumed = true, .activeIndex = 1, .dismiss = true, .focusStep = -1};
    QTest::newRow("a letter passes on") << int(Qt::Key_A) << 0 << ActionMenuStep{.consumed = false, .activeIndex = 1};
}

void TestOverlay::menuKeyStep()
{
    QFETCH(int, qtKey);
    QFETCH(int, modifiers);
    // The fixed arguments are the active row, 1, and the row count, 3; the expected indices in the
    // table depend on them.
    QTEST(OverlayKit::menuKeyStep(qtKey, modifiers, 1, 3), "step");
}

void TestOverlay::alertDefaultButton_data()
{
    // Each button as "p" (primary), "d" (destructive) or "s" (secondary); an upper-case letter is hidden or
    // disabled.
    QTest::addColumn<QString>("buttons");
    // Position in the full list, hidden buttons included, or -1 when Return must press nothing.
    QTest::addColumn<int>("pressed");
    QTest::newRow("cancel, then the primary") << "sp" << 1;
    QTest::newRow("the primary first") << "ps" << 0;
    QTest::newRow("only OK") << "s" << 0;
    // The hidden primary does not count. That leaves a single available button which is not
    // destructive, and Return presses it.
    QTest::newRow("OK with a hidden download") << "sP" << 0;
    // No primary, and a destructive button is available: nothing becomes the default, so Return
    // can neither end something by accident nor pick the other button.
    QTest::newRow("continue, then a destructive end") << "sd" << -1;
    // An available primary is the default even when a destructive button comes before it. The
    // index is 1, its place in the list.
    QTest::newRow("a destructive one beside a primary") << "dp" << 1;
    QTest::newRow("a hidden destructive one counts for nothing") << "sD" << 0;
    QTest::newRow("none available") << "S" << -1;
    QTest::newRow("no buttons") << "" << -1;
}

void TestOverlay::alertDefaultButton()
{
    QFETCH(QString, buttons);
    QVariantList rows;
    // The case of the letter carries the availability and the lowered letter the kind. Any letter
    // other than p and d ends up with both flags false, which is what makes it secondary.
    for (const QChar letter : buttons) {
        const QChar kind = letter.toLower();
        rows.append(QVariantMap{{QStringLiteral("primary"), kind == u'p'},
                                {QStringLiteral("destructive"), kind == u'd'},
                                {QStringLiteral("available"), letter.isLower()}});
    }
    QTEST(OverlayKit::alertDefaultButton(rows), "pressed");
}

// On opening, the first entry marked true becomes active, and if none is, the index is 0. When the
// rows change, an index past the end moves to the last row (4 with 2 rows gives 1), one still in
// range stays, and an empty menu gives 0, not -1.
void TestOverlay::menuActiveIndexOnOpenAndShrink()
{
    QCOMPARE(OverlayActionMenuKeys::initialActiveIndex({false, true, true}), 1);
    QCOMPARE(OverlayActionMenuKeys::initialActiveIndex({false, false}), 0);
    QCOMPARE(OverlayActionMenuKeys::activeIndexAfterItemsChanged(4, 2), 1);
    QCOMPARE(OverlayActionMenuKeys::activeIndexAfterItemsChanged(4, 0), 0);
    QCOMPARE(OverlayActionMenuKeys::activeIndexAfterItemsChanged(1, 5), 1);
}

// In the first row the alert is centred across the panel, 100 + (600 - 420) / 2 = 190. Downwards
// it is centred in the part under the header, from 140 to 600: the middle is 370, less half of 200
// gives 270.
void TestOverlay::alertFrame_data()
{
    QTest::addColumn<bool>("hasOwner");
    QTest::addColumn<QRectF>("owner");
    QTest::addColumn<QRectF>("expected");
    // A 420 x 200 alert on a 1920 x 1080 screen; the owner's header is 40 high.
    QTest::newRow("fits under the header") << true << QRectF(100, 100, 600, 500) << QRectF(190, 270, 420, 200);
    // Only 130 is left under the header for an alert of 200. Centring would push it up over the
    // header, so it starts right under it, at 140, and sticks out below the panel.
    QTest::newRow("taller than the panel: under the header")
        << true << QRectF(100, 100, 600, 170) << QRectF(190, 140, 420, 200);
    // Under the header it would reach from 940 to 1140, past the screen's 1080. It stands on the
    // panel's top edge instead: 900 - 200 = 700.
    QTest::newRow("no room below: above the panel") << true << QRectF(100, 900, 600, 170) << QRectF(190, 700, 420, 200);
    // Centred on the panel it would start at 1700 + 90 = 1790. The screen allows 1920 - 420 = 1500
    // at most.
    QTest::newRow("at the screen's right edge") << true << QRectF(1700, 100, 600, 500) << QRectF(1500, 270, 420, 200);
    // Without a panel the alert is centred across the screen and gets one third of the spare
    // height above it: (1080 - 200) / 3, a little over 293.
    QTest::newRow("no owner") << false << QRectF() << QRectF(750, 880.0 / 3, 420, 200);
}

void TestOverlay::alertFrame()
{
    QFETCH(bool, hasOwner);
    QFETCH(QRectF, owner);
    QFETCH(QRectF, expected);
    // The absent owner is a real nullopt, told by its own column. An empty rectangle would be
    // taken for an owner standing at the origin.
    QCOMPARE(OverlayGeometry::alertFrame(hasOwner ? std::optional(owner) : std::nullopt, 40, QSizeF(420, 200),
                                         QRectF(0, 0, 1920, 1080)),
             expected);
}

void TestOverlay::assistantGeometry()
{
    using namespace OverlayGeometry;
    // Collapsed, the least and the greatest height are both the dock's, so the window can be
    // resized only sideways. Open, the least height is the dock plus 160 of chat: 168 + 160 = 328.
    const SizeLimits collapsed = assistantSizeLimits(true, 168);
    QCOMPARE(collapsed.minimum, QSizeF(600, 168));
    QCOMPARE(collapsed.maximum, QSizeF(unlimited, 168));
    const SizeLimits open = assistantSizeLimits(false, 168);
    QCOMPARE(open.minimum, QSizeF(600, 328));
    QCOMPARE(open.maximum, QSizeF(unlimited, unlimited));
    QCOMPARE(clampedToLimits(QSizeF(500, 100), open), QSizeF(600, 328));
    QCOMPARE(clampedToLimits(QSizeF(700, 900), collapsed), QSizeF(700, 168));

    // The arguments are collapsed, dock height, chat height and width. Width is raised to 600; a
    // chat height of 100 is raised to 160, which gives 328. Collapsed, the chat height of 300
    // plays no part.
    QCOMPARE(assistantSize(true, 168, 300, 500), QSizeF(600, 168));
    QCOMPARE(assistantSize(false, 168, 100, 800), QSizeF(800, 328));
    // The room the chat panel's rows need raises the chat part and its least height; collapsed it counts
    // for nothing, and below the user's chat height it changes nothing.
    QCOMPARE(assistantSize(false, 168, 200, 600, 331), QSizeF(600, 499));
    // The larger of the two chat heights counts: 400 beats the needed 331, so 168 + 400 = 568. In
    // the call before, 331 beats 200, and 168 + 331 = 499.
    QCOMPARE(assistantSize(false, 168, 400, 600, 331), QSizeF(600, 568));
    QCOMPARE(assistantSize(true, 168, 200, 600, 331), QSizeF(600, 168));
    QCOMPARE(assistantSizeLimits(false, 168, 331).minimum, QSizeF(600, 499));
    // A need of 120 is less than the general least chat height of 160, so the minimum stays at
    // 328.
    QCOMPARE(assistantSizeLimits(false, 168, 120).minimum, QSizeF(600, 328));
    QCOMPARE(assistantSizeLimits(true, 168, 331).minimum, QSizeF(600, 168));
    // Qt's y grows downwards: keeping the top edge keeps y whether the window grows or shrinks.
    QCOMPARE(keepingTopEdge(QRectF(100, 200, 680, 368), QSizeF(48, 48)), QRectF(100, 200, 48, 48));
    QCOMPARE(centeredOn(QRectF(0, 0, 680, 172), QRectF(0, 0, 1920, 1080)), QRectF(620, 454, 680, 172));
}

void TestOverlay::clampFrame_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QRectF>("visible");
    QTest::addColumn<QRectF>("clamped");
    // The usable area starts 30 down, as under a bar at the top of the screen, and ends at 30 +
    // 1050 = 1080. A clamp that took the top for zero would fail the rows that leave it upwards or
    // downwards.
    const QRectF screen(0, 30, 1920, 1050);
    QTest::newRow("inside stays") << QRectF(100, 100, 680, 172) << screen << QRectF(100, 100, 680, 172);
    // The frame is moved but never made smaller. At 2000 it cannot fit into 1920, so its left edge
    // goes to 0 and the right side runs out of the area.
    QTest::newRow("wider than the area: left edge")
        << QRectF(300, 100, 2000, 172) << screen << QRectF(0, 100, 2000, 172);
    QTest::newRow("off the right edge moves left")
        << QRectF(1500, 100, 680, 172) << screen << QRectF(1240, 100, 680, 172);
    QTest::newRow("above the area moves down") << QRectF(10, 0, 680, 172) << screen << QRectF(10, 30, 680, 172);
    // The bottom edge comes to rest on the area's: 1080 - 172 = 908.
    QTest::newRow("off the bottom moves up") << QRectF(10, 1000, 680, 172) << screen << QRectF(10, 908, 680, 172);
}

void TestOverlay::clampFrame()
{
    QFETCH(QRectF, frame);
    QFETCH(QRectF, visible);
    QTEST(OverlayGeometry::clampFrame(frame, visible), "clamped");
}

// Two filters follow one another. A height must lie between 40 and 500, both ends included, to be
// taken at all. Then it must differ enough from the height in use: against 168 a change of 1 is
// dropped as noise, one of 1.5 goes through.
void TestOverlay::dockHeightAcceptance_data()
{
    QTest::addColumn<qreal>("height");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("applied"); // against the default 168
    QTest::newRow("39.9 ignored") << 39.9 << false << false;
    QTest::newRow("40 accepted") << 40.0 << true << true;
    QTest::newRow("500 accepted") << 500.0 << true << true;
    QTest::newRow("500.1 ignored") << 500.1 << false << false;
    QTest::newRow("infinite ignored") << qInf() << false << false;
    QTest::newRow("169 dropped as noise") << 169.0 << true << false;
    QTest::newRow("169.5 applied") << 169.5 << true << true;
}

void TestOverlay::dockHeightAcceptance()
{
    QFETCH(qreal, height);
    QFETCH(bool, accepted);
    QCOMPARE(OverlayGeometry::isAcceptableDockHeight(height), accepted);
    // The range check comes first in the condition. A height such as 500.1 is far from 168 and
    // would pass the noise filter by itself.
    QTEST(accepted && OverlayGeometry::dockHeightDiffers(OverlayGeometry::defaultDockHeight, height), "applied");
}

void TestOverlay::miniWidths_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<qreal>("stored"); // -1: nothing stored
    QTest::newRow("900 wide stores 900") << 900.0 << true << 900.0;
    // Narrower than the 600 that a normal panel keeps as its least width, so it is not taken for a
    // width the user chose and the stored value is left alone.
    QTest::newRow("590 wide stores nothing") << 590.0 << true << -1.0;
    // Between 600 and 680 the width is remembered, but raised to the 680 that a panel opened from
    // mini has at least.
    QTest::newRow("620 wide stores 680") << 620.0 << true << 680.0;
    QTest::newRow("not asked to remember") << 900.0 << false << -1.0;
}

void TestOverlay::miniWidths()
{
    QFETCH(qreal, width);
    QFETCH(bool, remember);
    QTEST(OverlayGeometry::widthToRememberEnteringMini(width, remember).value_or(-1), "stored");
    // Leaving mini opens the panel at least 680 wide, where the collapsed and full layouts keep 600.
    QCOMPARE(OverlayGeometry::widthLeavingMini(600), 680.0);
    // Even a width of zero opens at 680, so a missing stored value needs no special case.
    QCOMPARE(OverlayGeometry::widthLeavingMini(0), 680.0);
    QCOMPARE(OverlayGeometry::widthLeavingMini(900), 900.0);
    QCOMPARE(OverlayGeometry::assistantSize(true, 168, 0, 600).width(), 600.0);
}

void TestOverlay::chatHeightFromWindow_data()
{
    QTest::addColumn<qreal>("windowHeight");
    QTest::addColumn<qreal>("stored"); // -1: ignored
    // The chat height is the window's less the dock's 168. At 159 it is one short of the least
    // height of 160 and is rounded up to it; at 158.9 the window is taken to be too low to say
    // anything about the chat, and nothing is stored.
    QTest::newRow("159 above the dock stores 160") << 168 + 159.0 << 160.0;
    QTest::newRow("158.9 stores nothing") << 168 + 158.9 << -1.0;
    QTest::newRow("300 above the dock") << 168 + 300.0 << 300.0;
}

void TestOverlay::chatHeightFromWindow()
{
    QFETCH(qreal, windowHeight);
    QTEST(OverlayGeometry::chatHeightFromWindow(windowHeight, 168).value_or(-1), "stored");
}

// Stealth takes effect when it is asked for and an account is signed in. Listening is stopped only
// at the change into effect: when the last applied value was not already on, and no interview is
// open. The rows vary one of these conditions at a time.
void TestOverlay::stealthDecision_data()
{
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("lastApplied"); // -1 none, 0 off, 1 on
    QTest::addColumn<bool>("interviewOpen");
    QTest::addColumn<bool>("effective");
    QTest::addColumn<bool>("stopListening");
    QTest::newRow("first switch on stops listening") << true << true << -1 << false << true << true;
    QTest::newRow("on after off stops listening") << true << true << 0 << false << true << true;
    QTest::newRow("on twice stops listening once") << true << true << 1 << false << true << false;
    QTest::newRow("never during an interview") << true << true << -1 << true << true << false;
    QTest::newRow("signed out: off in effect") << true << false << -1 << false << false << false;
    QTest::newRow("off") << false << true << 1 << false << false << false;
}

void TestOverlay::stealthDecision()
{
    QFETCH(bool, requested);
    QFETCH(bool, signedIn);
    QFETCH(int, lastApplied);
    QFETCH(bool, interviewOpen);
    // Three cases have to stay apart: never applied, applied as off, applied as on. The first two
    // both count as a change when stealth goes on.
    const auto last = lastApplied < 0 ? std::nullopt : std::optional<bool>(lastApplied == 1);
    const auto decision = StealthPresence::decide(requested, signedIn, last, interviewOpen);
    QTEST(decision.effective, "effective");
    QTEST(decision.stopListening, "stopListening");
}

void TestOverlay::presenceRules()
{
    using StealthPresence::PresenceFlags;
    // The base case in which the overlay may come back. The five checks after it change one thing
    // each, a flag or one of the two arguments, and every single change is enough to keep it away.
    QVERIFY(StealthPresence::mayRestore({}, true, false));
    QVERIFY(!StealthPresence::mayRestore(PresenceFlags{.userHidOverlay = true}, true, false));
    QVERIFY(!StealthPresence::mayRestore(PresenceFlags{.overlaySuppressed = true}, true, false));
    QVERIFY(!StealthPresence::mayRestore(PresenceFlags{.updaterPresentationActive = true}, true, false));
    QVERIFY(!StealthPresence::mayRestore({}, false, false));
    QVERIFY(!StealthPresence::mayRestore({}, true, true));
    QVERIFY(!StealthPresence::keepsAbove(PresenceFlags{.updaterPresentationActive = true}));

    // The one combination that drops the taskbar entry. The three lines below change the second,
    // the fourth and the first argument in turn, and each change alone brings the entry back.
    QVERIFY(!StealthPresence::keepsTaskbarEntry(true, false, false, true));
    QVERIFY(StealthPresence::keepsTaskbarEntry(true, true, false, true));
    QVERIFY(StealthPresence::keepsTaskbarEntry(true, false, false, false));
    QVERIFY(StealthPresence::keepsTaskbarEntry(false, false, false, true));
}

// The window exists from installOverlay on, with a width of 680, but neither installing it nor
// signing in shows it. bringToFront then lays it out from the settings, which makes it 600 wide.
void TestOverlay::panelHiddenUntilBroughtToFront()
{
    PanelFixture panel;
    QVERIFY(panel.controller.mainWindow());
    QCOMPARE(panel.window().objectName(), QStringLiteral("quillet-main"));
    QCOMPARE(panel.window().width(), 680);
    // Waits until the rows have been laid out and the controller has taken over their sum, so the
    // sizes below can be given relative to it. A dock that is never measured comes back as -1 and
    // makes those comparisons fail.
    const int dock = panel.dockHeight();
    QVERIFY(!panel.window().isVisible());
    panel.controller.installOverlay(overlayPanel, panel.appState);
    QCOMPARE(panel.controller.mainWindow(), &panel.window());

    panel.controller.bringToFront();
    QVERIFY(panel.window().isVisible());
    // The stored width below the assistant minimum opens at the minimum, with the default chat height.
    QCOMPARE(panel.window().size(), QSize(600, dock + 200));
}

void TestOverlay::collapseAndMiniKeepTopEdge()
{
    PanelFixture panel;
    // Set before the panel first appears, so that the first layout already uses it. 900 is above
    // both lower limits, 600 and 680, so no clamping disturbs the widths compared below.
    panel.account.settings->setOverlayWidth(900);
    const int dock = panel.dockHeight();
    panel.controller.bringToFront();
    const QPoint topLeft = panel.window().position();
    QCOMPARE(panel.window().size(), QSize(900, dock + 200));

    panel.account.settings->setOverlayCollapsed(true);
    // The test changes the setting first and then calls the controller, since the layout goes by
    // both. Collapsing keeps the top left corner and the width, and only the chat part goes away;
    // the maximum height pins the window to the dock.
    panel.controller.applyCollapsed(true);
    QCOMPARE(panel.window().geometry(), QRect(topLeft, QSize(900, dock)));
    QCOMPARE(panel.window().maximumHeight(), dock);

    panel.account.settings->setOverlayCollapsed(false);
    panel.controller.applyCollapsed(false);
    QCOMPARE(panel.window().geometry(), QRect(topLeft, QSize(900, dock + 200)));

    panel.account.settings->setOverlayMiniMode(true);
    panel.controller.applyMiniMode(true, true);
    QCOMPARE(panel.window().geometry(), QRect(topLeft, QSize(48, 48)));
    // The remembered width is that of the panel before it shrank, not the 48 of the pill. Leaving
    // mini below relies on it to get back to 900.
    QCOMPARE(panel.account.settings->overlayWidth(), 900.0);
    panel.controller.applyCollapsed(true); // ignored while mini
    QCOMPARE(panel.window().size(), QSize(48, 48));

    panel.account.settings->setOverlayMiniMode(false);
    panel.controller.applyMiniMode(false, false);
    QCOMPARE(panel.window().geometry(), QRect(topLeft, QSize(900, dock + 200)));
}

// The pill opens into a panel at least 680 wide, from the narrowest panel too; the collapsed and full
// layouts keep the remembered width.
void TestOverlay::miniOpensAtLeastTheDefaultWidth()
{
    PanelFixture panel;
    const int dock = panel.dockHeight();
    panel.controller.bringToFront();
    const QPoint topLeft = panel.window().position();
    QCOMPARE(panel.window().width(), 600);

    panel.account.settings->setOverlayMiniMode(true);
    panel.controller.applyMiniMode(true, true);
    QCOMPARE(panel.window().size(), QSize(48, 48));
    panel.account.settings->setOverlayMiniMode(false);
    panel.controller.applyMiniMode(false, false);
    QCOMPARE(panel.window().geometry(), QRect(topLeft, QSize(680, dock + 200)));
    // An ordinary layout afterwards goes back to 600. So the 680 was for the opening from the pill
    // alone and did not end up in the settings, unlike the 620 case further down, where 680 is
    // stored.
    panel.controller.applyCollapsed(false);
    QCOMPARE(panel.window().geometry(), QRect(topLeft, QSize(600, dock + 200)));

    // Entered from a 620-wide panel, the pill remembers 680.
    panel.account.settings->setOverlayWidth(620);
    // The new width reaches the window with this call. It must be 620 before mini is entered,
    // since the width to remember comes from the panel as it stands.
    panel.controller.bringToFront();
    QCOMPARE(panel.window().width(), 620);
    panel.account.settings->setOverlayMiniMode(true);
    panel.controller.applyMiniMode(true, true);
    QCOMPARE(panel.account.settings->overlayWidth(), 680.0);
    panel.account.settings->setOverlayMiniMode(false);
    panel.controller.applyMiniMode(false, false);
    QCOMPARE(panel.window().geometry(), QRect(topLeft, QSize(680, dock + 200)));
}

void TestOverlay::dockHeightsCoalesce()
{
    PanelFixture panel;
    const int dock = panel.dockHeight();
    panel.controller.bringToFront();
    // Created after the panel is up, so that it records only the height changes that the dock
    // reports cause.
    QSignalSpy heights(&panel.window(), &QWindow::heightChanged);
    panel.controller.updateDockHeight(180);
    panel.controller.updateDockHeight(600); // out of range, dropped
    panel.controller.updateDockHeight(190);
    QCOMPARE(panel.controller.measuredDockHeight(), qreal(dock)); // applied one turn later
    QTRY_COMPARE(panel.controller.measuredDockHeight(), 190.0);
    // One re-layout with the newest value: the panel never passed through the 180-point dock.
    for (const QList<QVariant> &change : std::as_const(heights))
        QVERIFY(change.at(0).toInt() != 180 + 200);
    QCOMPARE(panel.window().height(), 190 + 200);

    panel.controller.updateDockHeight(190.8); // noise
    // Gives a deferred update its turn. Without this the next check would pass simply because
    // nothing had run yet. The change of 0.8 is below what counts as a difference.
    QCoreApplication::processEvents();
    QCOMPARE(panel.controller.measuredDockHeight(), 190.0);
}

void TestOverlay::chromeRowsSizeTheCollapsedPanel()
{
    PanelFixture panel;
    QVERIFY(panel.show()); // the root view's appearance step sets the layout first
    panel.account.settings->setOverlayCollapsed(true);
    panel.controller.applyCollapsed(true);
    auto *heights = panel.window().property("chromeHeights").value<OverlayChromeHeights *>();
    QVERIFY(heights);
    // Reports belong to the object that made them, so two objects stand in for two rows. They are
    // declared after the panel and go before it does.
    QObject controls, composer;
    heights->report(&controls, "windowControls", 44);
    heights->report(&composer, "composer", 76);
    // The later report of a name wins over the panel's own row; the panel's other rows still count.
    QTRY_COMPARE(heights->heights().value("windowControls"), 44.0);
    QCOMPARE(heights->heights().value("composer"), 76.0);
    // The two reported rows make 44 + 76 = 120. What is left of the total belongs to the panel's
    // own other rows, whose heights depend on fonts and layout and so cannot be written down here.
    const qreal others = OverlayChromeHeights::total(heights->heights()) - 120;
    QTRY_COMPARE(panel.controller.measuredDockHeight(), 120 + others);
    QTRY_COMPARE(panel.window().height(), int(120 + others));
}

void TestOverlay::signedOutLaunchSwitchesStealthOff()
{
    PanelFixture panel(false);
    QSignalSpy stops(&panel.controller, &MainWindowController::stopListeningForStealthRequested);
    panel.account.settings->setStealthFromScreenShare(true);
    panel.controller.applyStealthFromScreenShare(true);
    // The request was for on, the applied value is off: without an account stealth has no effect,
    // as the table in stealthDecision says. The stored setting is switched off as well, but later,
    // which is why the next line waits.
    QCOMPARE(panel.controller.lastAppliedStealth(), std::optional<bool>(false));
    QTRY_VERIFY(!panel.account.settings->stealthFromScreenShare()); // signed out, the switch goes off
    QCOMPARE(stops.size(), 0);

    QVERIFY(panel.account.signIn());
    QVERIFY(!panel.account.settings->stealthFromScreenShare()); // until the user switches it on again
    // Goes through the app state, the way the app's own switch does, and not straight to the
    // controller. This is the first real change to on, so listening is asked to stop exactly once.
    panel.appState.setStealthFromScreenShare(true);
    QTRY_COMPARE(panel.controller.lastAppliedStealth(), std::optional<bool>(true));
    QCOMPARE(stops.size(), 1);
    panel.controller.applyStealthFromScreenShare(true);
    QCOMPARE(stops.size(), 1); // on twice stops listening once
}

void TestOverlay::userHiddenPanelStaysHidden()
{
    PanelFixture panel;
    panel.controller.bringToFront();
    panel.controller.hideOverlayByUser();
    panel.controller.refreshOverlayPresence();
    // The controller runs on this clock, so 300 ms of virtual time lets a delayed return of the
    // overlay happen, if one was scheduled. Being hidden by the user has to outlast both the
    // refresh and the timers; only an explicit bringToFront ends it.
    panel.account.clock.advance(300);
    QVERIFY(!panel.window().isVisible());
    panel.controller.bringToFront();
    QVERIFY(panel.window().isVisible());

    // A second reason to stay away, independent of the user's choice: hideOverlay does not mark
    // the panel as hidden by the user, so here it is the updater flag that blocks the restore.
    panel.controller.setUpdaterPresentationActive(true);
    panel.controller.hideOverlay();
    panel.controller.restoreOverlayIfRequested();
    QVERIFY(!panel.window().isVisible());
}

void TestOverlay::stealthIsAppliedAgainWhenOurWindowActivates()
{
    PanelFixture panel;
    // Needed for the checks below: presenceRules shows that stealth does not drop the taskbar
    // entry in every setting, and with no tray icon the entry would stay.
    panel.controller.setTrayAvailable(true);
    panel.controller.bringToFront();
    panel.account.settings->setStealthFromScreenShare(true);
    panel.controller.applyStealthFromScreenShare(true);
    QVERIFY(!panel.controller.keepsTaskbarEntry()); // stealth: no taskbar entry

    panel.controller.applyStealthUI(false); // something else showed the entry again
    QVERIFY(panel.controller.keepsTaskbarEntry());
    // A plain window of the same application. Its activation must make the controller apply
    // stealth once more, without any call from the test and without hiding the panel.
    QWindow other;
    other.show();
    other.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &other);
    QVERIFY(!panel.controller.keepsTaskbarEntry());
    QVERIFY(panel.window().isVisible());

    // While the permission setup window is up the overlay stays away and the app keeps its taskbar entry.
    bool setupShown = true;
    // The controller asks this function instead of being told. It captures the variable by
    // reference, so changing the flag further down is all it takes to end the setup.
    panel.controller.setPermissionSetupShown([&] { return setupShown; });
    QWindow setup;
    setup.show();
    setup.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &setup);
    QVERIFY(!panel.window().isVisible());
    QVERIFY(panel.controller.keepsTaskbarEntry());
    // A restore asked for while the setup window shows must have no effect. Once the flag is off,
    // bringToFront brings back both the panel and stealth's missing taskbar entry.
    panel.controller.restoreOverlayIfRequested();
    QVERIFY(!panel.window().isVisible());
    setupShown = false;
    panel.controller.bringToFront(); // as the setup window's closing does
    QVERIFY(panel.window().isVisible());
    QVERIFY(!panel.controller.keepsTaskbarEntry());
}

void TestOverlay::firstAppearanceLeavesTheKeyboardToOurOtherWindow_data()
{
    QTest::addColumn<bool>("setupWindow"); // the permission setup window, which puts the panel away
    QTest::newRow("another window") << false;
    QTest::newRow("the permission setup window") << true;
}

void TestOverlay::firstAppearanceLeavesTheKeyboardToOurOtherWindow()
{
    QFETCH(bool, setupWindow);
    PanelFixture panel;
    auto *root = panel.window().findChild<OverlayRootController *>();
    QVERIFY(root);
    // Has to be in place before the panel is first shown, since the signal comes only once the
    // appearance has run its course.
    QSignalSpy appeared(root, &OverlayRootController::inputFocusRequested);
    bool setupShown = setupWindow;
    panel.controller.setPermissionSetupShown([&] { return setupShown; });
    // The panel's first showing focuses its field a turn or two later; another of our windows takes the
    // keyboard before that.
    panel.controller.bringToFront();
    QWindow other;
    other.show();
    other.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &other);
    // Proves that the order is the one the test is about: the other window already has the
    // keyboard while the first appearance is still under way. If the signal had come earlier, the
    // later checks would say nothing.
    QVERIFY(appeared.isEmpty());
    QTRY_COMPARE(appeared.size(), 1);
    QCoreApplication::processEvents(); // an activation the appearance asked for
    QCOMPARE(QGuiApplication::focusWindow(), &other);
    // An ordinary window leaves the panel showing beside it, while the permission setup window
    // makes it go away. The appearance signal arrives in both cases.
    QCOMPARE(panel.window().isVisible(), !setupWindow);
}

void TestOverlay::workspaceFromMiniAndBack()
{
    using Destination = OverlayNavigation::Destination;
    PanelFixture panel;
    panel.controller.bringToFront();
    panel.account.settings->setOverlayMiniMode(true);
    panel.controller.applyMiniMode(true, true);
    const QPoint topLeft = panel.window().position();

    // Opening a workspace page leaves mini mode, and the setting goes off with it. The fact that
    // the panel came from mini has to be remembered elsewhere, as going back turns the setting on
    // again.
    panel.navigation.show(Destination::Settings);
    QVERIFY(panel.navigation.isExpanded());
    // The pill's corner is kept where the workspace fits on the (small) offscreen screen.
    const QRectF visible = panel.window().screen()->availableGeometry();
    QCOMPARE(panel.window().geometry(),
             OverlayGeometry::clampFrame(QRectF(topLeft, QSizeF(760, 540)), visible).toRect());
    QCOMPARE(panel.window().minimumSize(), QSize(640, 440));
    QVERIFY(!panel.account.settings->overlayMiniMode());
    panel.controller.applyCollapsed(true); // ignored while the workspace shows
    panel.controller.updateDockHeight(100);
    // Lets a deferred dock update run before the size is checked. Otherwise the check would hold
    // merely because the update was still waiting.
    QCoreApplication::processEvents();
    QCOMPARE(panel.window().size(), QSize(760, 540));

    panel.navigation.show(Destination::Assistant); // same as back()
    QVERIFY(!panel.navigation.isExpanded());
    // Going back has two parts. The old geometry and its size limits are there at once, and the
    // restoring state lasts a little longer, so both moments are checked for the same size.
    QVERIFY(panel.navigation.isRestoring());
    QVERIFY(panel.account.settings->overlayMiniMode());
    QCOMPARE(panel.window().geometry(), QRect(topLeft, QSize(48, 48)));
    QCOMPARE(panel.window().maximumSize(), QSize(48, 48));
    QTRY_VERIFY(!panel.navigation.isRestoring());
    QCOMPARE(panel.window().size(), QSize(48, 48));
}

void TestOverlay::workspacePagesRestoreFirstGeometry()
{
    using Destination = OverlayNavigation::Destination;
    PanelFixture panel;
    panel.account.settings->setOverlayWidth(700);
    panel.controller.bringToFront();
    const QRect assistant = panel.window().geometry();

    panel.navigation.show(Destination::Settings);
    panel.navigation.show(Destination::Meetings);
    QCOMPARE(panel.navigation.destination(), Destination::Meetings);
    // Goes straight to the assistant and not to the settings page shown before. The geometry
    // restored is the one from before the first page: had the second show() saved it anew, the
    // workspace's own size would come back here.
    panel.navigation.back();
    QCOMPARE(panel.window().geometry(), assistant);
    QTRY_VERIFY(!panel.navigation.isRestoring());
    QCOMPARE(panel.window().geometry(), assistant);

    panel.navigation.back(); // not expanded: nothing
    QCOMPARE(panel.navigation.destination(), Destination::Assistant);
    // The workspace of 760 x 540 keeps the panel's corner where it can. Here it is moved in to
    // 1920 - 760 = 1160 and 1080 - 540 = 540.
    QCOMPARE(OverlayGeometry::expandedFrame(QRectF(1500, 900, 680, 172), QRectF(0, 0, 1920, 1080)),
             QRectF(1160, 540, 760, 540));
    // On a screen smaller than the workspace the frame is cut down to the screen, where clampFrame
    // would only have moved it.
    QCOMPARE(OverlayGeometry::expandedFrame(QRectF(0, 0, 680, 172), QRectF(0, 0, 700, 500)), QRectF(0, 0, 700, 500));
}

void TestOverlay::welcomeWindowFollowsTheAccount()
{
    WelcomeFixture panel;
    WelcomeWindowController &welcome = panel.welcome;
    // The fixture has already started the welcome controller while signed out, so the window comes
    // up without a further call.
    QTRY_VERIFY(welcome.isVisible());
    QCOMPARE(welcome.window()->objectName(), QStringLiteral("quillet-welcome"));
    QVERIFY(!panel.window().isVisible());
    QVERIFY(panel.controller.keepsTaskbarEntry());

    // Closed while signed out: the next request for the overlay brings the same window back.
    QQuickWindow *window = welcome.window();
    // Closing only hides the window. The pointer taken before stays valid, and the comparison
    // below shows that no second window is made.
    window->close();
    QVERIFY(!welcome.isVisible());
    panel.controller.bringToFront();
    QVERIFY(welcome.isVisible());
    QCOMPARE(welcome.window(), window);
    QVERIFY(!panel.window().isVisible());

    // Signing in is the only step: the welcome window goes and the panel comes by themselves, both
    // later than this call, hence the waits.
    QVERIFY(panel.account.signIn());
    QTRY_VERIFY(!welcome.isVisible());
    QTRY_VERIFY(panel.window().isVisible());

    // The content is 1000 x 620 at most and leaves 40 across and 60 down of the area free. 1200 x
    // 600 is limited by the height, 600 - 60 = 540, and 900 x 700 by the width, 900 - 40 = 860.
    // With no known area the full size is used.
    QCOMPARE(WelcomeWindowController::contentSize(QSizeF(1200, 600)), QSizeF(1000, 540));
    QCOMPARE(WelcomeWindowController::contentSize(QSizeF(900, 700)), QSizeF(860, 620));
    QCOMPARE(WelcomeWindowController::contentSize(std::nullopt), QSizeF(1000, 620));
}

void TestOverlay::shortcutTitles()
{
    const auto actions = AppShortcutActions::all();
    // A new action has to be counted here. The loop below then demands that it is not global and
    // that its menu title equals its title; assist is the one exception to both.
    QCOMPARE(actions.size(), 13);
    for (const AppShortcutAction action : actions) {
        if (action == AppShortcutAction::assist) continue;
        QCOMPARE(AppShortcutActions::menuTitle(action), AppShortcutActions::title(action));
        QVERIFY(!AppShortcutActions::isGlobal(action));
    }
    QCOMPARE(AppShortcutActions::menuTitle(AppShortcutAction::assist), QStringLiteral("Get answer (Ctrl+Return)"));
    QCOMPARE(AppShortcutActions::title(AppShortcutAction::captureScreen), QStringLiteral("What\u2019s on my screen"));
    QVERIFY(AppShortcutActions::isGlobal(AppShortcutAction::assist));
    QVERIFY(AppShortcutActions::allowedWhileTyping(AppShortcutAction::assist));
}

void TestOverlay::shortcutKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("assist");
    // The match is exact: Ctrl and nothing else, with the main Return key. An added Shift or Alt
    // makes it another chord, and so does the keypad's Enter.
    QTest::newRow("ctrl+return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true;
    QTest::newRow("ctrl+shift+return") << int(Qt::Key_Return) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("ctrl+alt+return") << int(Qt::Key_Return) << int(Qt::ControlModifier | Qt::AltModifier) << false;
    QTest::newRow("return alone") << int(Qt::Key_Return) << 0 << false;
    QTest::newRow("ctrl+keypad enter") << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier) << false;
}

void TestOverlay::shortcutKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // The comparison is with assist only, so a false row leaves open whether the keys mean another
    // action or none.
    QTEST(AppShortcuts::actionFor(key, Qt::KeyboardModifiers(modifiers)) == AppShortcutAction::assist, "assist");
}

// Events as text: "+name" pressed, "-name" released; fired counts completed chords.
void TestOverlay::globalChord_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("fired");
    QTest::newRow("ctrl+return") << "+ctrl +return -return -ctrl" << 1;
    QTest::newRow("right ctrl") << "+rctrl +return" << 1;
    // The Caps Lock key going down is neither the chord's modifier nor a disturbance, whereas
    // Shift in the next row spoils the chord.
    QTest::newRow("caps lock does not matter") << "+caps +ctrl +return" << 1;
    QTest::newRow("shift added") << "+ctrl +shift +return" << 0;
    QTest::newRow("return alone") << "+return -return" << 0;
    QTest::newRow("ctrl released first") << "+ctrl -ctrl +return" << 0;
    // A held key repeats as further presses without a release in between. Only the first completes
    // the chord; the next row shows that releasing Return makes it ready again while Ctrl stays
    // down.
    QTest::newRow("held return repeats once") << "+ctrl +return +return +return" << 1;
    QTest::newRow("twice") << "+ctrl +return -return +return -return" << 2;
    QTest::newRow("keypad enter") << "+ctrl +kpenter" << 0;
}

void TestOverlay::globalChord()
{
    QFETCH(QString, events);
    // The names used in the rows, mapped to X11 keysyms, since the tracker works on those and not
    // on Qt keys. A name missing here would be looked up as 0 and not reported.
    const QHash<QString, quint32> keysyms{{"ctrl", XK_Control_L}, {"rctrl", XK_Control_R}, {"shift", XK_Shift_L},
                                          {"caps", XK_Caps_Lock}, {"return", XK_Return},   {"kpenter", XK_KP_Enter}};
    GlobalChordTracker chord;
    int fired = 0;
    for (const QString &event : events.split(' '))
        fired += chord.key(keysyms.value(event.mid(1)), event.startsWith('+'));
    QTEST(fired, "fired");
}

void TestOverlay::performDispatches()
{
    RecordingTarget target;
    AppShortcuts shortcuts(target);
    shortcuts.perform(AppShortcutAction::assist);
    shortcuts.perform(AppShortcutAction::exportNotes);
    shortcuts.perform(AppShortcutAction::openSettings); // runs on the next turn
    // Read before the event loop runs again: the first two operations were called directly, and
    // opening the settings is still pending.
    QCOMPARE(target.calls, (QStringList{"answer", "export"}));
    QTRY_COMPARE(target.calls, (QStringList{"answer", "export", "settings"}));

    target.calls.clear();
    // With the workspace showing, no operation may run in the same turn; answer and capture follow
    // in a later one, in the order asked for. Recap leaves no call on this target.
    target.workspaceShown = true;
    shortcuts.perform(AppShortcutAction::assist);
    shortcuts.perform(AppShortcutAction::recap);
    shortcuts.perform(AppShortcutAction::captureSolve);
    QCOMPARE(target.calls, QStringList());
    QTRY_COMPARE(target.calls, (QStringList{"answer", "capture"}));
}

void TestOverlay::trayMenu()
{
    QList<AppShortcutAction> performed;
    int quits = 0;
    MenuBarController tray([&](AppShortcutAction action) { performed << action; }, [&] { ++quits; });
    const auto menu = tray.buildMenu();
    const QList<QAction *> items = menu->actions();
    QCOMPARE(items.size(), 5);
    QCOMPARE(items[0]->text(), QStringLiteral("Bring window to front"));
    QCOMPARE(items[1]->text(), QStringLiteral("Settings"));
    QCOMPARE(items[2]->text(), QStringLiteral("Check for Updates\u2026"));
    // Nothing has been given to check for updates with yet, so the item is there but disabled. Its
    // place in the menu does not depend on that.
    QVERIFY(!items[2]->isEnabled());
    QVERIFY(items[3]->isSeparator());
    QCOMPARE(items[4]->text(), QStringLiteral("Quit Quillet"));
    for (int i = 0; i < 4; ++i)
        QVERIFY(items[i]->shortcut().isEmpty());
    QCOMPARE(items[4]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    items[0]->trigger();
    // Bringing the window to the front is put off until after this turn. Quitting below is not,
    // which is why its counter is read without waiting.
    QVERIFY(performed.isEmpty()); // after the menu has closed
    QTRY_COMPARE(performed, QList<AppShortcutAction>{AppShortcutAction::bringToFront});
    items[4]->trigger();
    QCOMPARE(quits, 1);

    // The update item follows whether a check can start, each time the menu opens, and runs only then.
    bool canCheck = true;
    int checks = 0;
    // The first function starts a check, the second says whether one can start. The menu is built
    // again afterwards, and its update item starts out enabled.
    tray.setUpdateCheck([&] { ++checks; }, [&] { return canCheck; });
    const auto withUpdates = tray.buildMenu();
    QAction *update = withUpdates->actions().at(2);
    QVERIFY(update->isEnabled());
    canCheck = false;
    // Emitted by hand in place of opening the menu. The answer is asked for anew at this signal,
    // so a menu that was built earlier still shows the current state.
    emit withUpdates->aboutToShow();
    QVERIFY(!update->isEnabled());
    update->trigger(); // a trigger that was already under way
    // Without this turn the count could be zero only because the check had not had its chance to
    // start.
    QCoreApplication::processEvents();
    QCOMPARE(checks, 0);
    canCheck = true;
    emit withUpdates->aboutToShow();
    update->trigger();
    QTRY_COMPARE(checks, 1);

    QVERIFY(MenuBarController::showsStatusItem(false));
    QVERIFY(!MenuBarController::showsStatusItem(true));
    QVERIFY(!MenuBarController::iconToolTip(true).contains(QStringLiteral("recording")));
}

void TestOverlay::trayMenuHoldsEachCommandOnce()
{
    PanelFixture panel;
    const auto commands = AppMenuCommands::build([](AppShortcutAction) {}, panel.appServices.interviews);
    MenuBarController tray([](AppShortcutAction) {}, [] {});
    // The tray is handed a plain pointer. The commands are declared before it and are therefore
    // destroyed after it.
    tray.setCommandMenu(commands.get());
    tray.buildMenu();
    // In an action's text "&&" stands for a visible "&". Escaping the text a second time would
    // make four of them, and the search for "Capture && Solve" below would fail.
    const auto menu = tray.buildMenu(); // built again: texts are escaped once only
    QStringList shown;
    // Gathers the texts of all visible entries, going down into submenus. It is a std::function
    // because a lambda has no name of its own to call itself by.
    const std::function<void(QMenu *)> collect = [&](QMenu *level) {
        for (QAction *entry : level->actions()) {
            if (entry->isSeparator() || !entry->isVisible()) continue;
            if (entry->menu())
                collect(entry->menu());
            else
                shown << entry->text();
        }
    };
    collect(menu.get());
    QVERIFY(shown.contains(QStringLiteral("Capture && Solve")));
    // The same command exists under two wordings, one from each source. The sum being 1 accepts
    // either of them but not both side by side.
    QCOMPARE(shown.count(QStringLiteral("Bring window to front")) + shown.count(QStringLiteral("Bring to front")), 1);
    QCOMPARE(shown.count(QStringLiteral("Settings")) + shown.count(QStringLiteral("Settings\u2026")), 1);
    // A set drops duplicates, so equal sizes mean that no text occurs twice.
    QCOMPARE(shown.size(), QSet<QString>(shown.begin(), shown.end()).size());
}

void TestOverlay::symbolIcons()
{
    QCOMPARE(SymbolIcons::source(QStringLiteral("chevron.down")),
             QStringLiteral("qrc:/icons/symbols/chevron.down.svg"));
    QCOMPARE(SymbolIcons::source(QStringLiteral("no.such.symbol")),
             QStringLiteral("qrc:/icons/symbols/questionmark.circle.svg"));
    // A name that would lead out of the icon folder is treated like an unknown one and gets the
    // question mark.
    QCOMPARE(SymbolIcons::source(QStringLiteral("../images/AppLogo")),
             QStringLiteral("qrc:/icons/symbols/questionmark.circle.svg"));
    // Every icon the kit ships loads as an image.
    for (const char *name : {"xmark", "doc.on.doc", "sparkles", "checkmark.seal", "questionmark.circle"}) {
        // QImage reads resources by a path starting with ":/", not by a URL, so the leading "qrc"
        // is cut off.
        QImage image(SymbolIcons::source(QString::fromLatin1(name)).mid(3));
        QVERIFY2(!image.isNull(), name);
    }
    // Every built-in mode has its own icon, not the question mark.
    for (const AssistMode &mode : AssistMode::builtInPresets())
        QVERIFY2(SymbolIcons::has(mode.icon), qPrintable(mode.id + u' ' + mode.icon));
}

void TestOverlay::kitColoursAreLegible_data()
{
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("least");
    // Text at 4.5:1, control outlines at 3:1, on the fills the kit's fields, menus and dialogs use.
    QTest::newRow("secondary text on a field") << OverlayTheme::textSecondary() << OverlayTheme::field() << 4.5;
    QTest::newRow("placeholder on a field") << OverlayTheme::textMuted() << OverlayTheme::field() << 4.5;
    QTest::newRow("muted text on a menu") << OverlayTheme::textMuted() << OverlayTheme::brandOnyx() << 4.5;
    QTest::newRow("outline of a field") << OverlayTheme::controlOutline() << OverlayTheme::field() << 3.0;
    QTest::newRow("outline of a hovered field")
        << OverlayTheme::controlOutline() << OverlayTheme::brandOnyxMuted() << 3.0;
    QTest::newRow("outline of a menu") << OverlayTheme::controlOutline() << OverlayTheme::brandOnyx() << 3.0;
    QTest::newRow("switch knob when off") << OverlayTheme::textSecondary() << OverlayTheme::field() << 3.0;
    // A fixed point for the formula itself: black on white is 21:1, the largest possible ratio.
    // The limit just below it leaves room for rounding.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 20.9;
}

void TestOverlay::kitColoursAreLegible()
{
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    QFETCH(double, least);
    const qreal ratio = OverlayTheme::contrastRatio(foreground, background);
    QVERIFY2(ratio >= least, qPrintable(QString::number(ratio)));
    // The ratio must not depend on which colour is called the foreground, because the lighter one
    // is always divided by the darker.
    QCOMPARE(OverlayTheme::contrastRatio(background, foreground), ratio);
}

void TestOverlay::quilletButtonTakesItsLook()
{
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Overlay/QuilletButton.qml")));
    std::unique_ptr<QObject> button(
        component.createWithInitialProperties({{"text", "Go"},
                                               {"kind", int(QuilletDesign::Kind::Primary)},
                                               {"enabled", false},
                                               {"controlSize", int(QuilletDesign::ControlSize::Small)}}));
    // A null object is how a load error in the QML shows itself, and the component's text then
    // says where.
    QVERIFY2(button, qPrintable(component.errorString()));
    QCOMPARE(button->property("opacity").toReal(), 0.45);
    QCOMPARE(button->property("implicitHeight").toReal(), 24.0);
    auto *background = button->property("background").value<QQuickItem *>();
    QVERIFY(background);
    // The fill is expected to be the first child of the background. Putting another item before it
    // in QuilletButton.qml would make this read the wrong colour.
    const QColor fill = background->childItems().at(0)->property("color").value<QColor>();
    QCOMPARE(fill.rgba(), OverlayTheme::brandMist().rgba());
    QCOMPARE(background->childItems().at(0)->property("radius").toReal(), 6.0);
}

void TestOverlay::toolbarForm_data()
{
    QTest::addColumn<qreal>("full");
    QTest::addColumn<qreal>("available");
    QTest::addColumn<bool>("compact");
    // Equal widths still fit, so the full form is kept at the limit. One less, 499 for 500, makes
    // the toolbar compact.
    QTest::newRow("full fits exactly") << 500.0 << 500.0 << false;
    QTest::newRow("full does not fit") << 500.0 << 499.0 << true;
    QTest::newRow("nothing offered") << 500.0 << 0.0 << true;
}

void TestOverlay::toolbarForm()
{
    QFETCH(qreal, full);
    QFETCH(qreal, available);
    QTEST(OverlayToolbarLook::usesCompactForm(full, available), "compact");
}

// The rows set several flags at once to fix the order: disabled beats everything, then open
// (0.12), pressed (0.10) and hovering (0.06). Hovering counts for nothing while a toolbar menu is
// open, but an open button keeps its own highlight.
void TestOverlay::toolbarSurface_data()
{
    using State = OverlayToolbarLook::SurfaceState;
    QTest::addColumn<State>("state");
    QTest::addColumn<qreal>("fill");
    QTest::addColumn<bool>("highlighted");
    QTest::addColumn<QColor>("focusRing");
    QTest::addColumn<qreal>("ringWidth");
    QTest::addColumn<qreal>("opacity");
    const QColor clear(Qt::transparent);
    QTest::newRow("at rest") << State{} << 0.0 << false << clear << 1.0 << 1.0;
    QTest::newRow("hovering") << State{.hovering = true} << 0.06 << true << clear << 1.0 << 1.0;
    QTest::newRow("hovering while a toolbar menu is open")
        << State{.hovering = true, .menuOpen = true} << 0.0 << false << clear << 1.0 << 1.0;
    QTest::newRow("pressed") << State{.pressed = true, .hovering = true} << 0.10 << true << clear << 1.0 << 1.0;
    QTest::newRow("open wins over pressed")
        << State{.pressed = true, .isOpen = true} << 0.12 << true << clear << 1.0 << 1.0;
    QTest::newRow("open, pointer elsewhere, menu open")
        << State{.isOpen = true, .menuOpen = true} << 0.12 << true << clear << 1.0 << 1.0;
    QTest::newRow("focused") << State{.focused = true} << 0.0 << false << OverlayTheme::brandMist() << 1.0 << 1.0;
    QTest::newRow("focused, increased contrast")
        << State{.focused = true, .increasedContrast = true} << 0.0 << false << OverlayTheme::brandMist() << 2.0 << 1.0;
    // All the flags that would add a fill or a ring are set, and none of them shows. What marks
    // the button as disabled is the opacity of 0.4.
    QTest::newRow("disabled even if open, pressed and focused")
        << State{.pressed = true, .isOpen = true, .hovering = true, .focused = true, .enabled = false} << 0.0 << false
        << clear << 1.0 << 0.4;
}

void TestOverlay::toolbarSurface()
{
    QFETCH(OverlayToolbarLook::SurfaceState, state);
    const auto look = OverlayToolbarLook::surface(state);
    QTEST(look.fillOpacity, "fill");
    QTEST(look.highlighted, "highlighted");
    // The label colour is not a column, since it follows from the highlight: primary text when
    // highlighted, secondary otherwise.
    QCOMPARE(look.label, look.highlighted ? OverlayTheme::textPrimary() : OverlayTheme::textSecondary());
    QFETCH(QColor, focusRing);
    QCOMPARE(look.focusRing.rgba(), focusRing.rgba());
    QTEST(look.focusRingWidth, "ringWidth");
    QTEST(look.opacity, "opacity");
}

// The caption shows unless the button is icon only, or the toolbar is compact and the caption is
// not forced. The tooltip appears when it is asked for, or when the button is icon only or
// compact, and never while the button is open. A compact button with a forced caption therefore
// has both.
void TestOverlay::toolbarCaptionAndTooltip_data()
{
    using State = OverlayToolbarLook::ButtonState;
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("caption");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("full toolbar: caption, no tooltip") << State{} << true << "";
    QTest::newRow("full toolbar, tooltip asked for") << State{.showsTooltip = true} << true << "Listen";
    QTest::newRow("compact: title as tooltip, no caption") << State{.compact = true} << false << "Listen";
    QTest::newRow("compact keeping its caption")
        << State{.alwaysShowsCaption = true, .compact = true} << true << "Listen";
    QTest::newRow("icon only in the full toolbar") << State{.iconOnly = true} << false << "Listen";
    QTest::newRow("icon only beats always-caption")
        << State{.alwaysShowsCaption = true, .iconOnly = true, .compact = true} << false << "Listen";
    QTest::newRow("open: no tooltip") << State{.isOpen = true, .showsTooltip = true, .iconOnly = true, .compact = true}
                                      << false << "";
}

void TestOverlay::toolbarCaptionAndTooltip()
{
    QFETCH(OverlayToolbarLook::ButtonState, state);
    QTEST(OverlayToolbarLook::showsCaption(state), "caption");
    QTEST(OverlayToolbarLook::tooltip(QStringLiteral("Listen"), state), "tooltip");
}

void TestOverlay::questionFieldKeys_data()
{
    using Outcome = OverlayQuestionFieldKeys::Outcome;
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<Outcome>("outcome");
    // Submitting is open to Return and Enter, with or without Shift. The keypad flag, which Qt
    // sets for keys on the keypad, must not be taken for a modifier.
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << Outcome::submit;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << Outcome::submit;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << Outcome::submit;
    // Swallowed means that the field neither submits nor lets the key go on as ordinary typing.
    // Ctrl, Alt and Meta all lead here, also together with Shift; Ctrl+Return belongs to the
    // shortcut tested in shortcutKeys.
    QTest::newRow("Ctrl+Return: the answer shortcut")
        << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << Outcome::swallow;
    QTest::newRow("Alt+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::AltModifier) << Outcome::swallow;
    QTest::newRow("Meta+keypad Enter") << int(Qt::Key_Enter)
                                       << Qt::KeyboardModifiers(Qt::MetaModifier | Qt::KeypadModifier)
                                       << Outcome::swallow;
    QTest::newRow("Shift+Ctrl+Return") << int(Qt::Key_Return)
                                       << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier)
                                       << Outcome::swallow;
    QTest::newRow("Tab passes on") << int(Qt::Key_Tab) << Qt::KeyboardModifiers() << Outcome::passOn;
    QTest::newRow("a letter passes on") << int(Qt::Key_A) << Qt::KeyboardModifiers() << Outcome::passOn;
}

void TestOverlay::questionFieldKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QTEST(OverlayQuestionFieldKeys::outcome(key, modifiers), "outcome");
}

void TestOverlay::tooltipPlacement_data()
{
    QTest::addColumn<QSizeF>("label");
    QTest::addColumn<QRectF>("anchor");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<bool>("pointsDown");
    QTest::addColumn<qreal>("pointerCentre");
    QTest::addColumn<QPointF>("labelOrigin");
    const QRectF screen(0, 0, 1000, 800);
    // A 60 x 14 label makes an 80 x 31 window.
    QTest::newRow("room above: above, pointer down at the centre")
        << QSizeF(60, 14) << QRectF(400, 300, 32, 32) << screen << QRectF(376, 267, 80, 31) << true << 40.0
        << QPointF(10, 6);
    // Above the anchor there is only 20, too little for 31. Below, the window starts 2 under the
    // anchor, 20 + 32 + 2 = 54, and the label moves from 6 to 11 down, because the pointer now
    // takes its 5 at the top.
    QTest::newRow("near the top: below, pointer up") << QSizeF(60, 14) << QRectF(400, 20, 32, 32) << screen
                                                     << QRectF(376, 54, 80, 31) << false << 40.0 << QPointF(10, 11);
    // The limit case: the window needs 31 plus a gap of 2, and the anchor is 33 down. Reaching the
    // very edge of the screen at 0 still counts as fitting.
    QTest::newRow("exactly enough room above") << QSizeF(60, 14) << QRectF(400, 33, 32, 32) << screen
                                               << QRectF(376, 0, 80, 31) << true << 40.0 << QPointF(10, 6);
    // Centred on 995 the window would end at 1035. It is moved to 1000 - 4 - 80 = 916, and the
    // pointer would then sit at 995 - 916 = 79; it is held back to 69.5, which is 10.5 from the
    // end.
    QTest::newRow("right edge: 4 px inside, pointer towards its end, 10 px short of it")
        << QSizeF(60, 14) << QRectF(990, 300, 10, 20) << screen << QRectF(916, 267, 80, 31) << true << 69.5
        << QPointF(10, 6);
    // The mirror image: the window stops at the margin of 4, the anchor's middle lies at 2, and
    // the pointer is raised from -2 to 10.5.
    QTest::newRow("left edge: pointer clamped at the start")
        << QSizeF(60, 14) << QRectF(0, 300, 4, 20) << screen << QRectF(4, 267, 80, 31) << true << 10.5
        << QPointF(10, 6);
    // In an area of 50 the two margins contradict each other: the right one asks for 50 - 4 - 80 =
    // -34, the left one for 4. The start of the text matters more, and the pointer still finds the
    // anchor's middle at 20 - 4 = 16.
    QTest::newRow("area narrower than the window: left margin wins")
        << QSizeF(60, 14) << QRectF(10, 300, 20, 20) << QRectF(0, 0, 50, 800) << QRectF(4, 267, 80, 31) << true << 16.0
        << QPointF(10, 6);
}

void TestOverlay::tooltipPlacement()
{
    QFETCH(QSizeF, label);
    QFETCH(QRectF, anchor);
    QFETCH(QRectF, area);
    const auto placement = OverlayTooltipPlacement::place(label, anchor, area);
    QTEST(placement.frame, "frame");
    QTEST(placement.pointsDown, "pointsDown");
    // The placement keeps the wanted position of the pointer, and this function limits it to the
    // window's width. That is why the width goes in as well.
    QTEST(OverlayTooltipPlacement::pointerCentre(placement.frame.width(), placement.pointerX), "pointerCentre");
    QTEST(placement.labelOrigin, "labelOrigin");
}

void TestOverlay::tooltipUsableArea()
{
    const QRectF left(0, 0, 1000, 800), right(1000, 0, 800, 600), primary(0, 0, 1000, 780);
    using OverlayTooltipPlacement::usableArea;
    QCOMPARE(usableArea(QRectF(1200, 10, 20, 20), {left, right}, primary), right);
    // The anchor lies across the border between the two areas. The order of the list decides, not
    // the larger overlap.
    QCOMPARE(usableArea(QRectF(990, 10, 20, 20), {left, right}, primary), left); // the first it touches
    QCOMPARE(usableArea(QRectF(5000, 10, 20, 20), {left, right}, primary), primary);
    // With no screen and no primary area the anchor itself is returned, so the caller gets a
    // rectangle in every case.
    QCOMPARE(usableArea(QRectF(5000, 10, 20, 20), {}, std::nullopt), QRectF(5000, 10, 20, 20));
}

void TestOverlay::tooltipWatchdogZone_data()
{
    QTest::addColumn<bool>("hasRect");
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<bool>("buttonHeld");
    QTest::addColumn<bool>("keeps");
    // The rectangle runs from 100 to 120 both ways. Without a button the pointer may be up to 4 px
    // outside; with one held, 40 px sideways and 30 px up or down. The rows stand just inside and
    // just outside of these limits.
    QTest::newRow("inside") << true << QPointF(110, 110) << false << true;
    QTest::newRow("4 px outside still counts") << true << QPointF(96, 110) << false << true;
    QTest::newRow("5 px outside") << true << QPointF(95, 110) << false << false;
    QTest::newRow("dragging 40 px sideways") << true << QPointF(60, 110) << true << true;
    QTest::newRow("dragging 41 px sideways") << true << QPointF(59, 110) << true << false;
    QTest::newRow("dragging 30 px below") << true << QPointF(110, 150) << true << true;
    QTest::newRow("dragging 31 px above") << true << QPointF(110, 69) << true << false;
    QTest::newRow("view gone from screen") << false << QPointF(110, 110) << false << false;
}

void TestOverlay::tooltipWatchdogZone()
{
    QFETCH(bool, hasRect);
    QFETCH(QPointF, pointer);
    QFETCH(bool, buttonHeld);
    // A view that is not on screen has no rectangle, and then the tooltip goes even with the
    // pointer where the view used to be.
    const auto rect = hasRect ? std::optional(QRectF(100, 100, 20, 20)) : std::nullopt;
    QTEST(OverlayTooltipPlacement::keepsShowing(rect, pointer, buttonHeld), "keeps");
}

namespace {

// Two views side by side in a shown window, and a pointer the test moves.
struct TooltipFixture {
    VirtualClock clock;
    QPointF pointer;
    bool buttonHeld = false;
    // The panel reads the pointer and the button through these functions at the moment it needs
    // them. They use the members above, which have to be declared before the panel.
    OverlayTooltipPanel panel{clock, {[this] { return pointer; }, [this] { return buttonHeld; }}};
    QQuickWindow window;
    // The items live in the fixture and not under an owner, so setParentItem only places them in
    // the window. Declared after the window, they are destroyed before it.
    QQuickItem a, b;

    TooltipFixture()
    {
        window.setGeometry(100, 100, 300, 100);
        a.setParentItem(window.contentItem());
        b.setParentItem(window.contentItem());
        a.setSize(QSizeF(50, 30));
        b.setPosition(QPointF(50, 0));
        b.setSize(QSizeF(50, 30));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Reads the optional without a check, so it may be called only for a view that is showing;
    // screenRect has nothing to return for a hidden one.
    QPointF centreOf(const QQuickItem &item) const { return OverlayTooltipPanel::screenRect(&item)->center(); }
};

} // namespace

void TestOverlay::tooltipOwnership()
{
    TooltipFixture f;
    // The pointer has to be placed over the view first. An entry whose pointer is elsewhere is
    // taken for a late event and ignored, as the end of this test shows.
    f.pointer = f.centreOf(f.a);
    f.panel.pointerEntered(&f.a, QString());
    QVERIFY(!f.panel.isShowing()); // an empty text shows nothing

    f.panel.pointerEntered(&f.a, "Copy");
    QVERIFY(f.panel.isShowing() && f.panel.isCurrentOwner(&f.a));
    QVERIFY(f.panel.watchdogRunning());

    // B's entry arrives before A's exit: B takes over and A's exit changes nothing.
    f.pointer = f.centreOf(f.b);
    f.panel.pointerEntered(&f.b, "Export");
    // An exit counts only if it comes from the current owner. Otherwise this late exit would take
    // away the tooltip that the second view has just put up.
    f.panel.pointerExited(&f.a);
    QVERIFY(f.panel.isShowing() && f.panel.isCurrentOwner(&f.b));
    QCOMPARE(f.panel.text(), "Export");

    // A text change on the owner moves the tooltip around the new text; an empty one hides it.
    const qreal narrow = f.panel.frame().width();
    f.panel.textChanged(&f.b, "Export the meeting notes");
    QVERIFY(f.panel.frame().width() > narrow);
    f.panel.textChanged(&f.b, QString());
    QVERIFY(!f.panel.isShowing());
    QVERIFY(!f.panel.watchdogRunning());

    // A change on a view whose tooltip is not showing shows nothing, unless a button is held.
    f.panel.textChanged(&f.a, "Stop");
    QVERIFY(!f.panel.isShowing());
    f.buttonHeld = true;
    // The pointer is still at the middle of the second view, 25 px to the right of this one. With
    // the button held the text change shows the tooltip all the same, as for a button whose
    // caption changes while it is being pressed.
    f.panel.textChanged(&f.a, "Start");
    QVERIFY(f.panel.isShowing() && f.panel.isCurrentOwner(&f.a));
    // With the button held, leaving the owner keeps the tooltip; released, it goes.
    f.panel.pointerExited(&f.a);
    QVERIFY(f.panel.isShowing());
    f.buttonHeld = false;
    // The same call as two lines before, with the button released: now the exit takes effect.
    f.panel.pointerExited(&f.a);
    QVERIFY(!f.panel.isShowing());

    // An entry whose pointer is not over the view (a late event) shows nothing.
    f.pointer = QPointF(0, 0);
    f.panel.pointerEntered(&f.a, "Copy");
    QVERIFY(!f.panel.isShowing());
}

void TestOverlay::tooltipWatchdogHidesWithoutExit()
{
    TooltipFixture f;
    f.pointer = f.centreOf(f.a);
    f.panel.pointerEntered(&f.a, "Copy");
    f.clock.advance(500);
    QVERIFY(f.panel.isShowing()); // the pointer rests on the view

    // The view moves away under a still pointer; no exit arrives. One tick later the tooltip is gone.
    f.a.setPosition(QPointF(200, 50));
    f.clock.advance(OverlayTooltipPanel::watchdogIntervalMs);
    QVERIFY(!f.panel.isShowing());
    // Hiding has to end the watchdog as well. A tick still pending here would keep coming back
    // with nothing to watch.
    QCOMPARE(f.clock.pendingCount(), 0);

    // A hidden view has no place on screen: gone within a tick.
    f.pointer = f.centreOf(f.b);
    f.panel.pointerEntered(&f.b, "Export");
    // Hiding the view produces no exit in this test, so the watchdog is the only thing that can
    // notice.
    f.b.setVisible(false);
    f.clock.advance(OverlayTooltipPanel::watchdogIntervalMs);
    QVERIFY(!f.panel.isShowing());

    // A press-and-drag wandering 30 px sideways keeps it; 60 px loses it.
    f.b.setVisible(true);
    f.panel.pointerEntered(&f.b, "Export");
    f.buttonHeld = true;
    f.pointer += QPointF(55, 0); // 30 px right of b's right edge
    f.clock.advance(OverlayTooltipPanel::watchdogIntervalMs);
    QVERIFY(f.panel.isShowing());
    // Now 60 px beyond the view's right edge, past the 40 px that a held button allows.
    f.pointer += QPointF(30, 0);
    f.clock.advance(OverlayTooltipPanel::watchdogIntervalMs);
    QVERIFY(!f.panel.isShowing());
}

void TestOverlay::chromeHeightsMerge_data()
{
    using Report = OverlayChromeHeights::Report;
    QTest::addColumn<QList<Report>>("reports");
    QTest::addColumn<int>("entries");
    QTest::addColumn<qreal>("total");
    // Merging uses the reporting objects only as identities and never looks into them, so made-up
    // addresses will do. They must not be passed to anything that would use the object.
    QObject *one = reinterpret_cast<QObject *>(1), *two = reinterpret_cast<QObject *>(2);
    QTest::newRow("none") << QList<Report>{} << 0 << 0.0;
    QTest::newRow("two names") << QList<Report>{{one, "composer", 52}, {two, "toolbar", 40}} << 2 << 92.0;
    // Two objects report under one name, as when one view replaces another. The later height
    // stands alone: 12, and neither 30 nor the sum of 42.
    QTest::newRow("same name: the later one wins")
        << QList<Report>{{one, "notice", 30}, {two, "notice", 12}} << 1 << 12.0;
}

void TestOverlay::chromeHeightsMerge()
{
    QFETCH(QList<OverlayChromeHeights::Report>, reports);
    const auto heights = OverlayChromeHeights::merged(reports);
    QTEST(int(heights.size()), "entries");
    QTEST(OverlayChromeHeights::total(heights), "total");
}

void TestOverlay::chromeHeightsAppliedOncePerTurn()
{
    OverlayChromeHeights collector;
    QSignalSpy applied(&collector, &OverlayChromeHeights::heightsApplied);
    QObject controls, composer;
    // Held by a pointer so that it can be destroyed in the middle of the test.
    auto notice = std::make_unique<QObject>();
    collector.report(&controls, "windowControls", 44);
    collector.report(&composer, "composer", 50);
    collector.report(notice.get(), "notice", 30);
    collector.report(&composer, "composer", 60); // measured again: replaces its own entry
    QCOMPARE(applied.size(), 0);
    // Four reports, one signal. The composer's second height has replaced its first: 44 + 60 + 30
    // = 134.
    QTRY_COMPARE(applied.size(), 1);
    QCOMPARE(applied.at(0).at(0).toReal(), 134.0);

    // Destroying the object is enough to withdraw its height; no call says so. The total falls by
    // 30 to 104, again through a single signal in a later turn.
    notice.reset(); // the notice went away
    QTRY_COMPARE(applied.size(), 2);
    QCOMPARE(collector.total(), 104.0);
    QCoreApplication::processEvents();
    QCOMPARE(applied.size(), 2);
}

void TestOverlay::intentionalHoverFollowsGeometry()
{
    OverlayIntentionalHoverTracker tracker;
    QSignalSpy fired(&tracker, &OverlayIntentionalHoverTracker::triggered);
    const QRectF frame(100, 100, 80, 30), dragged(300, 200, 80, 30);
    // The arguments after the rectangle say on which side the pointer is. Starting outside arms
    // the tracker, and the move that follows fires and disarms it, so the second move does
    // nothing.
    tracker.reset(frame, false);
    QVERIFY(tracker.moved(frame, true, true)); // moved in from outside
    QVERIFY(!tracker.moved(frame, true, true));
    QCOMPARE(fired.size(), 1);

    // The panel dragged so that the view slides under the resting pointer: the nudge resets, no firing.
    tracker.exited(frame, false);
    QVERIFY(tracker.armed());
    // The tracker was armed, but the rectangle differs from the one it knew, so the view moved and
    // not the pointer. It takes the new place, treats the pointer as already inside and does not
    // fire.
    QVERIFY(!tracker.moved(dragged, true, true));
    QVERIFY(!tracker.armed());

    // While disabled or hidden nothing fires; enabling resets to the pointer's side.
    tracker.exited(dragged, false);
    // The last argument says whether the view may react. A move inside is ignored while it is
    // false, even though the exit just before had armed the tracker.
    QVERIFY(!tracker.moved(dragged, true, false));
    tracker.setPointer([] { return QPointF(310, 210); });
    // Here the tracker asks for the pointer itself. (310, 210) lies inside the rectangle, so it is
    // disarmed; with (0, 0) further down it is armed, and the next move inside fires.
    tracker.resetToPointer(dragged);
    QVERIFY(!tracker.moved(dragged, true, true));
    tracker.setPointer([] { return QPointF(0, 0); });
    tracker.resetToPointer(dragged);
    QVERIFY(tracker.moved(dragged, true, true));
    QCOMPARE(fired.size(), 2);
    // Entering never fires by itself.
    tracker.exited(dragged, false);
    tracker.entered(dragged, true);
    QCOMPARE(fired.size(), 2);

    // Laid out anew while the pointer is elsewhere: the entry that follows still counts.
    const QRectF laidOut(120, 100, 80, 30);
    tracker.exited(dragged, false);
    // The pointer still reads (0, 0), outside the new rectangle. Following a change of layout
    // therefore keeps the tracker armed, where a move with a changed rectangle would have disarmed
    // it.
    tracker.follow(laidOut);
    QVERIFY(tracker.armed());
    tracker.entered(laidOut, true);
    QVERIFY(tracker.moved(laidOut, true, true));
    // Laid out anew under the resting pointer: nothing.
    tracker.setPointer([] { return QPointF(130, 110); });
    tracker.exited(laidOut, false);
    tracker.follow(QRectF(110, 100, 80, 30));
    // The pointer at (130, 110) lies in the new rectangle at the time of the change, so the view
    // came to the pointer and the following move is no entry.
    QVERIFY(!tracker.moved(QRectF(110, 100, 80, 30), true, true));
    QCOMPARE(fired.size(), 3);

    // Hidden while the pointer was elsewhere, then shown again where it was, under the resting pointer: no entry.
    const QRectF kept(110, 100, 80, 30);
    tracker.exited(kept, false);
    tracker.setShown(kept, false);
    QVERIFY(!tracker.armed());
    // Showing the view works the side out again from the pointer, which is still at (130, 110) and
    // so inside. The exit from before the hiding must not be left over as readiness.
    tracker.setShown(kept, true);
    QVERIFY(!tracker.moved(kept, true, true));
    // Shown again with the pointer outside: the entry that follows counts.
    tracker.setShown(kept, false);
    tracker.setPointer([] { return QPointF(0, 0); });
    tracker.setShown(kept, true);
    QVERIFY(tracker.moved(kept, true, true));
    QCOMPARE(fired.size(), 4);
}

// The rows overlap on purpose to fix the order of the texts. Notes count as available when the
// setting and the cloud are on and an account is signed in. Then an error comes before writing,
// writing before the running session, and the session before the ended one.
void TestOverlay::liveNotesStatus_data()
{
    QTest::addColumn<bool>("liveNotes");
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("generating");
    QTest::addColumn<bool>("session");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("empty");
    const QString during = "Notes appear here as the meeting goes. The first ones show up about a minute after "
                           "people start talking.";
    const QString idle = "Start Listen and Quillet will take bullet-point notes for you.";
    // Error and writing are both set. The error text is shown as it is, and the line is coloured
    // as a warning.
    QTest::newRow("failed request during a session") << true << true << true << "Notes paused \u2014 retrying" << true
                                                     << true << "Notes paused \u2014 retrying" << true << during;
    QTest::newRow("writing") << true << true << true << "" << true << true << "Writing notes\u2026" << false << during;
    QTest::newRow("session running") << true << true << true << "" << false << true << "Updating about every minute"
                                     << false << during;
    QTest::newRow("no session") << true << true << true << "" << false << false << "Meeting ended" << false << idle;
    QTest::newRow("setting off") << false << true << true << "" << false << true << "Live notes are off in Settings"
                                 << false << "Live notes are off in Settings";
    QTest::newRow("cloud assist off") << true << false << true << "" << false << false
                                      << "Live notes are off in Settings" << false << "Live notes are off in Settings";
    // Text and colour are decided apart: the text asks for the sign-in, while the warning follows
    // the error that is still there.
    QTest::newRow("signed out, a pending error still colours it")
        << true << true << false << "Notes paused \u2014 retrying" << false << true << "Sign in to take live notes"
        << true << "Sign in to take live notes";
}

void TestOverlay::liveNotesStatus()
{
    QFETCH(bool, liveNotes);
    QFETCH(bool, cloud);
    QFETCH(bool, signedIn);
    QFETCH(QString, error);
    QFETCH(bool, generating);
    QFETCH(bool, session);
    const LiveNotesPresentation::NotesState state{.available =
                                                      LiveNotesPresentation::notesAvailable(liveNotes, cloud, signedIn),
                                                  .signedIn = signedIn,
                                                  .lastError = error,
                                                  .generating = generating,
                                                  .sessionActive = session};
    QTEST(LiveNotesPresentation::statusText(state), "status");
    QTEST(LiveNotesPresentation::statusIsWarning(state), "warning");
    QTEST(LiveNotesPresentation::emptyText(state), "empty");
}

void TestOverlay::liveNotesCopyConfirmation()
{
    LiveNotesPaneFixture f;
    // The names are bound by position to the members of the fixture, by reference. Adding,
    // removing or reordering a member of LiveNotesPaneFixture has to be followed here.
    auto &[account, notes, clipboard, clock, pane] = f;
    QVERIFY(!pane.showsCopy() && !pane.showsExport());
    QCOMPARE(pane.statusText(), "Sign in to take live notes");

    const QDateTime at(QDate(2026, 3, 2), QTime(9, 30), Qt::LocalTime);
    notes.appendNotes({MeetingNote{.text = "Action: Send the deck", .at = at}, MeetingNote{.text = "Scope", .at = at}});
    QVERIFY(pane.showsCopy() && pane.showsExport()); // signed out: the notes stay copyable and exportable

    // Two presses 1 s apart: "Copied" from the first press until 1.5 s after it.
    pane.copyMarkdown();
    QVERIFY(pane.copied());
    QCOMPARE(clipboard.contents, notes.markdownBullets());
    clock.advance(1000);
    // The second press does not extend the confirmation. It is still there at 1499 ms and gone at
    // 1500, counted from the first press.
    pane.copyMarkdown();
    clock.advance(499);
    QVERIFY(pane.copied());
    clock.advance(1);
    QVERIFY(!pane.copied());
    // Runs on to 2500 ms, where 1.5 s from the second press would end, to show that this press
    // left nothing behind that changes the state late.
    clock.advance(1000);
    QVERIFY(!pane.copied());

    // A refused copy confirms nothing.
    clipboard.failing = true;
    pane.copyMarkdown();
    QVERIFY(!pane.copied());
    clipboard.failing = false;

    // A row's copy is the raw text, tag and case kept; deleting the rows empties the pane.
    pane.copyNote(0);
    QCOMPARE(clipboard.contents, "Action: Send the deck");
    pane.deleteNote(0);
    // Index 0 again: after the first deletion the second note has moved up into its place.
    pane.deleteNote(0);
    QVERIFY(!pane.showsCopy() && !pane.showsExport());
    // A transcript line without any note. There are no bullets to copy, but the meeting now has
    // something to export, so the two buttons part ways.
    notes.ingest("Remote: hello");
    QVERIFY(!pane.showsCopy() && pane.showsExport());
}

void TestOverlay::trustRows_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("meetingAudio");
    QTest::addColumn<QString>("status");
    QTest::newRow("not listening") << false << false << "Off";
    QTest::newRow("listening, no meeting audio yet") << true << false << "Listening";
    QTest::newRow("listening to meeting audio") << true << true << "Listening \u00b7 Meeting audio";
    // The flag for meeting audio counts only while listening, so a value left over from before
    // must not show.
    QTest::newRow("stale meeting audio flag while off") << false << true << "Off";
}

void TestOverlay::trustRows()
{
    QFETCH(bool, listening);
    QFETCH(bool, meetingAudio);
    // The two arguments reach the table's check through the first row. The other two rows keep
    // their status in all cases.
    const auto rows = TrustPanelContent::rows(listening, meetingAudio);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].label, "Meeting audio");
    QTEST(rows[0].status, "status");
    QCOMPARE(rows[1].status, "On request");
    QCOMPARE(rows[2].status, QString());
    // Status and detail are joined by a full stop and a space. With the empty status of this row
    // the value begins with that separator.
    QCOMPARE(TrustPanelContent::accessibleValue(rows[2].status, rows[2].detail),
             ". Used only for the meeting they are attached to.");
    // Every symbol named by a row needs an icon of its own; otherwise SymbolIcons would show the
    // question mark in its place.
    for (const auto &row : rows)
        QVERIFY2(SymbolIcons::has(row.symbol), qPrintable(row.symbol));
}

// Supplies main() with the application object that the windows and the QMenu need. The class with
// Q_OBJECT is defined in this source file and not in a header, so its moc output has to be
// included here, after the class.
QTEST_MAIN(TestOverlay)
#include "tst_overlay.moc"
