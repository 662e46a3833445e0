/*
 * Turns layout settings, navigation state and chat facts into calls on the window controller. The
 * setters wire up the three collaborators, which are held as weak pointers, so any of them may be
 * null at any time. Controls write the mini and collapsed settings; the store's change signals
 * lead back here, where the window call is made, for the collapsed state one event loop turn
 * later. appear() brings the window in line with the stored settings when the view comes up, and
 * composer focus goes through a queued call as well.
 */
#include "chat/OverlayRootController.h"

#include "chat/OverlayLayoutRules.h"
#include "overlay/MainWindowController.h"
#include "overlay/OverlayNavigation.h"
#include "settings/SettingsStore.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <utility>

QObject *OverlayRootController::windowController() const
{
    return m_windowController;
}

void OverlayRootController::setWindowController(QObject *controller)
{
    m_windowController = qobject_cast<MainWindowController *>(controller);
    emit wiringChanged();
}

QObject *OverlayRootController::navigation() const
{
    return m_navigation;
}

void OverlayRootController::setNavigation(QObject *navigation)
{
    // Dropping the old connections first also keeps a repeated set of the same object from
    // doubling them.
    if (m_navigation) disconnect(m_navigation, nullptr, this, nullptr);
    m_navigation = qobject_cast<OverlayNavigation *>(navigation);
    if (m_navigation) {
        connect(m_navigation, &OverlayNavigation::destinationChanged, this, &OverlayRootController::destinationChanged);
        // Queued so that readers of destination() find the pointer already null and get Assistant.
        connect(m_navigation, &QObject::destroyed, this, &OverlayRootController::destinationChanged,
                Qt::QueuedConnection);
    }
    emit wiringChanged();
    emit destinationChanged();
}

int OverlayRootController::destination() const
{
    return int(m_navigation ? m_navigation->destination() : OverlayNavigation::Destination::Assistant);
}

bool OverlayRootController::isExpanded() const
{
    return m_navigation && m_navigation->isExpanded();
}

QObject *OverlayRootController::settings() const
{
    return m_settings;
}

void OverlayRootController::setSettings(QObject *settings)
{
    if (m_settings) disconnect(m_settings, nullptr, this, nullptr);
    m_settings = qobject_cast<SettingsStore *>(settings);
    connectSettings();
    emit wiringChanged();
}

void OverlayRootController::connectSettings()
{
    if (!m_settings) return;
    // Taking the current values as seen means that wiring alone moves no window; appear() applies
    // what is stored.
    m_seenMini = m_settings->overlayMiniMode();
    m_seenCollapsed = m_settings->overlayCollapsed();
    connect(m_settings, &SettingsStore::overlayMiniModeChanged, this, &OverlayRootController::miniModeSettingChanged);
    connect(m_settings, &SettingsStore::overlayCollapsedChanged, this, &OverlayRootController::collapsedSettingChanged);
}

void OverlayRootController::miniModeSettingChanged()
{
    if (std::exchange(m_seenMini, m_settings->overlayMiniMode()) == m_seenMini) return;
    applyMiniModeSetting();
}

void OverlayRootController::collapsedSettingChanged()
{
    if (std::exchange(m_seenCollapsed, m_settings->overlayCollapsed()) == m_seenCollapsed) return;
    scheduleCollapsedApply();
}

bool OverlayRootController::onAssistant() const
{
    // Without a navigation the assistant counts as showing, matching the fallback in
    // destination().
    return !m_navigation || !m_navigation->isExpanded();
}

bool OverlayRootController::restoring() const
{
    return m_navigation && m_navigation->isRestoring();
}

void OverlayRootController::applyMiniModeSetting()
{
    if (!m_settings || !m_windowController) return;
    // While the navigation puts the assistant's frame back, the window controller ignores layout
    // requests; the pill is applied once that is done, or it would stay a full-size window.
    if (restoring()) {
        // Tries again each turn until restoring ends, and rereads the setting each time, so the
        // last choice wins.
        QMetaObject::invokeMethod(this, &OverlayRootController::applyMiniModeSetting, Qt::QueuedConnection);
        return;
    }
    m_windowController->applyMiniMode(m_settings->overlayMiniMode(), true);
}

