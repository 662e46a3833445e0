#include "app/AppDelegate.h"

#include "account/AuthService.h"
#include "account/BrowserAuthService.h"
#include "account/UsageSessionReporter.h"
#include "app/AppMenuCommands.h"
#include "app/AppShortcutTarget.h"
#include "app/AppState.h"
#include "app/CaptureSolveServices.h"
#include "app/LegacyBrandMigration.h"
#include "app/UpdateSessionGate.h"
#include "assist/CloudAssistClient.h"
#include "assist/HardTimeout.h"
#include "assist/LiveSearchService.h"
#include "assist/ServerCapabilities.h"
#include "home/MeetingHomePlatform.h"
#include "interview/CloudMeetingDocumentImport.h"
#include "interview/DesktopMeetingEnvironment.h"
#include "interview/InterviewCoordinator.h"
#include "interview/MeetingAppWatcher.h"
#include "interview/PaplayTestSound.h"
#include "knowledge/CloudKnowledgeClient.h"
#include "knowledge/CloudKnowledgeUploader.h"
#include "knowledge/CloudLibrarySectionState.h"
#include "knowledge/InterviewPackImporter.h"
#include "knowledge/KnowledgeStore.h"
#include "meetingsetup/MeetingSetupController.h"
#include "meetingsetup/MeetingSetupFormState.h"
#include "overlay/AppShortcuts.h"
#include "overlay/HotKeyManager.h"
#include "overlay/MainWindowController.h"
#include "overlay/MenuBarController.h"
#include "overlay/OverlayNavigation.h"
#include "overlay/SettingsFileNotice.h"
#include "overlay/WelcomeWindowController.h"
#include "permissions/PermissionActions.h"
#include "permissions/PermissionDiagnosticsService.h"
#include "permissions/PermissionProbe.h"
#include "permissions/PermissionSetupWindowController.h"
#include "platform/AppPaths.h"
#include "platform/BrowserLauncher.h"
#include "platform/DesktopSwitchWatcher.h"
#include "platform/FileRevealer.h"
#include "platform/IncomingUrl.h"
#include "platform/ReduceMotionWatcher.h"
#include "platform/RunningProcesses.h"
#include "platform/SleepWatcher.h"
#include "platform/UpdateController.h"
#include "platform/UserDefaults.h"
#include "records/InterviewRepository.h"
#include "settings/KeychainStorage.h"
#include "settings/ModeFileStore.h"
#include "settings/ModeStore.h"
#include "settings/SettingsStore.h"
#include "settingsui/SettingsWindowController.h"
#include "support/Clock.h"
#include "support/Logging.h"
#include "support/SignalOrDestroyed.h"
#include "transcription/MeetingTranscriptionService.h"
#include "transcription/PulseCaptureFactory.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QQmlComponent>
#include <QUrl>
#include <QVersionNumber>

#include <QCoroSignal>

namespace {
QPointer<AppDelegate> currentDelegate;
}

