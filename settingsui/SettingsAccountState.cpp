/*
 * Backs the account page by exposing the auth service's state to QML and running sign-in and
 * sign-out as coroutines. Profile text is read from the service on each call, and the service's
 * change signals are relayed as accountChanged. The message and the busy flag change together in
 * setStatus(), and the busy flag keeps a second sign-in or sign-out from starting while one waits.
 * The page may be destroyed during such a wait, so each coroutine checks a guarded pointer before
 * it touches a member again.
 */
#include "settingsui/SettingsAccountState.h"

#include "account/AuthService.h"
#include "platform/BrowserLauncher.h"
#include "settings/SettingsStore.h"
#include "settingsui/CheckForUpdatesViewModel.h"
#include "settingsui/SettingsWindowController.h"
#include "support/Logging.h"
#include "support/Text.h"

#include <QPointer>

// The controller and its auth service are held by reference, so both must outlive this object.
SettingsAccountState::SettingsAccountState(SettingsWindowController &controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_auth(controller.auth())
    , m_updates(
          new CheckForUpdatesViewModel(controller.pages().updater, controller.pages().prepareForManualCheck, this))
{
    connect(&m_auth, &AuthService::isAuthenticatedChanged, this, &SettingsAccountState::accountChanged);
    connect(&m_auth, &AuthService::profileChanged, this, &SettingsAccountState::accountChanged);
    // While this page's sign-in waits, a sign-in page that did not open is given here to open by hand.
    if (BrowserAuthService *signIn = m_auth.browserSignIn())
        connect(signIn, &BrowserAuthService::pageNotOpenedChanged, this, [this, signIn] {
            // Ignored unless this page's own sign-in is waiting. Busy stays true because a page
            // that did not open does not end the wait.
            if (m_signingIn) setStatus(signIn->pageNotOpened(), true);
        });
}

QString SettingsAccountState::profileTitle(const std::optional<QString> &displayName,
                                           const std::optional<QString> &email)
{
    if (displayName) return *displayName;
    if (email) return *email;
    return QStringLiteral("Signed in");
}

std::optional<QString> SettingsAccountState::profileSubtitle(const std::optional<QString> &displayName,
                                                             const std::optional<QString> &email)
{
    if (displayName && email) return email;
    return std::nullopt;
}

bool SettingsAccountState::isErrorText(const QString &message)
{
    // Judged by wording alone, in any letter case: "Network Error" counts as an error, "Signed
    // out" does not.
    return Text::lowercased(message).contains(QLatin1String("error"));
}

QString SettingsAccountState::versionText(const QString &version)
{
    return QStringLiteral("Version ") + (version.isEmpty() ? QStringLiteral("\u2014") : version);
}

std::optional<QUrl> SettingsAccountState::createAccountURL(const QString &webBase)
{
    // Strict parsing rejects malformed text instead of repairing it. An empty base leaves
    // "/register", which is a valid relative URL but has no scheme or host, so the test below
    // refuses it.
    const QUrl url(webBase + QStringLiteral("/register"), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool SettingsAccountState::isLoggedIn() const
{
    return m_auth.isLoggedIn();
}

QString SettingsAccountState::profileTitle() const
{
    return profileTitle(m_auth.displayName(), m_auth.email());
}

QString SettingsAccountState::profileSubtitle() const
{
    return profileSubtitle(m_auth.displayName(), m_auth.email()).value_or(QString());
}

bool SettingsAccountState::showsProfileSubtitle() const
{
    return profileSubtitle(m_auth.displayName(), m_auth.email()).has_value();
}

QString SettingsAccountState::versionText() const
{
    return versionText(m_controller.pages().version);
}

void SettingsAccountState::appear()
{
    m_auth.checkHealth();
}

void SettingsAccountState::signInWithBrowser()
{
    if (m_busy) return;
    // The coroutine runs at once up to its first wait, so busy is already set when this call
    // returns. The task is not kept; the outcome arrives through statusChanged.
    runSignIn();
}

void SettingsAccountState::signOut()
{
    if (m_busy) return;
    runSignOut();
}

void SettingsAccountState::createAccount()
{
    const std::optional<QUrl> page = createAccountURL(m_controller.settings().resolvedCloudWebURL());
    if (!page) {
        qCWarning(lcSettings) << "the web address does not form a web page; account creation not opened";
        return;
    }
    if (BrowserLauncher *browser = m_controller.pages().browser)
        browser->open(*page, this, [this](const BrowserOpenResult &opened) {
            if (!opened) setStatus(opened.error().description(), false);
        });
}

QCoro::Task<> SettingsAccountState::runSignIn()
{
    QPointer self(this);
    // Blanks the previous outcome, so an old failure does not stay on screen during the new
    // attempt.
    setStatus(QString(), true);
    // Set before the wait, because the notice of a page that did not open has to be accepted while
    // it lasts.
    m_signingIn = true;
    const auto outcome = co_await m_auth.loginWithBrowser();
    if (!self) co_return;
    // Cleared before the outcome is worded, so a later notice from the browser sign-in cannot
    // overwrite it.
    m_signingIn = false;
    if (!outcome) {
        setStatus(outcome.error().description(), false);
        co_return;
    }
    // The account service asks the central state to redraw its status line for the new account.
    setStatus(QStringLiteral("Signed in as %1.").arg(m_auth.signedInLabel()), false);
}

QCoro::Task<> SettingsAccountState::runSignOut()
{
    QPointer self(this);
    // Only the busy flag changes here: unlike sign-in, the current message stays until the outcome
    // is known.
    setStatus(m_statusMessage, true);
    const bool cleared = co_await m_auth.logout();
    if (!self) co_return;
    // A false result shows the service's own message instead of claiming that the user is signed
    // out.
    setStatus(cleared ? QStringLiteral("Signed out") : AuthService::signOutKeptMessage, false);
}

void SettingsAccountState::setStatus(const QString &message, bool busy)
{
    // One signal covers both values, so both are stored before it is emitted; an unchanged pair
    // emits nothing.
    if (m_statusMessage == message && m_busy == busy) return;
    m_statusMessage = message;
    m_busy = busy;
    emit statusChanged();
}
