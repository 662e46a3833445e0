#pragma once

#include <QObject>
#include <QPointer>

class AppState;
class Clock;
class KeychainStorage;
class MainWindowController;
class MenuBarController;
class UserDefaults;

// Owns the long-lived objects of the running app and runs the launch order: migrations first, then
// the central state, then (when launching has finished) the tray item and the overlay, then a deferred
// half-second task.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr int deferredLaunchDelayMs = 500;

    AppDelegate(UserDefaults &defaults, KeychainStorage &keychain, Clock &clock, QObject *parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate *current();

    AppState &appState() const { return *m_appState; }
    MainWindowController &mainWindow() const { return *m_mainWindow; }

    void applicationDidFinishLaunching();
    void handleIncomingUrl(const QString &rawUrl);
    void applicationShouldHandleReopen();
    // The orderly quit, from the tray's Quit item and from SIGTERM/SIGINT.
    void requestTermination();

private:
    void runDeferredLaunchTask();

    Clock &m_clock;
    MenuBarController *m_menuBar = nullptr;
    MainWindowController *m_mainWindow = nullptr;
    AppState *m_appState = nullptr;
    bool m_didFinishLaunching = false;
};
