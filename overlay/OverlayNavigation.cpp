/*
 * Switches the main window between the assistant panel and the larger workspace destinations. show
 * saves the panel's frame, limits and modes before enlarging it; back puts them back and leaves
 * the last steps to finishRestoring in a later event-loop turn. m_restoring stays true between the
 * two.
 */
#include "overlay/OverlayNavigation.h"

#include "overlay/MainWindowController.h"
#include "overlay/OverlayGeometry.h"
#include "settings/SettingsStore.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

QRectF visibleArea(const QWindow &window)
{
    if (QScreen *screen = window.screen()) return screen->availableGeometry();
    if (QScreen *screen = QGuiApplication::primaryScreen()) return screen->availableGeometry();
    return window.geometry();
}

} // namespace

OverlayNavigation::OverlayNavigation(MainWindowController &windowController, SettingsStore &settings, QObject *parent)
    : QObject(parent)
    , m_windowController(windowController)
    , m_settings(settings)
{
}

void OverlayNavigation::show(Destination destination)
{
    if (destination == Destination::Assistant) {
        back();
        return;
    }
    QQuickWindow *window = m_windowController.mainWindow();
    if (!window) return;
    // Saved only on the way out of the assistant, and before the mode and frame change below;
    // moving from one workspace to another must not overwrite it with the workspace's frame.
    if (!isExpanded()) {
        m_saved = SavedAssistant{m_windowController.panelFrame(),
                                 {QSizeF(window->minimumSize()), QSizeF(window->maximumSize())},
                                 m_settings.overlayMiniMode(),
                                 m_settings.overlayCollapsed()};
    }
    if (m_destination != destination) {
        m_destination = destination;
        emit destinationChanged();
    }
    m_settings.setOverlayMiniMode(false);
    m_windowController.placePanel(OverlayGeometry::expandedFrame(m_windowController.panelFrame(), visibleArea(*window)),
                                  OverlayGeometry::workspaceSizeLimits());
    m_windowController.bringToFront();
}

void OverlayNavigation::back()
{
    if (!isExpanded()) return;
    // Runs while m_destination still names the workspace being left.
    if (m_leaveWorkspace) m_leaveWorkspace();
    m_restoring = true;
    m_destination = Destination::Assistant;
    emit destinationChanged();
    if (m_saved) {
        m_settings.setOverlayMiniMode(m_saved->mini);
        m_settings.setOverlayCollapsed(m_saved->collapsed);
        // The frame asked for, not one read back: the window manager may still be answering the workspace's.
        if (QQuickWindow *window = m_windowController.mainWindow())
            m_windowController.placePanel(OverlayGeometry::clampFrame(m_saved->frame, visibleArea(*window)),
                                          m_saved->limits);
    }
    QMetaObject::invokeMethod(this, &OverlayNavigation::finishRestoring, Qt::QueuedConnection);
}

void OverlayNavigation::finishRestoring()
{
    m_restoring = false;
    m_windowController.adoptPendingMeasurements();
    // Reads the setting only now, so a value written after back returned is the one applied.
    m_windowController.applyCollapsed(m_settings.overlayCollapsed());
    m_windowController.reapplyStealth();
}

void OverlayNavigation::showDashboard()
{
    // Must come first: back restores the saved mini and collapsed modes, which the next two lines
    // then override.
    back();
    m_settings.setOverlayMiniMode(false);
    m_settings.setOverlayCollapsed(false);
    m_windowController.bringToFront();
}
