#pragma once

#include "AccountFixture.h"
#include "AppStateServices.h"
#include "TestWaits.h"

#include "app/AppState.h"
#include "chat/OverlayRootController.h"
#include "meetingsetup/MeetingSetupFormState.h"
#include "overlay/MainWindowController.h"
#include "overlay/OverlayNavigation.h"
#include "overlay/ShortcutActionTarget.h"
#include "overlay/WelcomeWindowController.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

// The app's overlay panel, as the app loads it.
inline const QUrl overlayPanel(QStringLiteral("qrc:/qt/qml/Quillet/Chat/OverlayPanel.qml"));

// What the panel's home shows: most tests need only the panel's chrome, and the home stays on its loading
// row; `meetings` wires the meetings as the app does, so the home loads the account's meetings.
enum class PanelHome { loading, meetings };

// The controller over a real window (offscreen or on X11), with settings and an account service of its own.
struct PanelFixture {
    AccountFixture account;
    AppStateServices appServices{account};
    AppState appState{appServices.services};
    MeetingSetupFormState setupForm{appServices.interviews, *account.defaults, account.clock}; // the home's checklist
    MainWindowController controller{*account.settings, *account.auth, account.clock};
    OverlayNavigation navigation{controller, *account.settings};

    // Signed out, the overlay stays hidden; most tests want an account.
    explicit PanelFixture(bool signedIn = true, PanelHome home = PanelHome::loading)
    {
        controller.setNavigation(&navigation);
        if (home == PanelHome::meetings)
            controller.setInterviews(&appServices.interviews, [this] { return appServices.interviews.isActive(); });
        controller.installOverlay(overlayPanel, appState);
        if (signedIn) account.signIn();
    }
    QQuickWindow &window() { return *controller.mainWindow(); }
    // Brings the panel up and waits for its first appearance to end (layout and centring, then the focus for
    // typing, a turn or two after the window shows).
    bool show()
    {
        auto *root = window().findChild<OverlayRootController *>();
        if (!root) return false;
        QSignalSpy focused(root, &OverlayRootController::inputFocusRequested);
        controller.bringToFront();
        return QTest::qWaitForWindowExposed(&window()) && (!focused.isEmpty() || focused.wait(scaledWaitMs(10000)));
    }
    // The panel's chrome rows report their heights once laid out; the dock (the collapsed panel) is their sum.
    int dockHeight()
    {
        const auto *root = window().findChild<OverlayRootController *>();
        const bool measured = QTest::qWaitFor([&] {
            return root && root->chromeHeight() > 0 && controller.measuredDockHeight() == root->chromeHeight();
        });
        return measured ? int(controller.measuredDockHeight()) : -1;
    }
};

// A signed-out launch: the welcome window follows the account and stands in for the overlay.
struct WelcomeFixture : PanelFixture {
    WelcomeWindowController welcome{*account.auth, *account.browserSignIn, controller,
                                    navigation,    account.browser,        QStringLiteral("https://quillet.test")};

    WelcomeFixture()
        : PanelFixture(false, PanelHome::meetings)
    {
        controller.setWelcome(&welcome);
        welcome.start();
    }
};

// Records which operations the dispatcher called.
class RecordingTarget final : public ShortcutActionTarget {
public:
    QStringList calls;
    bool workspaceShown = false;
    void bringOverlayToFront() override { calls << "front"; }
    void toggleStealthFromScreenShare() override { calls << "stealth"; }
    void submitDisplayedQuestion() override { calls << "answer"; }
    void toggleListenMode() override { calls << "listen"; }
    void toggleUsesScreen() override { calls << "screen"; }
    void startCaptureSolve() override { calls << "capture"; }
    void exportMeetingNotes() override { calls << "export"; }
    void clearChat() override { calls << "clear"; }
    void openSettings() override { calls << "settings"; }
    bool isWorkspaceShown() const override { return workspaceShown; }
};
