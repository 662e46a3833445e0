#include "overlay/MainWindowController.h"

#include "account/AuthService.h"
#include "overlay/MenuBarController.h"
#include "overlay/OverlayNavigation.h"
#include "overlay/OverlayPanelSurface.h"
#include "overlay/WelcomeWindowController.h"
#include "platform/X11PointerReleaseWatcher.h"
#include "platform/X11WindowHints.h"
#include "settings/SettingsStore.h"
#include "support/Clock.h"
#include "support/Logging.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

using namespace OverlayGeometry;
using X11WindowHints::State;

namespace {
// Presence is checked again a little after a desktop switch or wake, once the window manager settled.
constexpr int presenceRecheckMs = 250;
} // namespace

MainWindowController::MainWindowController(SettingsStore &settings, AuthService &auth, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_auth(auth)
    , m_clock(clock)
    , m_engine(new QQmlEngine(this))
{
    // Qt 6.4 does not look for modules in the resources by itself: views import other folders' modules.
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    connect(&m_settings, &SettingsStore::windowOpacityChanged, this, &MainWindowController::panelFillChanged);
    connect(&m_settings, &SettingsStore::stealthWindowUpdateRequested, this,
            &MainWindowController::applyStealthFromScreenShare);
    // The stored stealth choice applies once an account is signed in, and lapses while none is.
    connect(&m_auth, &AuthService::isAuthenticatedChanged, this,
            [this] { applyStealthFromScreenShare(m_settings.stealthFromScreenShare()); });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &MainWindowController::ownWindowActivated);
}

MainWindowController::~MainWindowController()
{
    qGuiApp->removeEventFilter(this);
    // What the window sends while it is torn down is no longer ours to handle.
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->disconnect(this);
    }
    delete m_window;
}

void MainWindowController::installOverlay(const QUrl &panel, QObject &appState)
{
    if (m_window) return;
    QQmlComponent component(m_engine, panel);
    if (!component.isReady()) {
        qCCritical(lcOverlay) << "overlay panel failed to load:" << component.errorString();
        return;
    }
    QObject *root =
        component.createWithInitialProperties({{QStringLiteral("appState"), QVariant::fromValue(&appState)},
                                               {QStringLiteral("windowController"), QVariant::fromValue(this)},
                                               {QStringLiteral("navigation"), QVariant::fromValue(m_navigation)},
                                               {QStringLiteral("interview"), QVariant::fromValue(m_interviews)}});
    m_window = qobject_cast<QQuickWindow *>(root);
    if (!m_window) {
        qCCritical(lcOverlay) << "overlay panel failed to load:" << component.errorString();
        delete root;
        return;
    }
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const auto sizeChanged = [this] {
        if (m_keepsUserSize && !m_userResizing) rememberUserSize();
    };
    connect(m_window, &QWindow::xChanged, this, &MainWindowController::windowReportedFrame);
    connect(m_window, &QWindow::yChanged, this, &MainWindowController::windowReportedFrame);
    connect(m_window, &QWindow::widthChanged, this, &MainWindowController::windowReportedFrame);
    connect(m_window, &QWindow::heightChanged, this, &MainWindowController::windowReportedFrame);
    connect(m_window, &QWindow::widthChanged, this, sizeChanged);
    connect(m_window, &QWindow::heightChanged, this, sizeChanged);
    // A press may start a move by the window manager: from then on the window's own frame counts.
    m_window->installEventFilter(this);
    // After each layout pass: whether the rows were laid out at the pill's width. The pill's scene keeps
    // that width until the window manager has made the panel wide again; measurements held meanwhile are
    // applied once the rows have been laid out at the panel's width and have reported what differs there.
    connect(m_window, &QQuickWindow::afterAnimating, this, [this] {
        const bool pill = m_window->contentItem()->width() < minimumAssistantWidth;
        if (std::exchange(m_laidOutAsPill, pill) && !pill) scheduleMeasurementsApply();
    });
    // Every dialog the app opens comes to the front over the overlay and stays there until it closes.
    qGuiApp->installEventFilter(this);
    m_window->setColor(X11WindowHints::compositorActive() ? QColor(Qt::transparent) : panelFill());
    m_window->resize(panelWidth, panelHeight);
    m_presence.overlaySuppressed = true;
    maintainOverlayPresence();
    centerOnActiveScreen();
}