AppDelegate::AppDelegate(Platform platform, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
    , m_menuBar(new MenuBarController([this](AppShortcutAction action) { performMenuAction(action); },
                                      [this] { requestTermination(); }, this))
{
    // Data of the former name moves before anything reads the defaults, the secrets or the app folder.
    LegacyBrandMigration::run(platform.defaults, platform.keychain, AppPaths::dataBaseDir());
    // What the settings file had to say as it loaded, for the first window the user sees.
    new SettingsFileNotice(&platform.defaults, this);
    m_settings = new SettingsStore(platform.defaults, platform.apiKeys, this);
    // Read before any view: the views' animations follow the desktop's wish for less motion.
    new ReduceMotionWatcher(QDBusConnection::sessionBus(), this);
    m_modes = new ModeStore(platform.defaults, this);
    m_modeFiles = new ModeFileStore(ModeFileStore::defaultLibraryFolder(), this);
    m_auth = new AuthService(*m_settings, platform.keychain, platform.defaults, platform.network, platform.clock, this);
    m_browserSignIn = new BrowserAuthService(*m_auth, *m_settings, platform.keychain, platform.network,
                                             platform.browser, platform.clock, this);
    m_auth->setBrowserSignIn(m_browserSignIn);
    m_usage = new UsageSessionReporter(*m_auth, *m_modes, platform.defaults, platform.network, platform.reachability,
                                       platform.clock, this);
    m_capabilities = std::make_unique<ServerCapabilities>(platform.defaults);
    m_cloudAssist = new CloudAssistClient(*m_auth, platform.network, platform.clock, *m_capabilities, this);
    m_liveSearch = new LiveSearchService(*m_settings, platform.network, this);
    m_meeting = new MeetingTranscriptionService(*m_auth, *m_settings, platform.reachability, platform.clock,
                                                PulseCaptureFactory::make(platform.clock), this);
    m_interviews = new InterviewCoordinator(*m_auth, platform.clock, this);
    // The meeting's desktop events (sleep, meeting applications quitting), its document import and the
    // readiness test sound.
    m_meetingEnvironment = new DesktopMeetingEnvironment(
        new SleepWatcher(QDBusConnection::systemBus()),
        new MeetingAppWatcher(
            platform.clock, [] { return RunningProcesses::list(); }, MeetingApplication::watched()),
        this);
    m_documentImport = std::make_unique<CloudMeetingDocumentImport>(*m_auth);
    m_testSound = std::make_unique<PaplayTestSound>(AppPaths::cacheDir());
    // The app's windows leave the screen while it is captured; the overlay comes back with its window states.
    m_screenCapture = std::make_unique<ScreenCaptureService>(
        [this]() -> std::function<void()> {
            const std::function<void()> restore = ScreenCaptureService::hideVisibleWindows();
            return [this, restore] {
                restore();
                m_mainWindow->bringToFront();
            };
        },
        platform.clock);
    m_captureSolve = std::make_unique<CaptureSolveServices>(CaptureSolveServices::system(*m_screenCapture));
    m_knowledge = new KnowledgeStore(KnowledgeStore::defaultLibraryPath(), platform.clock, this);
    // The library's cloud copy (uploads after imports, the library page's cloud section) and the interview
    // preparation pack; the page reaches the last two as QML singletons.
    m_cloudKnowledge = std::make_unique<CloudKnowledgeClient>(*m_auth, platform.network);
    new CloudKnowledgeUploader(*m_knowledge, *m_cloudKnowledge, *m_auth, *m_settings, this);
    new CloudLibrarySectionState(*m_cloudKnowledge, *m_knowledge, *m_auth, *m_settings, this);
    new InterviewPackImporter(*m_knowledge, InterviewKnowledgeCatalog::sources(), this);
    m_revealer = std::make_unique<DesktopFileRevealer>();
    m_appState = new AppState({*m_auth, *m_settings, *m_modes, *m_cloudAssist, *m_liveSearch, *m_capabilities, *m_usage,
                               *m_meeting, *m_interviews, *m_modeFiles, *m_captureSolve, *m_knowledge, m_revealer.get(),
                               platform.clock},
                              this);
    m_mainWindow = new MainWindowController(*m_settings, *m_auth, platform.clock, this);
    m_mainWindow->setMenuBar(m_menuBar);
    m_appState->setWindowController(m_mainWindow);
    m_mainWindow->setInterviews(m_interviews, [this] { return m_interviews->isActive(); });
    m_navigation = new OverlayNavigation(*m_mainWindow, *m_settings, this);
    m_mainWindow->setNavigation(m_navigation);
    wireInterviews();
    m_welcome = new WelcomeWindowController(*m_auth, *m_browserSignIn, *m_mainWindow, *m_navigation, m_platform.browser,
                                            QStringLiteral(QUILLET_DEFAULT_CLOUD_WEB_URL), this);
    m_mainWindow->setWelcome(m_welcome);
    m_shortcutTarget = std::make_unique<AppShortcutTarget>(*m_appState, *m_mainWindow, *m_navigation);
    m_shortcuts = new AppShortcuts(*m_shortcutTarget, this);
    m_hotKeys = new HotKeyManager(*m_shortcuts, this);
    installPermissionSetup();
    m_commandMenu =
        AppMenuCommands::build([this](AppShortcutAction action) { performMenuAction(action); }, *m_interviews);
    m_menuBar->setCommandMenu(m_commandMenu.get());
    connect(m_mainWindow, &MainWindowController::stopListeningForStealthRequested, m_appState,
            [this] { m_appState->stopListeningForStealth(); });
    connect(m_appState, &AppState::meetingsWorkspaceRequested, m_navigation,
            [this] { m_navigation->show(OverlayNavigation::Destination::Meetings); });
    // A mode's line says the app is ready for it: nothing under way, so a failed End's line stands in its place.
    connect(m_modes, &ModeStore::statusLineRequested, m_appState, &AppState::setRestingStatus);
    // The account's own checks (the launch's, a refused session, a sign-in by the cloud's approval) come
    // unasked: a line about what the user just did stays unless the account changed.
    connect(m_auth, &AuthService::statusRefreshRequested, m_appState, &AppState::refreshStatusOnItsOwn);
    connect(&m_appState->chat(), &ChatSession::assistClientSessionIDChanged, m_usage,
            &UsageSessionReporter::sessionChanged);

    // The updater starts at once; its prompts wait while a meeting or an answer is live.
    m_updates = new UpdateController(
        platform.network, platform.clock,
        [this] { return QUrl(m_settings->resolvedCloudWebURL() + QStringLiteral("/updates/feed.json")); },
        QVersionNumber::fromString(QStringLiteral(QUILLET_VERSION)),
        platform.updatePublicKey.isEmpty() ? UpdateController::builtInPublicKey() : platform.updatePublicKey, this);
    m_updateGate = new UpdateSessionGate(platform.clock,
                                         {[this] {
                                              // Before launch has finished nothing counts as a live session.
                                              if (!m_didFinishLaunching) return false;
                                              return m_interviews->current().has_value() ||
                                                     m_appState->listening().meetingListening() ||
                                                     m_appState->listening().systemAudioActive() ||
                                                     m_appState->chat().isLoading() ||
                                                     m_appState->chat().streamingAssistantID().has_value();
                                          },
                                          [this](bool active) { m_mainWindow->setUpdaterPresentationActive(active); },
                                          [this] { m_updates->checkForUpdates(true); }},
                                         this);
    m_updates->setUserDriver(m_updateGate);
    m_menuBar->setUpdateCheck([this] { checkForUpdates(); }, [this] { return m_updates->canCheckForUpdates(); });
    connect(m_updates, &UpdateController::openPageRequested, this, [this](const QUrl &page) {
        m_platform.browser.open(page, this, [this](const BrowserOpenResult &result) {
            if (!result) m_appState->setStatus(result.error().description());
        });
    });
    m_updates->start();

    m_settingsWindow = new SettingsWindowController(
        {*m_auth, *m_settings, *m_navigation, *m_mainWindow, [this] { m_welcome->show(); }},
        {m_updates, [this] { m_updateGate->prepareForManualCheck(); }, m_permissionDiagnostics, m_permissionSetup,
         &platform.browser, &platform.clock, QStringLiteral(QUILLET_DEFAULT_CLOUD_WEB_URL),
         QStringLiteral(QUILLET_VERSION)},
        this);
    m_shortcutTarget->setSettingsWindow(m_settingsWindow);
}

void AppDelegate::wireInterviews()
{
    m_interviews->setDefaults(&m_platform.defaults);
    m_interviews->setSettings(m_settings);
    m_interviews->setCaptureFactory(PulseCaptureFactory::meetingOutput(m_platform.clock));
    m_interviews->setEnvironment(m_meetingEnvironment);
    m_interviews->setDocumentImport(m_documentImport.get());
    m_interviews->setTestSound(m_testSound.get());
    m_interviews->setFileRevealer(m_revealer.get());
    // No X11 or Wayland interface keeps a window out of other apps' screen capture.
    m_interviews->setStealthProbe([] { return false; });
    m_interviews->setHomeVisibleProbe([this] {
        return m_navigation->destination() == OverlayNavigation::Destination::Meetings && m_mainWindow->mainWindow() &&
               m_mainWindow->mainWindow()->isVisible();
    });
    connect(m_interviews, &InterviewCoordinator::bringToFrontRequested, m_mainWindow,
            [this] { m_mainWindow->bringToFront(); });
    connect(m_interviews, &InterviewCoordinator::hideOverlayRequested, m_mainWindow,
            [this] { m_mainWindow->hideOverlay(); });
    connect(m_interviews, &InterviewCoordinator::homeShowRequested, m_navigation,
            [this] { m_navigation->show(OverlayNavigation::Destination::Meetings); });
    connect(m_interviews, &InterviewCoordinator::homeHideRequested, m_navigation, [this] {
        if (m_navigation->destination() == OverlayNavigation::Destination::Meetings) m_navigation->back();
    });
    connect(m_interviews, &InterviewCoordinator::dashboardRequested, m_navigation,
            [this] { m_navigation->showDashboard(); });
    // The setup form the overlay's meetings workspace shows while the coordinator presents a setup; its
    // document chooser is attached to the overlay's window.
    m_meetingSetupForm = new MeetingSetupFormState(*m_interviews, m_platform.defaults, m_platform.clock, this);
    m_meetingSetupForm->setGrantsMissingProbe(
        [this] { return m_permissionDiagnostics && m_permissionDiagnostics->grantsMissing(); });
    m_meetingSetup = new MeetingSetupController(
        *m_interviews, *m_meetingSetupForm, [this]() -> QWindow * { return m_mainWindow->mainWindow(); }, this);
}

void AppDelegate::installPermissionSetup()
{
    m_permissionProbe = std::make_unique<SystemPermissionProbe>(m_platform.clock);
    m_permissionDiagnostics = new PermissionDiagnosticsService(
        *m_permissionProbe, [this] { return m_hotKeys->globalHotkeysEnabled(); }, this);
    m_permissionActions = std::make_unique<DesktopPermissionActions>(
        QStringLiteral(QUILLET_DEFAULT_CLOUD_WEB_URL) + QStringLiteral("/help/linux-permissions"),
        DesktopPermissionActions::systemDoors(m_platform.browser, this));
    PermissionSetupWindowController::Overlay overlay{
        [this] { return m_mainWindow->mainWindow() && m_mainWindow->mainWindow()->isVisible(); },
        [this] { m_mainWindow->hideOverlay(); }, [this] { m_mainWindow->bringToFront(); },
        [this] { m_mainWindow->reapplyStealth(); }, [this](const QString &line) { m_appState->setStatus(line); }};
    m_permissionSetup = new PermissionSetupWindowController(
        {*m_permissionDiagnostics, *m_settings, m_platform.clock, *m_permissionActions,
         [this] { return m_auth->isLoggedIn(); }, [this] { return m_interviews->onboardingComplete(); },
         [this] { return m_hotKeys->registerMonitors(); }, overlay},
        this);
    m_appState->listening().setPermissionDiagnostics(m_permissionDiagnostics);
    // An open setup window keeps the overlay hidden until the user asks for the overlay itself.
    m_mainWindow->setPermissionSetupShown(
        [setup = QPointer(m_permissionSetup)] { return setup && setup->keepsOverlayHidden(); });
    m_mainWindow->setFrontGate([this] {
        if (!m_permissionSetup->presentFirstRunIfNeeded() || !m_permissionSetup->keepsOverlayHidden()) return false;
        m_permissionSetup->focus();
        return true;
    });
    m_shortcutTarget->setPermissionSetup(m_permissionSetup);
    connect(&m_appState->listening(), &ListeningState::permissionSetupRequested, m_permissionSetup,
            [this](PermissionSetupCard card) { m_permissionSetup->open(PermissionSetupPresentation::repair, card); });
    // The meeting's ties to the windows: a resume waits behind the first-run permission window, and the
    // setup sheet is put away (its draft kept) whenever the overlay leaves its workspace.
    const auto firstRunSetup = [setup = QPointer(m_permissionSetup)] {
        if (!setup || !setup->presentFirstRunIfNeeded()) return false;
        setup->focus();
        return true;
    };
    m_interviews->setPermissionGate(firstRunSetup);
    m_appState->setPermissionSetupGate(firstRunSetup); // features that need a meeting wait behind it too
    m_navigation->setLeaveWorkspace([this] { m_interviews->suspendSetup(); });
    // The meetings home and the overlay's meeting-audio banners open the setup window at meeting audio; the
    // home runs on the app's clock and reads this machine's permission facts.
    const auto repairMeetingAudio = [this] {
        m_permissionSetup->open(PermissionSetupPresentation::repair, PermissionSetupCard::screenAndSystemAudio);
    };
    m_appState->setPrivacySettingsOpener(repairMeetingAudio);
    new MeetingHomePlatform(m_platform.clock, m_permissionDiagnostics, repairMeetingAudio, this);
}

AppDelegate::~AppDelegate()
{
    // The windows go first: their bindings read the services until the moment they are destroyed.
    m_mainWindow->setFrontGate({});
    delete m_meetingSetup;
    delete m_permissionSetup;
    delete m_welcome;
    delete m_mainWindow;
}

AppDelegate *AppDelegate::current()
{
    return currentDelegate;
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_platform.keychain.migrateLegacySessionIfNeeded();
    // Meetings are kept in the encrypted interview store from here on; the first account load opens it.
    KeychainStorage &keychain = m_platform.keychain;
    m_interviews->setStoreOpener([&keychain] { return InterviewRepository::production(keychain); });
    m_interviews->setStorageKeyRecovery([&keychain] { return keychain.recoverInterviewStorageKey(); });
    // A keyring unlocked at the welcome window also holds the store's key.
    connect(m_auth, &AuthService::keyringUnlocked, m_interviews, &InterviewCoordinator::keyringUnlocked);
    currentDelegate = this;
    m_didFinishLaunching = true;
    // Signed out, stealth is off in effect whatever the stored choice.
    m_menuBar->install(m_auth->isAuthenticated() && m_settings->stealthFromScreenShare());
    m_mainWindow->setTrayAvailable(m_menuBar->isInstalled());
    m_mainWindow->installOverlay(QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Chat/OverlayPanel.qml")), *m_appState);
    m_globalHotKeyInstalled = m_hotKeys->registerMonitors();
    if (!m_globalHotKeyInstalled) qCWarning(lcApp) << "Ctrl+Return works only while Quillet has the focus";
    // The overlay comes back after the desktop changed under it: another workspace, a wake from sleep.
    auto *desktops = new DesktopSwitchWatcher(this);
    if (desktops->start())
        connect(desktops, &DesktopSwitchWatcher::desktopSwitched, m_mainWindow,
                &MainWindowController::refreshOverlayPresence);
    connect(new SleepWatcher(QDBusConnection::systemBus(), this), &SleepWatcher::woke, m_mainWindow,
            &MainWindowController::refreshOverlayPresence);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) applicationDidBecomeActive();
    });
    m_permissionDiagnostics->refresh();
    m_welcome->start();
    installUpdatePrompt();
    m_signedInAtLaunch = m_auth->isAuthenticated();
    m_platform.clock.schedule(deferredLaunchDelayMs, this, [this] { runDeferredLaunchTask(); });
}

