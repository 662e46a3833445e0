#pragma once

#include "overlay/ShortcutActionTarget.h"

class AppState;
class MainWindowController;
class OverlayNavigation;
class PermissionSetupWindowController;
class SettingsWindowController;

// Carries out the shortcut dispatcher's actions on the central state, the overlay and its navigation.
class AppShortcutTarget final : public ShortcutActionTarget {
public:
    AppShortcutTarget(AppState &state, MainWindowController &window, OverlayNavigation &navigation);
    // Settings then open through the settings window controller (the welcome window while signed out).
    void setSettingsWindow(SettingsWindowController *settingsWindow) { m_settingsWindow = settingsWindow; }
    // Asked for by the user, the overlay shows even beside an open permission setup window.
    void setPermissionSetup(PermissionSetupWindowController *setup) { m_permissionSetup = setup; }

    void bringOverlayToFront() override;
    void toggleStealthFromScreenShare() override;
    void submitDisplayedQuestion() override;
    void toggleListenMode() override;
    void toggleUsesScreen() override;
    void startCaptureSolve() override;
    void exportMeetingNotes() override;
    void clearChat() override;
    void openSettings() override;
    bool isWorkspaceShown() const override;

private:
    AppState &m_state;
    MainWindowController &m_window;
    OverlayNavigation &m_navigation;
    SettingsWindowController *m_settingsWindow = nullptr;
    PermissionSetupWindowController *m_permissionSetup = nullptr;
};
