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
    if (!isExpanded()) {
        m_saved = SavedAssistant{window->geometry(), window->minimumSize(), window->maximumSize(),
                                 m_settings.overlayMiniMode(), m_settings.overlayCollapsed()};
    }
    if (m_destination != destination) {
        m_destination = destination;
        emit destinationChanged();
    }
    m_settings.setOverlayMiniMode(false);
    const OverlayGeometry::SizeLimits limits = OverlayGeometry::workspaceSizeLimits();
    window->setMinimumSize(limits.minimum.toSize());
    window->setMaximumSize(limits.maximum.toSize());
    window->setGeometry(OverlayGeometry::expandedFrame(window->geometry(), visibleArea(*window)).toRect());
    m_windowController.bringToFront();
}

void OverlayNavigation::back()
{
    if (!isExpanded()) return;
    m_restoring = true;
    m_destination = Destination::Assistant;
    emit destinationChanged();
    if (m_saved) {
        m_settings.setOverlayMiniMode(m_saved->mini);
        m_settings.setOverlayCollapsed(m_saved->collapsed);
        if (QQuickWindow *window = m_windowController.mainWindow()) {
            window->setMinimumSize(m_saved->minimumSize);
            window->setMaximumSize(m_saved->maximumSize);
            window->setGeometry(OverlayGeometry::clampFrame(m_saved->frame, visibleArea(*window)).toRect());
        }
    }
    QMetaObject::invokeMethod(this, &OverlayNavigation::finishRestoring, Qt::QueuedConnection);
}

void OverlayNavigation::finishRestoring()
{
    m_restoring = false;
    m_windowController.applyCollapsed(m_settings.overlayCollapsed());
    m_windowController.reapplyStealth();
}

void OverlayNavigation::showDashboard()
{
    back();
    m_settings.setOverlayMiniMode(false);
    m_settings.setOverlayCollapsed(false);
    m_windowController.bringToFront();
}