void AppDelegate::installUpdatePrompt()
{
    QQmlComponent component(&m_mainWindow->engine(), QUrl(QStringLiteral("qrc:/qt/qml/Quillet/App/UpdatePrompt.qml")));
    // Above the overlay, like every alert of the app.
    QObject *prompt = component.createWithInitialProperties(
        {{QStringLiteral("updates"), QVariant::fromValue(m_updates)},
         {QStringLiteral("owner"), QVariant::fromValue(static_cast<QWindow *>(m_mainWindow->mainWindow()))}});
    if (!prompt)
        qCCritical(lcApp) << "update prompt failed to load:" << component.errorString();
    else
        prompt->setParent(this);
}

QCoro::Task<> AppDelegate::runDeferredLaunchTask()
{
    QPointer self(this);
    m_mainWindow->applyStealthFromScreenShare(m_settings->stealthFromScreenShare());
    m_mainWindow->bringToFront();
    if (m_settings->useCloudAssist()) co_await m_auth->syncOnLaunch();
    if (!self) co_return;
    // A line written since the launch began (a sign-in link that arrived before or during this step) stays on
    // screen, over the base line and the launch hints alike.
    m_appState->refreshStatusOnItsOwn();
    m_appState->startUsageReporting();
    // Launch hints, the more pressing last. Signed out, stealth is off in effect: there is nothing to say; a
    // sign-in that finished during the launch keeps its own status on screen.
    if (m_settings->stealthFromScreenShare() && m_signedInAtLaunch && m_auth->isAuthenticated())
        m_appState->offerStatus(m_mainWindow->stealthStatusHint());
    if (!m_globalHotKeyInstalled) m_appState->offerStatus(globalHotKeyHint);
}

