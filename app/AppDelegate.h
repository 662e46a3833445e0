#pragma once

#include <QObject>
#include <QPointer>

class APIKeysStorage;
class AppState;
class Clock;
class KeychainStorage;
class MainWindowController;
class MenuBarController;
class ModeFileStore;
class ModeStore;
class SettingsStore;
class UserDefaults;

// Owns the long-lived objects of the running app and runs the launch order: migrations first, then
// the central state, then (when launching has finished) the tray item and the overlay, then a deferred
// half-second task.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr int deferredLaunchDelayMs = 500;

    AppDelegate(UserDefaults &defaults, KeychainStorage &keychain, APIKeysStorage &apiKeys, Clock &clock,
                QObject *parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate *current();

    AppState &appState() const { return *m_appState; }
    SettingsStore &settings() const { return *m_settings; }
    ModeStore &modes() const { return *m_modes; }
    MainWindowController &mainWindow() const { return *m_mainWindow; }

    void applicationDidFinishLaunching();
    void handleIncomingUrl(const QString &rawUrl);
    void applicationShouldHandleReopen();
    // The orderly quit, from the tray's Quit item and from SIGTERM/SIGINT.
    void requestTermination();

private:
    void runDeferredLaunchTask();

    KeychainStorage &m_keychain;
    Clock &m_clock;
    MenuBarController *m_menuBar = nullptr;
    MainWindowController *m_mainWindow = nullptr;
    SettingsStore *m_settings = nullptr;
    ModeStore *m_modes = nullptr;
    ModeFileStore *m_modeFiles = nullptr;
    AppState *m_appState = nullptr;
    bool m_didFinishLaunching = false;
};
