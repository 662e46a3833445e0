/*
 * Reduces the account's state, an unopened sign-in page and failed site links to the one message
 * the welcome window shows. said() picks a source by rank on each call, and message(), address()
 * and messageAccessibleName() derive their parts from that pick; only the link problem is stored
 * here. News from the account or the sign-in, and a changed link outcome, end in changed(), which
 * makes QML read the properties again.
 */
#include "overlay/WelcomeWindowState.h"

#include "account/AuthService.h"
#include "account/BrowserAuthService.h"
#include "platform/BrowserLauncher.h"

WelcomeWindowState::WelcomeWindowState(AuthService &auth, BrowserAuthService &signIn, BrowserLauncher &browser,
                                       QString siteUrl, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_signIn(signIn)
    , m_browser(browser)
    , m_siteUrl(std::move(siteUrl))
{
    // A keyring change keeps the link problem: it is outranked while the keyring is locked and
    // shows again after the unlock.
    connect(&auth, &AuthService::keyringChanged, this, &WelcomeWindowState::changed);
    const auto signInNews = [this] {
        m_linkProblem.clear();
        emit changed();
    };
    for (const auto signal : {&AuthService::lastErrorChanged, &AuthService::sessionEndedMessageChanged})
        connect(&auth, signal, this, signInNews);
    connect(&signIn, &BrowserAuthService::pageNotOpenedChanged, this, signInNews);
}

WelcomeWindowState::Said WelcomeWindowState::said() const
{
    if (m_auth.keyringLocked()) return {keyringLockedMessage};
    if (!m_linkProblem.isEmpty()) return {m_linkProblem, true};
    if (const QString page = m_signIn.pageNotOpened(); !page.isEmpty()) return {page, true};
    if (const auto error = m_auth.lastError(); error && !error->isEmpty()) return {*error};
    return {m_auth.sessionEndedMessage().value_or(QString())};
}

QString WelcomeWindowState::message() const
{
    const QString text = said().text;
    const auto byHand = BrowserOpenError::addressToOpenByHand(text);
    return byHand ? byHand->said : text;
}

QString WelcomeWindowState::address() const
{
    const auto byHand = BrowserOpenError::addressToOpenByHand(said().text);
    return byHand ? byHand->address : QString();
}

QString WelcomeWindowState::messageAccessibleName() const
{
    const QString shown = message();
    // Without this check a screen reader would be given a bare prefix although nothing is shown.
    if (shown.isEmpty()) return {};
    return (said().pageNotOpened ? QStringLiteral("Page not opened: ") : QStringLiteral("Sign-in error: ")) + shown;
}

void WelcomeWindowState::openSitePage(const QString &path)
{
    m_browser.open(QUrl(m_siteUrl + path), this, [this](const BrowserOpenResult &opened) {
        const QString problem = opened ? QString() : opened.error().description();
        // A page that opened yields an empty problem, so a working link clears an earlier failure,
        // while the same outcome twice sends no signal.
        if (problem == m_linkProblem) return;
        m_linkProblem = problem;
        emit changed();
    });
}

bool WelcomeWindowState::offersUnlock() const
{
    return m_auth.keyringLocked();
}

bool WelcomeWindowState::unlocking() const
{
    return m_auth.unlockingKeyring();
}

void WelcomeWindowState::unlockKeyring()
{
    m_auth.unlockKeyring();
}
