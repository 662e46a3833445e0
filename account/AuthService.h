#pragma once

#include "account/AuthModels.h"
#include "account/BrowserAuthService.h"
#include "support/CancelToken.h"
#include "support/Http.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <expected>
#include <memory>

class Clock;
class KeychainStorage;
class QJSEngine;
class QNetworkAccessManager;
class QQmlEngine;
class SettingsStore;
class UserDefaults;

// The signed-in account: a short-lived access token in memory, the refresh token in the secret store.
// Every cloud client takes its base address from baseURL() and a bearer token from validAccessToken()
// (or sends through authorizedData(), which recovers once from a refused token). Main thread only.
class AuthService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(QString email READ emailText NOTIFY profileChanged)
    Q_PROPERTY(QString userID READ userIDText NOTIFY profileChanged)
    Q_PROPERTY(QString displayName READ displayNameText NOTIFY profileChanged)
    Q_PROPERTY(QString signedInLabel READ signedInLabel NOTIFY profileChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(QString sessionEndedMessage READ sessionEndedMessageText NOTIFY sessionEndedMessageChanged)
    Q_PROPERTY(bool apiReachable READ apiReachable NOTIFY healthChanged)
    Q_PROPERTY(bool keyringLocked READ keyringLocked NOTIFY keyringChanged)
    Q_PROPERTY(bool unlockingKeyring READ unlockingKeyring NOTIFY keyringChanged)
    Q_PROPERTY(QString apiRegion READ apiRegionText NOTIFY healthChanged)
public:
    static constexpr qint64 refreshLeadSeconds = 300;
    static constexpr qint64 loopIntervalMs = 300'000;

    AuthService(SettingsStore &settings, KeychainStorage &keychain, UserDefaults &defaults,
                QNetworkAccessManager &network, Clock &clock, QObject *parent = nullptr);
    ~AuthService() override;

    static AuthService *shared();
    static AuthService *create(QQmlEngine *, QJSEngine *);
    static QString appBuild();

    void setBrowserSignIn(BrowserAuthService *browser) { m_browser = browser; }

    bool isAuthenticated() const { return m_isAuthenticated; }
    bool isLoggedIn() const { return m_isAuthenticated; }
    std::optional<QString> email() const { return m_email; }
    std::optional<QString> displayName() const { return m_displayName; }
    std::optional<QString> userID() const { return m_userID; }
    QString userIDText() const { return m_userID.value_or(QString()); }
    std::optional<QString> lastError() const { return m_lastError; }
    std::optional<QString> sessionEndedMessage() const { return m_sessionEndedMessage; }
    // The cloud refused the session (a refresh, or a request after a refresh, answered 401), until the next
    // sign-in or sign-out; what was under way then was not ended by the user.
    bool sessionEndedByServer() const { return m_sessionEndedByServer; }
    bool apiReachable() const { return m_apiReachable; }
    // The saved sign-in could not be read at start because the keyring is locked (until it is unlocked, or
    // the user signs in or out).
    bool keyringLocked() const { return m_keyringLocked; }
    bool unlockingKeyring() const { return m_unlockingKeyring; }
    std::optional<qint64> apiLatencyMs() const { return m_apiLatencyMs; }
    bool apiLLMConfigured() const { return m_apiLLMConfigured; }
    bool apiDeepgramConfigured() const { return m_apiDeepgramConfigured; }
    std::optional<bool> apiSTTConfigured() const { return m_apiSTTConfigured; }
    std::optional<QString> apiRegion() const { return m_apiRegion; }
    QString signedInLabel() const;

    QUrl baseURL() const;
    // The connection the account's requests go through; cloud clients send theirs through it too.
    QNetworkAccessManager &network() const { return m_network; }
    bool shouldRefreshAccessToken() const;

    QCoro::Task<std::expected<QString, AuthError>> validAccessToken();
    // Sends with the bearer token; a 401 answer refreshes once and sends once more. Every other status,
    // errors included, is the caller's to judge.
    QCoro::Task<std::expected<HttpResult, AuthError>> authorizedData(QNetworkRequest request, QByteArray verb,
                                                                     QByteArray body = {}, CancelToken token = {});
    // One refresh at a time: callers arriving while one runs share its outcome.
    QCoro::Task<std::expected<void, AuthError>> refresh(QString trigger);
    // Signs out on the server when it can and always here; false when the saved sign-in stayed in the
    // keyring (lastError says so).
    QCoro::Task<bool> logout();
    static inline const QString signOutKeptMessage =
        QStringLiteral("Signed out, but the keyring kept the saved sign-in, so Quillet would be signed in again at "
                       "the next start. Unlock the keyring, sign in and sign out again.");

    QCoro::Task<> syncOnLaunch();
    QCoro::Task<> refreshIfNeeded();
    QCoro::Task<> checkHealth();
    QCoro::Task<std::expected<void, AuthError>> adoptTokens(TokenResponse tokens);
    // An attempt given up for a newer one (a second press) ends with AuthError::abandoned: not for showing.
    QCoro::Task<std::expected<void, AuthError>> loginWithBrowser();
    QCoro::Task<std::expected<void, AuthError>> syncProfile();
    QCoro::Task<std::expected<void, AuthError>> registerDevice();
    QCoro::Task<std::expected<QString, AuthError>> fetchSTTTicket();
    void startProactiveRefreshLoop();
    void startDeviceHeartbeat();
    bool refreshLoopRunning() const { return m_refreshLoop != nullptr; }
    // A token refresh is on its way: quitting now would lose the rotated refresh token.
    bool refreshInFlight() const { return m_inFlightRefresh != nullptr; }
    bool heartbeatRunning() const { return m_heartbeatLoop != nullptr; }

    Q_INVOKABLE void signInWithBrowser(); // for views: runs loginWithBrowser and reports into lastError
    // A sign-in link the app was handed did not sign in: reported where sign-in failures are (the welcome window).
    void noteSignInLinkFailed(const QString &description) { setLastError(description); }
    // The browser sign-in the account signs in through, once set.
    BrowserAuthService *browserSignIn() const { return m_browser; }
    Q_INVOKABLE void signOut();
    // Unlocks the keyring (its prompt waits for the user; nothing else does) and then restores the saved
    // sign-in it held, as a start would.
    Q_INVOKABLE void unlockKeyring();

signals:
    void isAuthenticatedChanged();
    void profileChanged();
    void lastErrorChanged();
    void sessionEndedMessageChanged();
    void healthChanged();
    void keyringChanged();
    // The keyring was unlocked from here; what else waited for it may go on.
    void keyringUnlocked();
    // The central state redraws its status line for the signed-in or signed-out account.
    void statusRefreshRequested();

private:
    struct RefreshFlight;

    // QML reads optional texts as plain strings, empty when absent.
    QString emailText() const { return m_email.value_or(QString()); }
    QString displayNameText() const { return m_displayName.value_or(QString()); }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    QString sessionEndedMessageText() const { return m_sessionEndedMessage.value_or(QString()); }
    QString apiRegionText() const { return m_apiRegion.value_or(QString()); }

    QCoro::Task<> runRefresh(std::shared_ptr<RefreshFlight> flight, QString trigger);
    QCoro::Task<std::expected<void, AuthError>> performRefresh(QString trigger);
    QCoro::Task<> runLoop(CancelToken token, bool heartbeat);
    QCoro::Task<> runUnlockKeyring();
    void setKeyringState(bool locked, bool unlocking);
    // A request with the bearer token whose failed status is an error (no retry after a 401).
    QCoro::Task<std::expected<HttpResult, AuthError>> sendWithToken(QNetworkRequest http, QByteArray verb,
                                                                    QByteArray body = {});
    void persist(const TokenResponse &tokens);
    QString currentRefreshToken(); // the stored one, else the one kept in memory when storing failed
    void applyProfile(const QString &email, const QString &name, const QString &userID);
    bool clearSession();
    // The cloud refused the session (a refresh, or a request after a refresh, answered 401).
    void endRefusedSession(const QByteArray &body);
    // A session step (the launch's check, a refresh) failed: lastError says so.
    void noteFailedStep(const AuthError &error);
    void stopProactiveRefreshLoop();
    void stopDeviceHeartbeat();
    void setLastError(const std::optional<QString> &error);
    void setSessionEndedMessage(const std::optional<QString> &message);
    void setAuthenticated(bool authenticated);
    std::optional<AuthError> credentialsRefused(const QUrl &url) const;
    QNetworkRequest request(const QString &path, int timeoutMs) const;

    SettingsStore &m_settings;
    KeychainStorage &m_keychain;
    UserDefaults &m_defaults;
    QNetworkAccessManager &m_network;
    Clock &m_clock;
    QPointer<BrowserAuthService> m_browser;

    std::optional<QString> m_email;
    std::optional<QString> m_displayName;
    std::optional<QString> m_userID;
    std::optional<QString> m_lastError;
    std::optional<QString> m_sessionEndedMessage;
    bool m_sessionEndedByServer = false;
    quint64 m_signInAttempt = 0; // the newest browser sign-in; an older one's end is dropped
    bool m_apiReachable = false;
    std::optional<qint64> m_apiLatencyMs;
    bool m_apiLLMConfigured = false;
    bool m_apiDeepgramConfigured = false;
    std::optional<bool> m_apiSTTConfigured;
    std::optional<QString> m_apiRegion;
    bool m_isAuthenticated = false;
    bool m_keyringLocked = false;
    bool m_unlockingKeyring = false;

    QString m_accessToken;                   // never stored, never logged
    QString m_unsavedRefreshToken;           // only when the secret store refused it
    std::optional<qint64> m_accessExpiresAt; // milliseconds since 1970
    std::shared_ptr<RefreshFlight> m_inFlightRefresh;
    std::unique_ptr<CancelToken> m_refreshLoop;
    std::unique_ptr<CancelToken> m_heartbeatLoop;
};