void AppDelegate::applicationDidBecomeActive()
{
    m_mainWindow->reapplyStealth();
    if (!m_didFinishLaunching) return;
    m_mainWindow->refreshOverlayPresence();
    refreshAfterActivation();
}

QCoro::Task<> AppDelegate::refreshAfterActivation()
{
    QPointer self(this);
    // What changed on the machine while the user was away (a sound server started, a session switched)
    // shows in the diagnostics and the permission hint, which follows them.
    if (m_permissionDiagnostics) m_permissionDiagnostics->refresh();
    if (!m_settings->useCloudAssist() || !m_auth->isLoggedIn()) co_return;
    co_await m_auth->refreshIfNeeded();
    if (!self) co_return;
    // Coming back to the front is no news: what the user's action says (a capture under way) stays.
    m_appState->refreshStatusOnItsOwn();
}

void AppDelegate::handleIncomingUrl(const QString &rawUrl)
{
    if (!isQuilletUrl(rawUrl)) {
        qCInfo(lcApp) << "ignoring a URL of another scheme";
        return;
    }
    m_mainWindow->bringToFront();
    completeSignIn(rawUrl);
}

QCoro::Task<> AppDelegate::completeSignIn(QString rawUrl)
{
    QPointer self(this);
    const auto outcome = co_await m_browserSignIn->handleCallback(rawUrl);
    if (!self) co_return;
    if (!outcome) {
        // The poll may have finished the sign-in before the browser's link arrived: that is no failure.
        if (outcome.error().kind == BrowserAuthError::Kind::invalidCallback && m_auth->isAuthenticated()) {
            m_appState->refreshStatus();
        } else {
            m_appState->setStatus(outcome.error().description());
            m_auth->noteSignInLinkFailed(outcome.error().description()); // signed out, the overlay is hidden
        }
        co_return;
    }
    m_appState->setStatus(QStringLiteral("Signed in successfully."));
    m_appState->refreshStatus();
}

