#pragma once

#include "account/AuthModels.h"
#include "account/BrowserSignInModels.h"
#include "support/CancelToken.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <expected>
#include <memory>

class AuthService;
class BrowserLauncher;
class Clock;
class KeychainStorage;
class QJSEngine;
class QNetworkAccessManager;
class QQmlEngine;
class SettingsStore;

// Signs in through the user's browser with an authorization code protected by PKCE. The tokens come
// either from the quillet://auth/callback link the sign-in page opens (exchanged for tokens), or, when
// that link never reaches the app, from polling the cloud for the approved attempt. Either way they are
// adopted by the account service before the waiting signIn() returns.
class BrowserAuthService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isWaiting READ isWaiting NOTIFY isWaitingChanged)
    Q_PROPERTY(QString pageNotOpened READ pageNotOpened NOTIFY pageNotOpenedChanged)
public:
    static constexpr qint64 attemptLimitMs = 300'000;
    static constexpr qint64 pollIntervalMs = 2'000;
    static constexpr qint64 exchangeWaitMs = 50;

    BrowserAuthService(AuthService &auth, SettingsStore &settings, KeychainStorage &keychain,
                       QNetworkAccessManager &network, BrowserLauncher &browser, Clock &clock,
                       QObject *parent = nullptr);
    ~BrowserAuthService() override;

    static BrowserAuthService *shared();
    static BrowserAuthService *create(QQmlEngine *, QJSEngine *);

    bool isWaiting() const { return m_pending != nullptr; }
    // While the attempt waits and its page did not open: says so, ending with the page's address for the user to
    // open by hand (the attempt waits for it as for any browser); empty otherwise.
    QString pageNotOpened() const;

    QCoro::Task<std::expected<TokenResponse, BrowserAuthError>> signIn();
    QCoro::Task<std::expected<void, BrowserAuthError>> handleCallback(QString rawUrl);
    Q_INVOKABLE void cancelPendingSignIn();

signals:
    void isWaitingChanged();
    void pageNotOpenedChanged();

private:
    struct Attempt;

    QCoro::Task<std::expected<void, BrowserAuthError>> startSession(QString state, QString challenge);
    QCoro::Task<std::expected<TokenResponse, BrowserAuthError>> exchangeToken(QString state, QString code,
                                                                              QString verifier);
    QCoro::Task<std::expected<std::optional<TokenResponse>, BrowserAuthError>>
    completeBrowserApproval(std::shared_ptr<Attempt> attempt, CancelToken token);
    QCoro::Task<> recoverBrowserHandoff(std::shared_ptr<Attempt> attempt);
    void cancelSession(const QString &state);
    // Ends the pending attempt (once): the waiting signIn() resumes with `outcome`.
    void finish(const std::shared_ptr<Attempt> &attempt, std::expected<TokenResponse, BrowserAuthError> outcome);
    void setPending(std::shared_ptr<Attempt> attempt);
    std::optional<BrowserAuthError> refusedAddress(const QUrl &url) const;

    AuthService &m_auth;
    SettingsStore &m_settings;
    KeychainStorage &m_keychain;
    QNetworkAccessManager &m_network;
    BrowserLauncher &m_browser;
    Clock &m_clock;
    std::shared_ptr<Attempt> m_pending;
    bool m_exchanging = false;
    quint64 m_signInGeneration = 0; // the newest sign-in; an older one being started gives way
};
