/*
 * Forwards each shortcut action to the central state, the overlay window or its navigation,
 * keeping no state of its own beyond those links. The three references must outlive this object,
 * while the two window controllers are optional pointers, null until their setters run.
 */
#include "app/AppShortcutTarget.h"

#include "app/AppState.h"
#include "overlay/MainWindowController.h"
#include "overlay/OverlayNavigation.h"
#include "permissions/PermissionSetupWindowController.h"
#include "settingsui/SettingsOpener.h"
#include "settingsui/SettingsWindowController.h"

AppShortcutTarget::AppShortcutTarget(AppState &state, MainWindowController &window, OverlayNavigation &navigation)
    : m_state(state)
    , m_window(window)
    , m_navigation(navigation)
{
}

void AppShortcutTarget::bringOverlayToFront()
{
    m_window.bringToFront();
    // The bring-to-front may have opened the first-run window, or found one open: it stays, beside the overlay.
    if (m_permissionSetup && m_permissionSetup->keepsOverlayHidden()) {
        // The hold is lifted before the overlay is raised again; in the other order the setup
        // window would still be keeping it hidden.
        m_permissionSetup->releaseOverlay();
        m_window.bringToFront();
    }
}

void AppShortcutTarget::toggleStealthFromScreenShare()
{
    m_state.toggleStealthFromScreenShare();
}

void AppShortcutTarget::submitDisplayedQuestion()
{
    m_state.questions().submitDisplayedQuestion();
}

void AppShortcutTarget::toggleListenMode()
{
    m_state.listening().toggleListenMode();
}

void AppShortcutTarget::toggleUsesScreen()
{
    m_state.toggleUsesScreen();
}

void AppShortcutTarget::startCaptureSolve()
{
    m_state.captureSolve().startCaptureSolve();
}

void AppShortcutTarget::exportMeetingNotes()
{
    m_state.exportPreferredMeetingNotes();
}

void AppShortcutTarget::clearChat()
{
    m_state.clearChat();
}

void AppShortcutTarget::openSettings()
{
    m_window.bringToFront();
    // The pointer is only tested here, not called through: while it is null, settings appear as a
    // destination of the overlay raised just above.
    if (m_settingsWindow)
        SettingsOpener::open(std::nullopt);
    else
        m_navigation.show(OverlayNavigation::Destination::Settings);
}

bool AppShortcutTarget::isWorkspaceShown() const
{
    return m_navigation.isExpanded();
}
