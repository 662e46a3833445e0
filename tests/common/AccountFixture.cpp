/*
 * Runs the account services against an in-process cloud and plays the user's browser. The
 * constructor starts the cloud, then relaunch() builds the service chain. A sign-in flows from the
 * services to the browser, whose redirect target lands in `callback`, and from there through
 * deliverCallback() back to the services. Waiting runs the event loop, and advanceUntil() also
 * moves the virtual clock.
 */
#include "AccountFixture.h"

#include "TestWaits.h"

#include "devcloud/StandardRoutes.h"

#include <QNetworkReply>
#include <QTest>

#include <QCoroTask>

void FollowingBrowser::open(const QUrl &url, QObject *, BrowserOpened done)
{
    openedPage = url;
    openedPages.append(url);
    if (!starts) {
        done(std::unexpected(BrowserOpenError{url, QStringLiteral("no browser")}));
        return;
    }
    if (dismissed) {
        done(BrowserOpenOutcome::cancelled);
        return;
    }
    done(BrowserOpenOutcome::opened);
    if (visit) follow(url);
}

void FollowingBrowser::follow(const QUrl &url)
{
    QNetworkRequest request(url);
    // Left to follow the redirect, Qt would deliver the target's reply, and the Location header
    // read below would be lost.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        callback = QString::fromUtf8(reply->rawHeader("Location"));
        reply->deleteLater();
    });
}

AccountFixture::AccountFixture()
    : AccountFixture(Options{})
{
}

// Both references bind to members declared before them, and `browser` is declared after `network`
// because it is built from it; keep that order in the struct.
AccountFixture::AccountFixture(Options options)
    : serviceClock(options.clock ? *options.clock : clock)
    , network(options.network ? *options.network : m_ownNetwork)
{
    devcloud::installStandardRoutes(cloud);
    account = cloud.findChild<devcloud::AccountState *>();
    cloud.listen();
    CloudConfig::overrideBuiltInAddresses(cloud.baseUrl());
    relaunch();
}

AccountFixture::~AccountFixture()
{
    CloudConfig::overrideBuiltInAddresses(QString());
}

void AccountFixture::relaunch()
{
    // Dependents go before what they were given references to. `secrets` and the defaults file
    // stay, so the new services find the earlier session's data; pointers to the old services are
    // stale afterwards.
    browserSignIn.reset();
    auth.reset();
    settings.reset();
    apiKeys.reset();
    keychain.reset();
    defaults = std::make_unique<UserDefaults>(environment.configHome() + "/defaults.json");
    keychain = std::make_unique<KeychainStorage>(secrets, *defaults);
    apiKeys = std::make_unique<APIKeysStorage>(*keychain, *defaults);
    settings = std::make_unique<SettingsStore>(*defaults, *apiKeys);
    auth = std::make_unique<AuthService>(*settings, *keychain, *defaults, network, serviceClock);
    browserSignIn = std::make_unique<BrowserAuthService>(*auth, *settings, *keychain, network, browser, serviceClock);
    auth->setBrowserSignIn(browserSignIn.get());
}

bool AccountFixture::signIn()
{
    // The first poll must not race the page's approval: this sign-in goes through the callback.
    cloud.script({.method = "POST", .path = "/v1/auth/mac/complete", .status = 202});
    auto task = browserSignIn->signIn();
    if (!QTest::qWaitFor([this] { return !browser.callback.isEmpty(); }, scaledWaitMs(10000))) return false;
    const auto handled = deliverCallback(browser.callback);
    const auto outcome = QCoro::waitFor(task);
    // Emptied so that the next sign-in waits for its own link instead of taking this one.
    browser.callback.clear();
    if (!handled) qWarning() << "callback failed:" << handled.error().description();
    if (!outcome) qWarning() << "sign-in failed:" << outcome.error().description();
    return handled.has_value() && outcome.has_value();
}

std::expected<void, BrowserAuthError> AccountFixture::deliverCallback(const QString &url)
{
    // A callback that arrives while a poll is in flight waits in 50 ms steps of the virtual clock.
    auto handling = browserSignIn->handleCallback(url);
    advanceUntil([&] { return handling.isReady(); }, BrowserAuthService::exchangeWaitMs);
    return QCoro::waitFor(handling);
}

void AccountFixture::refuseSession(bool afterRefresh)
{
    if (afterRefresh) {
        for (int i = 0; i < 2; ++i)
            cloud.script({.method = "GET", .path = "/v1/auth/me", .status = 401});
        auth->authorizedData(QNetworkRequest(Http::join(auth->baseURL(), "v1/auth/me")), "GET");
    } else {
        // With no refresh token left on the cloud's side, the refresh itself is refused.
        account->refreshTokens.clear();
        auth->refresh("proactive");
    }
}

bool AccountFixture::advanceUntil(const std::function<bool()> &condition, int stepMs)
{
    // Checking before advancing means no virtual time passes when the condition already holds.
    // With an unscaled step of 50, a condition that needs 120 ms holds on the third poll, at 150.
    // The overall limit is real time, not virtual.
    return QTest::qWaitFor(
        [&] {
            if (condition()) return true;
            clock.advance(scaledStepMs(stepMs));
            return condition();
        },
        scaledWaitMs(20'000));
}
