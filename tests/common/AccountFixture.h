#pragma once

#include "FakeSecretStore.h"
#include "TestEnvironment.h"

#include "account/AuthService.h"
#include "account/BrowserAuthService.h"
#include "devcloud/AccountRoutes.h"
#include "devcloud/DevCloudServer.h"
#include "platform/BrowserLauncher.h"
#include "platform/NetworkReachability.h"
#include "platform/UserDefaults.h"
#include "settings/APIKeysStorage.h"
#include "settings/KeychainStorage.h"
#include "settings/SettingsStore.h"
#include "support/VirtualClock.h"

#include <QNetworkAccessManager>

#include <memory>

// A browser that loads the sign-in page and keeps the link it is sent back to, as a desktop browser
// would hand it to the app; `visit` false stands for a redirect that never reaches the app, `dismissed` for the
// user closing the desktop's app chooser.
class FollowingBrowser final : public BrowserLauncher {
public:
    explicit FollowingBrowser(QNetworkAccessManager &network)
        : m_network(network)
    {
    }
    bool visit = true;
    bool starts = true;
    bool dismissed = false;
    QUrl openedPage;
    QList<QUrl> openedPages; // every page opened, in order
    QString callback;

    void open(const QUrl &url, QObject *context, BrowserOpened done) override;
    // Loads the page as a browser would and keeps the link it is sent back to, as when the user opens its
    // address by hand.
    void follow(const QUrl &url);

private:
    QNetworkAccessManager &m_network;
};

class FakeReachability final : public NetworkReachability {
public:
    bool online = true;
    bool isOnline() const override { return online; }
    void set(bool value)
    {
        online = value;
        emit onlineChanged(value);
    }
};

// The account service against an in-process cloud stand-in, with a private defaults file, an in-memory
// secret store and a virtual clock.
struct AccountFixture {
    // What timing harnesses put in place of the virtual clock and the fixture's own network access.
    struct Options {
        Clock *clock = nullptr;
        QNetworkAccessManager *network = nullptr;
    };

    TestEnvironment environment;
    devcloud::DevCloudServer cloud;
    devcloud::AccountState *account = nullptr;
    VirtualClock clock{QDateTime::currentDateTimeUtc()};
    Clock &serviceClock; // the clock the services run on: `clock` unless the options name another

private:
    QNetworkAccessManager m_ownNetwork;

public:
    QNetworkAccessManager &network;
    FollowingBrowser browser{network};
    FakeReachability reachability;
    std::unique_ptr<UserDefaults> defaults;
    FakeSecretStore secrets;
    std::unique_ptr<KeychainStorage> keychain;
    std::unique_ptr<APIKeysStorage> apiKeys;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<BrowserAuthService> browserSignIn;

    AccountFixture();
    explicit AccountFixture(Options options);
    ~AccountFixture();
    // A new AuthService (and the rest) over the same files and secrets, as at a relaunch.
    void relaunch();
    // Signs in through the callback path and waits until done.
    bool signIn();
    std::expected<void, BrowserAuthError> deliverCallback(const QString &url);
    // The cloud refuses the session: the refresh itself, or a request after a refresh (answered 401 twice).
    void refuseSession(bool afterRefresh);
    // Lets virtual time pass in steps while the network does its work, until `condition` holds.
    bool advanceUntil(const std::function<bool()> &condition, int stepMs = 50);
};
