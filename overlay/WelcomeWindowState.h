#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AuthService;
class BrowserAuthService;
class BrowserLauncher;

// What the welcome window says besides its sign-in button: why the user is signed out, and, when a locked
// keyring is what keeps the saved sign-in from being read, the offer to unlock it.

class WelcomeWindowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the welcome window controller")
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString messageAccessibleName READ messageAccessibleName NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(bool offersUnlock READ offersUnlock NOTIFY changed)
    Q_PROPERTY(bool unlocking READ unlocking NOTIFY changed)
    Q_PROPERTY(QString unlockLabel READ unlockLabel NOTIFY changed)
public:
    static inline const QString keyringLockedMessage =
        QStringLiteral("Your keyring is locked, so Quillet cannot read your saved sign-in. Unlock it to carry on "
                       "where you left off, or sign in again.");
    static inline const QString unlockText = QStringLiteral("Unlock keyring");
    static inline const QString waitingText = QStringLiteral("Waiting for the keyring\u2026");

    // The Privacy and Help links open pages of `siteUrl` in `browser`; `signIn` is the browser sign-in the
    // window's button starts.
    WelcomeWindowState(AuthService &auth, BrowserAuthService &signIn, BrowserLauncher &browser, QString siteUrl,
                       QObject *parent = nullptr);

    // The locked keyring first (the one thing the user can mend here), then a link that opened no page, then a
    // waiting sign-in whose page did not open, then the last failure, then the cloud's reason for ending the
    // session. A link's problem gives way once the sign-in has news of its own. A page that did not open is told
    // up to its address, which `address` gives apart, to be selected and copied.
    QString message() const;
    // The message as a screen reader names it: a page that did not open is no sign-in error.
    QString messageAccessibleName() const;
    // The address of a page that did not open, for the user to open by hand; empty when there is none.
    QString address() const;
    bool offersUnlock() const;
    bool unlocking() const;
    QString unlockLabel() const { return unlocking() ? waitingText : unlockText; }
    Q_INVOKABLE void unlockKeyring();
    Q_INVOKABLE void openSitePage(const QString &path);

signals:
    void changed();

private:
    struct Said {
        QString text; // the address included
        bool pageNotOpened = false;
    };
    // What there is to say.
    Said said() const;

    AuthService &m_auth;
    BrowserAuthService &m_signIn;
    BrowserLauncher &m_browser;
    QString m_siteUrl;
    QString m_linkProblem;
};