QColor MainWindowController::panelFill() const
{
    // Reduce-transparency has no desktop-wide switch here; only a missing compositor forces a solid panel.
    return OverlayPanelSurface::background(m_settings.windowOpacity(), false, X11WindowHints::compositorActive()).color;
}

bool MainWindowController::workspaceActive() const
{
    return m_navigation && (m_navigation->isExpanded() || m_navigation->isRestoring());
}

void MainWindowController::bringToFront()
{
    if (!m_auth.isAuthenticated()) {
        if (m_welcome) m_welcome->show();
        return;
    }
    if (m_frontGate && m_frontGate()) {
        hideOverlay();
        return;
    }
    m_presence.overlaySuppressed = false;
    m_presence.userHidOverlay = false;
    applyTaskbarEntry(m_lastAppliedStealth.value_or(false));
    if (!m_window) return;
    maintainOverlayPresence();
    m_savedChatHeight = std::max(m_settings.overlayChatHeight(), minimumChatHeight);
    m_savedWidth = std::max(m_settings.overlayWidth(), minimumAssistantWidth);
    // The first showing is laid out and centred before the window maps, so the window manager places it once,
    // at its final frame: its late answers to an earlier placement would otherwise undo the centring.
    if (!m_placedOnce && !m_window->isVisible()) {
        m_placedOnce = true;
        applyRememberedLayout();
        centerOnActiveScreen();
    }
    orderFront();
    applyRememberedLayout();
}

void MainWindowController::applyRememberedLayout()
{
    if (m_settings.overlayMiniMode())
        applyMiniMode(true, false);
    else
        applyCollapsed(m_settings.overlayCollapsed());
}

void MainWindowController::focusForTyping()
{
    bringToFront();
    if (m_window) m_window->requestActivate();
}

void MainWindowController::orderFront()
{
    if (!m_window) return;
    const bool mapping = !m_window->isVisible();
    // Before mapping, the window's own properties carry the states to the window manager.
    if (mapping) maintainOverlayPresence();
    m_window->show();
    // Asked again once mapped: a window manager that handles an earlier hiding only now erases those
    // properties (openbox does), and takes these requests after managing the window afresh.
    if (mapping) maintainOverlayPresence();
    m_window->raise();
}

void MainWindowController::maintainOverlayPresence()
{
    if (!m_window) return;
    X11WindowHints::setStates(m_window, {State::above}, StealthPresence::keepsAbove(m_presence));
    X11WindowHints::setStates(m_window, {State::sticky, State::skipPager}, true);
    X11WindowHints::setStates(m_window, {State::skipTaskbar}, !m_keepsTaskbarEntry);
}

void MainWindowController::applySizeLimits(const SizeLimits &limits)
{
    m_window->setMinimumSize(limits.minimum.toSize());
    m_window->setMaximumSize(limits.maximum.toSize());
}

void MainWindowController::setFrame(const QRectF &frame)
{
    m_keepsUserSize = false;
    const QRect rect = frame.toRect();
    // The window skips a request equal to the frame it reported last; while an older request is still on
    // its way, that report is out of date and the older request would win.
    if (m_askedFrame && *m_askedFrame != rect && m_window->geometry() == rect)
        m_window->setGeometry(rect.adjusted(0, 0, 0, 1));
    m_askedFrame = rect;
    m_window->setGeometry(rect);
}

void MainWindowController::windowReportedFrame()
{
    if (m_askedFrame && m_window->geometry() == *m_askedFrame) m_askedFrame.reset();
}

QRect MainWindowController::panelFrame() const
{
    if (!m_window) return {};
    return m_askedFrame.value_or(m_window->geometry());
}

