#pragma once

#include "permissions/PermissionSetupModel.h"
#include "permissions/PermissionSetupResolver.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSize>

#include <functional>
#include <optional>

class Clock;
class PermissionActions;
class PermissionDiagnosticsService;
class QQmlEngine;
class SettingsStore;

// Owns the one permission setup window: decides whether the first-run window must appear, opens it for
// first run or repair at a card, refuses to let it close while something the user can still give is
// missing, and on close records what happened and puts the overlay back. Where only what this session
// cannot give is missing (the screen, without a screenshot portal), the window closes like a complete one
// and the overlay says what stays unavailable.
class PermissionSetupWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr QSize windowSize{520, 700};
    static const QString windowName; // "quillet-permission-setup"

    struct Overlay {
        std::function<bool()> isVisible;
        std::function<void()> hide;
        std::function<void()> bringToFront;
        std::function<void()> restoreStealthPresence;  // back to no taskbar entry while stealth is on
        std::function<void(const QString &)> announce; // a line on the overlay's status
    };
    struct Doors {
        PermissionDiagnosticsService &diagnostics;
        SettingsStore &settings;
        Clock &clock;
        PermissionActions &actions;
        std::function<bool()> signedIn;
        std::function<bool()> accountOnboarded;
        std::function<bool()> restartShortcutObserver;
        Overlay overlay;
    };

    explicit PermissionSetupWindowController(Doors doors, QObject *parent = nullptr);
    ~PermissionSetupWindowController() override;

    // True when the setup window is (now) on screen. Before the first diagnostics are in, nothing opens
    // now and the decision is taken again once they arrive.
    bool presentFirstRunIfNeeded();
    void open(PermissionSetupPresentation presentation, std::optional<PermissionSetupCard> focus);
    bool isPresented() const { return m_window != nullptr; }
    void focus();
    // Closes the window when nothing the user can still give is missing.
    void finish(PermissionSetupExitReason reason);
    void noteAppTermination();
    // The close button closes only a window whose setup is complete or lacks only what this session cannot give.
    bool canClose();
    // The user asked for the overlay (`quillet --action show`, the tray): an open window stays, but no longer
    // keeps the overlay hidden.
    void releaseOverlay();
    bool keepsOverlayHidden() const { return m_window && !m_overlayReleased; }
    FirstLaunchDecision firstLaunchDecision() const;

    QQuickWindow *window() const { return m_window; }
    PermissionSetupModel *model() const { return m_model; }
    PermissionSetupPresentation presentation() const { return m_presentation; }

signals:
    void didDismissFirstRun();
    void presentedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleWillClose();
    QQmlEngine &engine();

    Doors m_doors;
    QQmlEngine *m_engine = nullptr;
    QPointer<QQuickWindow> m_window;
    QPointer<PermissionSetupModel> m_model;
    PermissionSetupPresentation m_presentation = PermissionSetupPresentation::firstRun;
    std::optional<PermissionSetupExitReason> m_exitReason;
    bool m_overlayWasVisible = false;
    bool m_overlayReleased = false;
    bool m_waitingForDiagnostics = false;
};
