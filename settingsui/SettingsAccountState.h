#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class AuthService;
class CheckForUpdatesViewModel;
class SettingsWindowController;

// The account page: who is signed in, browser sign-in and sign-out with their outcome, account
// creation, the running version and the manual update check. The account itself is the account
// service's; this page only starts its operations and words their outcome.
class SettingsAccountState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings workspace")
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY accountChanged)
    Q_PROPERTY(QString profileTitle READ profileTitle NOTIFY accountChanged)
    Q_PROPERTY(QString profileSubtitle READ profileSubtitle NOTIFY accountChanged)
    Q_PROPERTY(bool showsProfileSubtitle READ showsProfileSubtitle NOTIFY accountChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusChanged)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY statusChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY statusChanged)
    Q_PROPERTY(QString signedOutExplanation READ signedOutExplanation CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(CheckForUpdatesViewModel *updates READ updates CONSTANT)
public:
    static inline const QString explanation =
        QStringLiteral("Sign in to get answers from Quillet Cloud and to keep your documents in sync.");

    SettingsAccountState(SettingsWindowController &controller, QObject *parent = nullptr);

    // The profile's title: the display name when there is one (even empty), else the e-mail, else
    // "Signed in"; the e-mail goes below it only when both are there.
    static QString profileTitle(const std::optional<QString> &displayName, const std::optional<QString> &email);
    static std::optional<QString> profileSubtitle(const std::optional<QString> &displayName,
                                                  const std::optional<QString> &email);
    static bool isErrorText(const QString &message);
    static QString versionText(const QString &version);
    // The account-creation page under the web address; only a web (http or https) address opens.
    static std::optional<QUrl> createAccountURL(const QString &webBase);

    bool isLoggedIn() const;
    QString profileTitle() const;
    QString profileSubtitle() const;
    bool showsProfileSubtitle() const;
    QString statusMessage() const { return m_statusMessage; }
    bool statusIsError() const { return isErrorText(m_statusMessage); }
    bool isBusy() const { return m_busy; }
    QString signedOutExplanation() const { return explanation; }
    QString versionText() const;
    CheckForUpdatesViewModel *updates() const { return m_updates; }

    // The page came on screen: the cloud's health is probed again.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void signInWithBrowser();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void createAccount();

signals:
    void accountChanged();
    void statusChanged();

private:
    QCoro::Task<> runSignIn();
    QCoro::Task<> runSignOut();
    void setStatus(const QString &message, bool busy);

    SettingsWindowController &m_controller;
    AuthService &m_auth;
    CheckForUpdatesViewModel *m_updates = nullptr;
    QString m_statusMessage;
    bool m_busy = false;
    bool m_signingIn = false;
};