void MainWindowController::placePanel(const QRectF &frame, const SizeLimits &limits)
{
    if (!m_window) return;
    applySizeLimits(limits);
    setFrame(frame);
}

QRectF MainWindowController::constrainedToScreen(const QRectF &frame) const
{
    QScreen *screen = m_window->screen();
    if (!screen) screen = QGuiApplication::screenAt(frame.center().toPoint());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return frame;
    return clampFrame(frame, screen->availableGeometry());
}

void MainWindowController::applyCollapsed(bool collapsed)
{
    layOutAssistant(collapsed, m_savedWidth);
}

void MainWindowController::layOutAssistant(bool collapsed, qreal width)
{
    if (!m_window || workspaceActive() || m_userResizing || m_settings.overlayMiniMode()) return;
    applySizeLimits(assistantSizeLimits(collapsed, m_measuredDockHeight, m_chatRoom));
    const QSizeF size = assistantSize(collapsed, m_measuredDockHeight, m_savedChatHeight, width, m_chatRoom);
    setFrame(constrainedToScreen(keepingTopEdge(panelFrame(), size)));
    // The height kept is the user's: the room the rows took for a while is not.
    if (const qreal chat = chatPart(collapsed, m_savedChatHeight); chat > 0) m_settings.setOverlayChatHeight(chat);
}

void MainWindowController::applyMiniMode(bool mini, bool rememberWidth)
{
    if (!m_window || workspaceActive()) return;
    const QRectF frame = panelFrame();
    if (mini) {
        if (const auto width = widthToRememberEnteringMini(frame.width(), rememberWidth)) {
            m_savedWidth = *width;
            m_settings.setOverlayWidth(*width);
        }
        applySizeLimits(miniSizeLimits());
        setFrame(keepingTopEdge(frame, {miniSide, miniSide}));
        return;
    }
    const bool collapsed = m_settings.overlayCollapsed();
    applySizeLimits(assistantSizeLimits(collapsed, m_measuredDockHeight, m_chatRoom));
    const QSizeF size(widthLeavingMini(m_savedWidth),
                      chatPart(collapsed, m_savedChatHeight, m_chatRoom) + m_measuredDockHeight);
    setFrame(constrainedToScreen(keepingTopEdge(frame, size)));
    if (const qreal chat = chatPart(collapsed, m_savedChatHeight); chat > 0) m_settings.setOverlayChatHeight(chat);
}

void MainWindowController::updateDockHeight(qreal height)
{
    if (!isAcceptableDockHeight(height)) return;
    // While a page shows, the newest height waits for the return to the assistant (adoptPendingMeasurements):
    // the rows keep changing under the page (a meeting starts from its setup page) and report only once.
    m_pendingDockHeight = height;
    scheduleMeasurementsApply();
}

void MainWindowController::updateChatRoom(qreal height)
{
    if (!isAcceptableChatRoom(height)) return;
    m_pendingChatRoom = height;
    scheduleMeasurementsApply();
}

void MainWindowController::scheduleMeasurementsApply()
{
    if (workspaceActive() || m_measurementsApplyScheduled) return;
    m_measurementsApplyScheduled = true;
    QMetaObject::invokeMethod(this, &MainWindowController::applyPendingMeasurements, Qt::QueuedConnection);
}

void MainWindowController::applyPendingMeasurements()
{
    m_measurementsApplyScheduled = false;
    if (workspaceActive()) return; // kept for the return
    // Rows laid out at the pill's width, as the panel opens out of it, are not the assistant's: what they
    // report waits for the layout pass at the panel's width (see installOverlay).
    if (m_laidOutAsPill) return;
    bool relayout = false;
    bool grow = false;
    if (const auto height = std::exchange(m_pendingDockHeight, std::nullopt);
        height && dockHeightDiffers(m_measuredDockHeight, *height)) {
        m_measuredDockHeight = *height;
        relayout = true;
    }
    if (const auto room = std::exchange(m_pendingChatRoom, std::nullopt); room && *room != m_chatRoom) {
        m_chatRoom = *room;
        const bool collapsed = m_settings.overlayCollapsed();
        // A room more than a point above the chat part shown grows the panel.
        const qreal chatShown = panelFrame().height() - m_measuredDockHeight;
        if (!collapsed && *room > chatShown + 1)
            grow = true;
        else if (m_window && !m_userResizing && !m_settings.overlayMiniMode())
            applySizeLimits(assistantSizeLimits(collapsed, m_measuredDockHeight, m_chatRoom));
    }
    // Growing for the rows keeps the width the panel has: only the re-layouts the dock and the collapsed
    // setting ask for go back to the width kept, so the panel opened out of the pill stays as wide.
    if (relayout)
        applyCollapsed(m_settings.overlayCollapsed());
    else if (grow)
        layOutAssistant(false, panelFrame().width());
}