void OverlayRootController::scheduleCollapsedApply()
{
    // One turn later, with the value the setting has then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The pointers are tested here, not when queuing, because either object may be gone by
            // then. Several changes in one turn all apply the final value.
            if (m_settings && m_windowController) m_windowController->applyCollapsed(m_settings->overlayCollapsed());
        },
        Qt::QueuedConnection);
}

void OverlayRootController::setWantsHomeCompact(bool wants)
{
    if (m_wantsHomeCompact == wants) return;
    // Stored even without settings, since appear() and setHasMessages() read it later.
    m_wantsHomeCompact = wants;
    emit wantsHomeCompactChanged();
    if (!m_settings) return;
    if (const auto collapsed =
            OverlayLayoutRules::collapsedAfterHomeCompactChange(wants, onAssistant(), restoring(), m_hasMessages))
        m_settings->setOverlayCollapsed(*collapsed);
}

void OverlayRootController::setHasMessages(bool hasMessages)
{
    if (m_hasMessages == hasMessages) return;
    m_hasMessages = hasMessages;
    emit hasMessagesChanged();
    // Here only an emptied chat writes the setting; a first message does not.
    if (!hasMessages && m_settings) m_settings->setOverlayCollapsed(m_wantsHomeCompact);
}

void OverlayRootController::appear()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_settings || !m_windowController) return;
            if (m_settings->overlayMiniMode()) {
                m_windowController->applyMiniMode(true, false);
            } else {
                // Written before the next line reads it: an empty chat with no wish for compact
                // opens uncollapsed even if collapsed was stored.
                if (!m_hasMessages) m_settings->setOverlayCollapsed(m_wantsHomeCompact);
                // Applied directly rather than through scheduleCollapsedApply(), which would act
                // only after the window is centred.
                m_windowController->applyCollapsed(m_settings->overlayCollapsed());
            }
            m_windowController->centerOnActiveScreen();
            requestInputFocus(false);
        },
        Qt::QueuedConnection);
}

void OverlayRootController::chooseMini()
{
    if (!m_settings) return;
    // Leaves the page before the setting changes; if that starts a restore, applyMiniModeSetting()
    // waits for its end.
    if (m_navigation && m_navigation->isExpanded()) m_navigation->back();
    m_settings->setOverlayMiniMode(true);
}

void OverlayRootController::leaveMini()
{
    if (m_settings) m_settings->setOverlayMiniMode(false);
}

void OverlayRootController::setOverlayCollapsed(bool collapsed)
{
    if (m_settings) m_settings->setOverlayCollapsed(collapsed);
}

void OverlayRootController::dockHeightMeasured(qreal total)
{
    // qFuzzyCompare is relative and of no use near zero; adding 1 to both sides makes 0 and 1e-13
    // count as equal.
    if (!qFuzzyCompare(m_chromeHeight + 1, total + 1)) {
        m_chromeHeight = total;
        emit chromeHeightChanged();
    }
    // Reported while a page shows too: the window controller keeps the newest for the return.
    if (!m_windowController || (m_settings && m_settings->overlayMiniMode())) return;
    m_windowController->updateDockHeight(total);
}

void OverlayRootController::focusInputField()
{
    requestInputFocus(true);
}

void OverlayRootController::requestInputFocus(bool fromOurOtherWindows)
{
    QMetaObject::invokeMethod(
        this,
        [this, fromOurOtherWindows] {
            const QWindow *panel = m_windowController ? m_windowController->mainWindow() : nullptr;
            const QWindow *focused = QGuiApplication::focusWindow();
            // focusWindow() is null while another application has the keyboard, so that alone does
            // not hold the panel back. Another focused window of ours or a hidden panel does,
            // unless fromOurOtherWindows is true.
            const bool leaveKeyboard = (focused && focused != panel) || (panel && !panel->isVisible());
            if (m_windowController && (fromOurOtherWindows || !leaveKeyboard)) m_windowController->focusForTyping();
            // Sent even when the window was not brought forward, so the view can still place its
            // own focus.
            emit inputFocusRequested();
        },
        Qt::QueuedConnection);
}
