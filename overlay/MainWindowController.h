#pragma once

#include "overlay/OverlayGeometry.h"
#include "overlay/StealthPresence.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AuthService;
class Clock;
class MenuBarController;
class X11PointerReleaseWatcher;
class OverlayNavigation;
class WelcomeWindowController;
class QQmlEngine;
class SettingsStore;

// Creates the overlay panel once and owns everything window-wide about it: its size in the collapsed,
// full and mini layouts, its place on screen, its window-manager state and stealth.
class MainWindowController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("MainWindowController is created once at launch")
    Q_PROPERTY(QColor panelFill READ panelFill NOTIFY panelFillChanged)
public:
    static constexpr int panelWidth = 680;
    static constexpr int panelHeight = 172;

    MainWindowController(SettingsStore &settings, AuthService &auth, Clock &clock, QObject *parent = nullptr);
    ~MainWindowController() override;

    void setMenuBar(MenuBarController *menuBar) { m_menuBar = menuBar; }
    // While a workspace page shows (or is being left) the assistant layout requests are ignored.
    void setNavigation(OverlayNavigation *navigation) { m_navigation = navigation; }
    // The meetings, which the panel's views show, and whether one is open (turning stealth on keeps its
    // listening then).
    void setInterviews(QObject *interviews, std::function<bool()> meetingOpen)
    {
        m_interviews = interviews;
        m_meetingOpen = std::move(meetingOpen);
    }
    // Signed out, requests to show the overlay show the welcome window instead.
    void setWelcome(WelcomeWindowController *welcome) { m_welcome = welcome; }
    // Asked before the overlay comes forward: true when a window that must be seen first (the first-run
    // permission setup) is now on screen, and the overlay stays hidden.
    void setFrontGate(std::function<bool()> gate) { m_frontGate = std::move(gate); }
    // Whether the permission setup window is on screen: the overlay then stays hidden and the app keeps its
    // taskbar entry.
    void setPermissionSetupShown(std::function<bool()> shown) { m_permissionSetupShown = std::move(shown); }
    // Whether a tray host shows our item; without one the app keeps its taskbar entry.
    void setTrayAvailable(bool available) { m_trayAvailable = available; }

    // Creates the panel from `panel` (a view above this layer), configures and centres it; it stays hidden
    // until bringToFront().
    void installOverlay(const QUrl &panel, QObject &appState);
    QQuickWindow *mainWindow() const { return m_window; }
    QQmlEngine &engine() const { return *m_engine; }

    Q_INVOKABLE void bringToFront();
    Q_INVOKABLE void focusForTyping();
    Q_INVOKABLE void applyCollapsed(bool collapsed);
    Q_INVOKABLE void applyMiniMode(bool mini, bool rememberWidth);
    // Coalesced: any number of reports in one event-loop turn lead to one re-layout with the newest.
    Q_INVOKABLE void updateDockHeight(qreal height);
    // The least chat part with which the chat panel's rows fit around the chat's least frame, as the root view
    // measures it; coalesced with the dock height. A larger room grows the panel at once; a smaller one only
    // lets it be made shorter again (the panel does not shrink under the pointer as rows come and go), and
    // the next re-layout gives back the chat height the user keeps.
    Q_INVOKABLE void updateChatRoom(qreal height);
    // Back from a workspace page: the last heights reported while it showed become the measured ones (the
    // caller lays the assistant out again).
    void adoptPendingMeasurements();
    void centerOnActiveScreen();
    // The panel's frame: the one last asked of the window manager until the window reports it back (its
    // reports meanwhile may answer older requests), then the window's own.
    QRect panelFrame() const;
    // A workspace page, or the return from one: the panel takes `frame` within `limits`.
    void placePanel(const QRectF &frame, const OverlayGeometry::SizeLimits &limits);

    // The user drags an edge or corner (Qt::Edges): the window manager resizes the panel within its limits.
    Q_INVOKABLE void startUserResize(int edges);
    // The drag ended: the width and chat height the user chose are kept, a collapsed panel snaps back.
    void endUserResize();
    bool isUserResizing() const { return m_userResizing; }
    void syncChatHeightFromWindow();

    // Stealth and presence.
    void applyStealthFromScreenShare(bool requested);
    void applyStealthUI(bool stealth);
    // The last applied stealth again, as after leaving a workspace page.
    void reapplyStealth() { applyStealthUI(m_lastAppliedStealth.value_or(false)); }
    void refreshOverlayPresence();
    void restoreOverlayIfRequested();
    Q_INVOKABLE void hideOverlay();
    Q_INVOKABLE void hideOverlayByUser();
    void setUpdaterPresentationActive(bool active);
    QString stealthStatusHint() const;
    bool keepsTaskbarEntry() const { return m_keepsTaskbarEntry; }
    std::optional<bool> lastAppliedStealth() const { return m_lastAppliedStealth; }
    qreal measuredDockHeight() const { return m_measuredDockHeight; }
    qreal chatRoom() const { return m_chatRoom; }

    QColor panelFill() const;