void MainWindowController::adoptPendingMeasurements()
{
    if (const auto height = std::exchange(m_pendingDockHeight, std::nullopt)) m_measuredDockHeight = *height;
    if (const auto room = std::exchange(m_pendingChatRoom, std::nullopt)) m_chatRoom = *room;
}

void MainWindowController::startUserResize(int edges)
{
    if (!m_window || m_userResizing || m_settings.overlayMiniMode()) return;
    if (!m_window->startSystemResize(Qt::Edges::fromInt(edges))) return;
    m_userResizing = true;
    // While the window manager drags, the pointer is grabbed away from our windows: its release is watched
    // on the display itself. Elsewhere the pointer's first event back in the panel ends the drag.
    if (!m_resizeEndWatcher && X11WindowHints::available()) {
        m_resizeEndWatcher = new X11PointerReleaseWatcher(this);
        connect(m_resizeEndWatcher, &X11PointerReleaseWatcher::released, this, &MainWindowController::endUserResize);
    }
    m_resizeEndsInWindow = !m_resizeEndWatcher || !m_resizeEndWatcher->start();
}

bool MainWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWindowType()) attachDialog(static_cast<QWindow *>(watched));
    if (watched == m_window && event->type() == QEvent::MouseButtonPress) m_askedFrame.reset();
    if (watched == m_window && m_userResizing && m_resizeEndsInWindow &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Enter))
        QMetaObject::invokeMethod(this, &MainWindowController::endUserResize, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void MainWindowController::attachDialog(QWindow *dialog)
{
    // Shown before the window system maps it: the window manager learns whom it belongs to as it maps it, and
    // keeps it above the always-on-top overlay (and its own layer) from the first frame.
    if (!m_window || dialog == m_window || dialog->type() != Qt::Dialog || dialog->transientParent()) return;
    dialog->setTransientParent(m_window);
}

void MainWindowController::endUserResize()
{
    if (!m_userResizing) return;
    m_userResizing = false;
    m_resizeEndsInWindow = false;
    if (m_resizeEndWatcher) m_resizeEndWatcher->stop();
    if (!m_window) return;
    // The window manager's last configure may reach us after the button's release: until our own next
    // re-layout, a size change is still the user's.
    m_keepsUserSize = true;
    rememberUserSize();
    if (m_settings.overlayCollapsed()) applyCollapsed(true);
}

void MainWindowController::rememberUserSize()
{
    if (!m_window || m_settings.overlayMiniMode() || workspaceActive()) return;
    m_savedWidth = std::max(qreal(m_window->width()), minimumAssistantWidth);
    m_settings.setOverlayWidth(m_savedWidth);
    syncChatHeightFromWindow();
}

void MainWindowController::syncChatHeightFromWindow()
{
    if (!m_window || workspaceActive() || m_settings.overlayCollapsed()) return;
    if (const auto chat = chatHeightFromWindow(m_window->height(), m_measuredDockHeight)) {
        m_savedChatHeight = *chat;
        m_settings.setOverlayChatHeight(*chat);
    }
}

void MainWindowController::ownWindowActivated(QWindow *window)
{
    // Stealth and the overlay's presence are applied again whenever one of our windows takes the keyboard;
    // the panel is raised, not mapped again (a newly mapped window would take the keyboard from the one
    // that just got it). When the panel itself takes it, it is already up: window-state requests then
    // would end a move or resize the window manager starts on that same press.
    if (!window) return;
    if (window == m_window || m_userResizing)
        applyStealthAppearance(m_settings.stealthFromScreenShare());
    else
        applyStealthPresence(m_settings.stealthFromScreenShare(), false);
}

void MainWindowController::centerOnActiveScreen()
{
    if (!m_window) return;
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    setFrame(centeredOn(panelFrame(), screen->availableGeometry()));
}

void MainWindowController::applyStealthFromScreenShare(bool requested)
{
    // Signed out, stealth cannot be on: the setting goes back off (its change handler applies off again).
    if (requested && !m_auth.isAuthenticated()) m_settings.setStealthFromScreenShare(false);
    const bool interviewOpen = m_meetingOpen && m_meetingOpen();
    const auto decision =
        StealthPresence::decide(requested, m_auth.isAuthenticated(), m_lastAppliedStealth, interviewOpen);
    m_lastAppliedStealth = decision.effective;
    applyStealthUI(decision.effective);
    if (decision.stopListening) emit stopListeningForStealthRequested();
}

void MainWindowController::applyStealthAppearance(bool stealth)
{
    const QIcon icon(QStringLiteral(":/images/%1.svg").arg(StealthPresence::iconName(stealth)));
    if (!icon.isNull()) QGuiApplication::setWindowIcon(icon);
    applyTaskbarEntry(stealth);
    if (m_menuBar) m_menuBar->applyStealthAppearance(stealth);
}

void MainWindowController::applyStealthUI(bool stealth)
{
    applyStealthPresence(stealth, true);
}

void MainWindowController::applyStealthPresence(bool stealth, bool mayMap)
{
    applyStealthAppearance(stealth);
    if (!m_window) return;
    maintainOverlayPresence();
    // Without mapping, the states above are the whole order: a raise of a mapped window is an activation
    // request to some window managers (openbox), which would take the keyboard from the window that just
    // got it.
    if (!m_auth.isAuthenticated() || permissionSetupShown())
        hideOverlay();
    else if (mayMap && StealthPresence::mayRestore(m_presence, true, false))
        orderFront();
}

bool MainWindowController::permissionSetupShown() const
{
    return m_permissionSetupShown && m_permissionSetupShown();
}

void MainWindowController::applyTaskbarEntry(bool stealth)
{
    const bool keep = StealthPresence::keepsTaskbarEntry(stealth, m_welcome && m_welcome->isVisible(),
                                                         permissionSetupShown(), m_trayAvailable);
    if (keep == m_keepsTaskbarEntry) return;
    m_keepsTaskbarEntry = keep;
    if (m_window) X11WindowHints::setStates(m_window, {State::skipTaskbar}, !keep);
}

void MainWindowController::refreshOverlayPresence()
{
    const quint64 generation = ++m_presenceGeneration;
    restoreOverlayIfRequested();
    m_clock.schedule(presenceRecheckMs, this, [this, generation] {
        if (generation == m_presenceGeneration) restoreOverlayIfRequested();
    });
}

void MainWindowController::restoreOverlayIfRequested()
{
    if (!m_window || !StealthPresence::mayRestore(m_presence, m_auth.isAuthenticated(), permissionSetupShown())) return;
    maintainOverlayPresence();
    orderFront();
}

void MainWindowController::hideOverlay()
{
    m_presence.overlaySuppressed = true;
    ++m_presenceGeneration; // a pending re-check must not bring back a window just hidden
    if (m_window) m_window->hide();
}

void MainWindowController::hideOverlayByUser()
{
    m_presence.userHidOverlay = true;
    hideOverlay();
}

void MainWindowController::setUpdaterPresentationActive(bool active)
{
    m_presence.updaterPresentationActive = active;
    maintainOverlayPresence();
}

QString MainWindowController::stealthStatusHint() const
{
    return StealthPresence::statusHint(m_settings.stealthFromScreenShare(), m_trayAvailable);
}