void AppDelegate::checkForUpdates()
{
    // Only a check that starts: the overlay then steps down before its outcome shows, whatever it is.
    if (!m_updates->canCheckForUpdates()) return;
    m_updateGate->prepareForManualCheck();
    m_updates->checkForUpdates(true);
}

void AppDelegate::performMenuAction(AppShortcutAction action)
{
    m_shortcuts->perform(action);
}

void AppDelegate::applicationShouldHandleReopen()
{
    m_mainWindow->bringToFront();
}

void AppDelegate::requestTermination(TerminationKind kind)
{
    if (m_terminating && kind == TerminationKind::orderly) return;
    if (kind == TerminationKind::forced) {
        // A signal or the session's end cannot be refused; a quit already waiting for its save gives way.
        if (m_forcedTermination) return;
        m_forcedTermination = true;
    }
    m_terminating = true;
    terminate(kind);
}

QCoro::Task<bool> AppDelegate::saveMeetings()
{
    QPointer self(this);
    // A start, pause or end under way (an account switch ends the meeting) finishes first: its capture stop
    // must not run twice at once. A forced quit stops waiting for this save after its deadline, so the wait
    // also ends when the coordinator goes with the app; otherwise the frames would stay suspended for good.
    while (m_interviews->transitioning()) {
        SignalOrDestroyed transitioned(m_interviews, &InterviewCoordinator::transitioningChanged);
        co_await transitioned;
        if (!self) co_return false;
    }
    if (m_interviews->isActive()) {
        m_appState->cancelInterviewAssist();
        co_await m_appState->listening().finishMeetingCapture();
        if (!self) co_return false;
    }
    co_return co_await m_interviews->flushForTermination();
}

