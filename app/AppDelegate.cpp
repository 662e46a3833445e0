#include "app/AppDelegate.h"

#include "app/AppState.h"
#include "app/IncomingUrl.h"
#include "app/LegacyBrandMigration.h"
#include "overlay/MainWindowController.h"
#include "overlay/MenuBarController.h"
#include "platform/AppPaths.h"
#include "settings/KeychainStorage.h"
#include "settings/ModeFileStore.h"
#include "settings/ModeStore.h"
#include "settings/SettingsStore.h"
#include "support/Clock.h"
#include "support/Logging.h"

#include <QCoreApplication>

namespace {
QPointer<AppDelegate> currentDelegate;
}

AppDelegate::AppDelegate(UserDefaults &defaults, KeychainStorage &keychain, APIKeysStorage &apiKeys, Clock &clock,
                         QObject *parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_clock(clock)
    , m_menuBar(new MenuBarController(this))
    , m_mainWindow(new MainWindowController(this))
{
    // Data of the former name moves before anything reads the defaults, the secrets or the app folder.
    LegacyBrandMigration::run(defaults, keychain, AppPaths::dataBaseDir());
    m_settings = new SettingsStore(defaults, apiKeys, this);
    m_modes = new ModeStore(defaults, this);
    m_modeFiles = new ModeFileStore(ModeFileStore::defaultLibraryFolder(), this);
    m_appState = new AppState(this);
    connect(m_modes, &ModeStore::statusLineRequested, m_appState, &AppState::setStatus);
}

AppDelegate::~AppDelegate() = default;

AppDelegate *AppDelegate::current()
{
    return currentDelegate;
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_keychain.migrateLegacySessionIfNeeded();
    currentDelegate = this;
    m_didFinishLaunching = true;
    m_menuBar->install([this] { requestTermination(); });
    m_mainWindow->installOverlay(*m_appState, !m_menuBar->isInstalled());
    m_clock.schedule(deferredLaunchDelayMs, this, [this] { runDeferredLaunchTask(); });
}

void AppDelegate::runDeferredLaunchTask()
{
    m_mainWindow->bringToFront();
    m_appState->refreshStatus();
}

void AppDelegate::handleIncomingUrl(const QString &rawUrl)
{
    if (!isQuilletUrl(rawUrl)) {
        qCInfo(lcApp) << "ignoring a URL of another scheme";
        return;
    }
    m_mainWindow->bringToFront();
    // Browser sign-in is not part of this build yet, so no callback can complete one.
    m_appState->setStatus(QStringLiteral("Sign in with the browser is not available in this build yet."));
}

void AppDelegate::applicationShouldHandleReopen()
{
    m_mainWindow->bringToFront();
}

void AppDelegate::requestTermination()
{
    qCInfo(lcApp) << "quitting";
    QCoreApplication::quit();
}
