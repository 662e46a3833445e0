#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSizeF>

#include <optional>

class AuthService;
class BrowserAuthService;
class BrowserLauncher;
class MainWindowController;
class WelcomeWindowState;
class OverlayNavigation;
class QQmlEngine;

// While nobody is signed in the overlay stays hidden and an ordinary window offers sign-in through the
// browser. Follows the account for the whole run: signing out brings the welcome window, signing in puts
// it away and brings the overlay back.
class WelcomeWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr QSizeF minimumSize{800, 500};

    // `siteUrl` is the product web site the Privacy and Help links open pages of, in `browser`; `signIn` is the
    // browser sign-in the window starts.
    WelcomeWindowController(AuthService &auth, BrowserAuthService &signIn, MainWindowController &windowController,
                            OverlayNavigation &navigation, BrowserLauncher &browser, QString siteUrl,
                            QObject *parent = nullptr);
    ~WelcomeWindowController() override;

    // Starts following the signed-in state; its current value is handled on the next event-loop turn.
    void start();
    // Opens or fronts the welcome window while signed out.
    void show();
    bool isVisible() const { return m_window && m_window->isVisible(); }
    QQuickWindow *window() const { return m_window; }
    WelcomeWindowState &state() const { return *m_state; }

    // The window's size on a screen with the given visible area.
    static QSizeF contentSize(std::optional<QSizeF> visibleArea);

private:
    void signedInChanged(bool signedIn);
    QQmlEngine &engine();

    AuthService &m_auth;
    MainWindowController &m_windowController;
    OverlayNavigation &m_navigation;
    WelcomeWindowState *m_state;
    QQmlEngine *m_engine = nullptr;
    QPointer<QQuickWindow> m_window;
    std::optional<bool> m_lastSignedIn;
    QMetaObject::Connection m_following;
};