QCoro::Task<> AppDelegate::terminate(TerminationKind kind)
{
    QPointer self(this);
    if (m_interviews->isActive() || m_interviews->hasUnsavedMeetings()) {
        if (kind == TerminationKind::forced) {
            // The process goes whatever happens: the meeting gets a bounded time to reach the disk, and a
            // record left unfinished is offered for recovery at the next launch.
            const HardTimeoutOperation<bool> saving = [this](CancelToken) { return saveMeetings(); };
            const auto saved = co_await withHardTimeout<bool>(m_platform.clock, forcedSaveWaitMs, saving);
            if (!self) co_return;
            if (!saved.value.value_or(false)) qCWarning(lcApp) << "quitting with a meeting not fully saved";
        } else {
            // Asked by the user: a live meeting, and any meeting not yet written, is saved before the app
            // goes, however long that takes; a save that fails keeps the app open.
            const bool saved = co_await saveMeetings();
            if (!self || m_forcedTermination) co_return;
            if (!saved) {
                m_terminating = false;
                m_navigation->show(OverlayNavigation::Destination::Meetings);
                m_mainWindow->bringToFront();
                co_return;
            }
        }
    }
    if (m_auth->refreshInFlight()) {
        // The server has already replaced the refresh token: its answer must be stored before the app goes,
        // or the next launch starts signed out. A hung answer does not hold the quit for long.
        AuthService &auth = *m_auth;
        const HardTimeoutOperation<std::expected<void, AuthError>> settling = [&auth](CancelToken) {
            return auth.refresh(QStringLiteral("quit"));
        };
        co_await withHardTimeout<std::expected<void, AuthError>>(m_platform.clock, quitRefreshWaitMs, settling);
        if (!self) co_return;
    }
    qCInfo(lcApp) << "quitting";
    m_permissionSetup->noteAppTermination();
    m_hotKeys->unregisterMonitors();
    m_usage->appWillTerminate();
    QCoreApplication::quit();
}
