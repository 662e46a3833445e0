#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>

class APIKeysStorage;
struct CaptureSolveServices;
class FileRevealer;
class KnowledgeStore;
class CloudKnowledgeClient;
class ScreenCaptureService;
class AppShortcuts;
class AppShortcutTarget;
class HotKeyManager;
class QMenu;
enum class AppShortcutAction;
class AppState;
class AuthService;
class BrowserAuthService;
class BrowserLauncher;
class CloudAssistClient;
class InterviewCoordinator;
class MeetingDocumentImport;
class MeetingEnvironment;
class MeetingSetupFormState;
class MeetingSetupController;
class TestSoundPlayer;
class LiveSearchService;
class MeetingTranscriptionService;
class ServerCapabilities;
class Clock;
class KeychainStorage;
class MainWindowController;
class MenuBarController;
class ModeFileStore;
class ModeStore;
class NetworkReachability;
class OverlayNavigation;
class PermissionActions;
class PermissionDiagnosticsService;
class PermissionProbe;
class PermissionSetupWindowController;
class QNetworkAccessManager;
class SettingsStore;
class SettingsWindowController;
class UpdateController;
class UpdateSessionGate;
class UsageSessionReporter;
class UserDefaults;
class WelcomeWindowController;

// Owns the long-lived objects of the running app and runs the launch order: migrations first, then
// the central state, then (when launching has finished) the tray item and the overlay, then a deferred
// half-second task.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr int deferredLaunchDelayMs = 500;
    static constexpr qint64 quitRefreshWaitMs = 5000;
    // How long a quit that cannot be refused waits for the meetings to be saved.
    static constexpr qint64 forcedSaveWaitMs = 4000;
    static inline const QString globalHotKeyHint =
        QStringLiteral("Ctrl+Return works only inside Quillet’s windows: the system-wide shortcut needs an X11 "
                       "session.");

    // What the delegate is given rather than makes: the platform's doors, so tests can hand in their own.
    struct Platform {
        UserDefaults &defaults;
        KeychainStorage &keychain;
        APIKeysStorage &apiKeys;
        QNetworkAccessManager &network;
        NetworkReachability &reachability;
        BrowserLauncher &browser;
        Clock &clock;
        QByteArray updatePublicKey = {}; // the key the update feed must be signed with; empty: the release key
    };

    explicit AppDelegate(Platform platform, QObject *parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate *current();

    AppState &appState() const { return *m_appState; }
    SettingsStore &settings() const { return *m_settings; }
    ModeStore &modes() const { return *m_modes; }
    AuthService &auth() const { return *m_auth; }
    InterviewCoordinator &interviews() const { return *m_interviews; }
    MeetingSetupController &meetingSetup() const { return *m_meetingSetup; }
    BrowserAuthService &browserSignIn() const { return *m_browserSignIn; }
    UpdateController &updates() const { return *m_updates; }
    UpdateSessionGate &updateGate() const { return *m_updateGate; }
    MainWindowController &mainWindow() const { return *m_mainWindow; }
    OverlayNavigation &navigation() const { return *m_navigation; }
    PermissionSetupWindowController &permissionSetup() const { return *m_permissionSetup; }
    PermissionDiagnosticsService &permissionDiagnostics() const { return *m_permissionDiagnostics; }
    SettingsWindowController &settingsWindow() const { return *m_settingsWindow; }

    void applicationDidFinishLaunching();
    void handleIncomingUrl(const QString &rawUrl);
    void applicationShouldHandleReopen();
    // The app became the active one again: stealth re-applied, the overlay's presence and the tokens refreshed.
    void applicationDidBecomeActive();
    // A check for updates the user asked for (the tray's "Check for Updates…"): its outcome always shows.
    Q_INVOKABLE void checkForUpdates();
    // The orderly quit, from the tray's Quit item, waits for the meetings to be saved and stays open when
    // that fails; a signal (SIGTERM at the session's end, SIGINT, SIGHUP) cannot be refused and gives the
    // save a bounded time.
    enum class TerminationKind { orderly, forced };
    Q_INVOKABLE void requestTermination(TerminationKind kind = TerminationKind::orderly);

    // Carries out a shortcut action, as the menus do (also for one handed over by `quillet --action`).
    void performMenuAction(AppShortcutAction action);

private:
    QCoro::Task<> runDeferredLaunchTask();
    QCoro::Task<> refreshAfterActivation();
    void installUpdatePrompt();
    void installPermissionSetup();
    // The meeting hub's settings and what it asks of the windows.
    void wireInterviews();
    QCoro::Task<> completeSignIn(QString rawUrl);
    QCoro::Task<> terminate(TerminationKind kind);
    QCoro::Task<bool> saveMeetings();

    Platform m_platform;
    MenuBarController *m_menuBar = nullptr;
    MainWindowController *m_mainWindow = nullptr;
    OverlayNavigation *m_navigation = nullptr;
    WelcomeWindowController *m_welcome = nullptr;
    SettingsStore *m_settings = nullptr;
    ModeStore *m_modes = nullptr;
    ModeFileStore *m_modeFiles = nullptr;
    AuthService *m_auth = nullptr;
    BrowserAuthService *m_browserSignIn = nullptr;
    UsageSessionReporter *m_usage = nullptr;
    std::unique_ptr<ServerCapabilities> m_capabilities;
    CloudAssistClient *m_cloudAssist = nullptr;
    LiveSearchService *m_liveSearch = nullptr;
    UpdateController *m_updates = nullptr;
    UpdateSessionGate *m_updateGate = nullptr;
    MeetingTranscriptionService *m_meeting = nullptr;
    bool m_terminating = false;
    bool m_forcedTermination = false;
    std::unique_ptr<ScreenCaptureService> m_screenCapture;
    std::unique_ptr<CaptureSolveServices> m_captureSolve;
    KnowledgeStore *m_knowledge = nullptr;
    std::unique_ptr<CloudKnowledgeClient> m_cloudKnowledge;
    std::unique_ptr<FileRevealer> m_revealer;
    std::unique_ptr<AppShortcutTarget> m_shortcutTarget;
    AppShortcuts *m_shortcuts = nullptr;
    HotKeyManager *m_hotKeys = nullptr;
    std::unique_ptr<QMenu> m_commandMenu;
    InterviewCoordinator *m_interviews = nullptr;
    MeetingEnvironment *m_meetingEnvironment = nullptr;
    std::unique_ptr<MeetingDocumentImport> m_documentImport;
    std::unique_ptr<TestSoundPlayer> m_testSound;
    AppState *m_appState = nullptr;
    std::unique_ptr<PermissionProbe> m_permissionProbe;
    PermissionDiagnosticsService *m_permissionDiagnostics = nullptr;
    std::unique_ptr<PermissionActions> m_permissionActions;
    PermissionSetupWindowController *m_permissionSetup = nullptr;
    MeetingSetupFormState *m_meetingSetupForm = nullptr;
    MeetingSetupController *m_meetingSetup = nullptr;
    SettingsWindowController *m_settingsWindow = nullptr;
    bool m_didFinishLaunching = false;
    bool m_globalHotKeyInstalled = false;
    // The sign-in as the launch scheduled its deferred step: a sign-in finished before the step ran (a loaded
    // machine can delay it by seconds) is not the launch's.
    bool m_signedInAtLaunch = false;
};