signals:
    void panelFillChanged();
    // Stealth just came on outside an interview: listening stops.
    void stopListeningForStealthRequested();

private:
    void maintainOverlayPresence();
    void applySizeLimits(const OverlayGeometry::SizeLimits &limits);
    void setFrame(const QRectF &frame);
    void windowReportedFrame();
    QRectF constrainedToScreen(const QRectF &frame) const;
    void scheduleMeasurementsApply();
    void applyPendingMeasurements();
    // The assistant's frame for the layout at `width`, the top edge kept.
    void layOutAssistant(bool collapsed, qreal width);
    void applyTaskbarEntry(bool stealth);
    bool workspaceActive() const;
    bool permissionSetupShown() const;
    void orderFront();
    void applyRememberedLayout(); // mini pill or assistant, as the settings say
    void ownWindowActivated(QWindow *window);
    // applyStealthUI, with the overlay ordered front only while it is mapped unless `mayMap`.
    void applyStealthPresence(bool stealth, bool mayMap);
    // Icon, taskbar entry and tray item for the stealth value.
    void applyStealthAppearance(bool stealth);
    void rememberUserSize();
    // A dialog of ours opening without a window of its own to stay above is attached to the overlay.
    void attachDialog(QWindow *dialog);
    bool eventFilter(QObject *watched, QEvent *event) override;

    SettingsStore &m_settings;
    AuthService &m_auth;
    Clock &m_clock;
    MenuBarController *m_menuBar = nullptr;
    OverlayNavigation *m_navigation = nullptr;
    QObject *m_interviews = nullptr;
    std::function<bool()> m_meetingOpen;
    WelcomeWindowController *m_welcome = nullptr;
    std::function<bool()> m_frontGate;
    std::function<bool()> m_permissionSetupShown;
    bool m_trayAvailable = false;
    QQmlEngine *m_engine = nullptr;
    QPointer<QQuickWindow> m_window;

    qreal m_measuredDockHeight = OverlayGeometry::defaultDockHeight;
    qreal m_savedChatHeight = OverlayGeometry::defaultChatHeight;
    qreal m_savedWidth = OverlayGeometry::defaultWidth;
    qreal m_chatRoom = 0;
    std::optional<qreal> m_pendingDockHeight;
    std::optional<qreal> m_pendingChatRoom;
    bool m_measurementsApplyScheduled = false;
    bool m_laidOutAsPill = false; // the scene's last layout pass was at the pill's width
    bool m_userResizing = false;
    bool m_resizeEndsInWindow = false; // no display-wide watch: the pointer's return to the panel ends it
    bool m_keepsUserSize = false;
    bool m_placedOnce = false;
    std::optional<QRect> m_askedFrame;
    X11PointerReleaseWatcher *m_resizeEndWatcher = nullptr;

    StealthPresence::PresenceFlags m_presence;
    std::optional<bool> m_lastAppliedStealth;
    bool m_keepsTaskbarEntry = true;
    quint64 m_presenceGeneration = 0;
};
