/*
 * Shows either the overlay or the welcome window, following the signed-in state. After start(),
 * each change of the account is passed through the event loop to signedInChanged(), which hides
 * the welcome window and fronts the overlay, or hides the overlay and calls show(). The window and
 * its QML engine are built by the first show() that needs them and then reused; the window reads
 * its texts from the WelcomeWindowState made in the constructor.
 */
#include "overlay/WelcomeWindowController.h"

#include "account/AuthService.h"
#include "overlay/MainWindowController.h"
#include "overlay/OverlayNavigation.h"
#include "overlay/WelcomeWindowState.h"
#include "support/Logging.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>

WelcomeWindowController::WelcomeWindowController(AuthService &auth, BrowserAuthService &signIn,
                                                 MainWindowController &windowController, OverlayNavigation &navigation,
                                                 BrowserLauncher &browser, QString siteUrl, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_windowController(windowController)
    , m_navigation(navigation)
    , m_state(new WelcomeWindowState(auth, signIn, browser, std::move(siteUrl), this))
{
}

WelcomeWindowController::~WelcomeWindowController()
{
    // The window has no QObject parent, while the engine and the state are children deleted after
    // this body. The window's QML depends on both, so it has to go first; an empty QPointer makes
    // this a no-op.
    delete m_window;
}

QQmlEngine &WelcomeWindowController::engine()
{
    // Made with the window: most launches never show it, and an engine costs start-up time and memory.
    if (!m_engine) {
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    return *m_engine;
}

QSizeF WelcomeWindowController::contentSize(std::optional<QSizeF> visibleArea)
{
    // Without a screen the full size is used. Otherwise 40 pixels stay free in width and 60 in
    // height: an area of 900 by 600 gives 860 by 540, one of 1920 by 1080 the full 1000 by 620.
    if (!visibleArea) return {1000, 620};
    return {std::min<qreal>(visibleArea->width() - 40, 1000), std::min<qreal>(visibleArea->height() - 60, 620)};
}

void WelcomeWindowController::start()
{
    // A repeated start() replaces the connection instead of doubling it, and clearing the last
    // state lets the current value be handled again.
    disconnect(m_following);
    m_lastSignedIn.reset();
    // The state is read when the queued call runs, not when the signal fires, so a sign-out and
    // sign-in within one turn are both seen as signed in and change nothing.
    const auto deliver = [this] {
        QMetaObject::invokeMethod(
            this, [this] { signedInChanged(m_auth.isAuthenticated()); }, Qt::QueuedConnection);
    };
    m_following = connect(&m_auth, &AuthService::isAuthenticatedChanged, this, deliver);
    deliver();
}

void WelcomeWindowController::signedInChanged(bool signedIn)
{
    // An empty optional equals neither true nor false, so the first value after start() gets
    // through.
    if (m_lastSignedIn == signedIn) return;
    m_lastSignedIn = signedIn;
    if (signedIn) {
        if (m_window) m_window->hide();
        m_navigation.back();
        m_windowController.bringToFront();
        return;
    }
    m_navigation.back();
    m_windowController.hideOverlay();
    show();
}

void WelcomeWindowController::show()
{
    if (m_auth.isAuthenticated()) return;
    m_windowController.hideOverlay();
    // Empty before the first use, after a failed load and once the window has been destroyed; in
    // each case it is built anew.
    if (!m_window) {
        QQmlComponent component(&engine(), QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Overlay/WelcomeWindow.qml")));
        QObject *root =
            component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue(m_state)}});
        m_window = qobject_cast<QQuickWindow *>(root);
        if (!m_window) {
            qCCritical(lcOverlay) << "welcome window failed to load:" << component.errorString();
            delete root;
            return;
        }
        QScreen *screen = QGuiApplication::primaryScreen();
        const QSizeF size =
            contentSize(screen ? std::optional<QSizeF>(screen->availableGeometry().size()) : std::nullopt);
        m_window->setMinimumSize(minimumSize.toSize());
        m_window->resize(size.toSize());
        if (screen) {
            // Centred with the size the window really has, inside the area left free by panels,
            // which need not begin at 0,0.
            QRect frame(QPoint(), m_window->size());
            frame.moveCenter(screen->availableGeometry().center());
            m_window->setPosition(frame.topLeft());
        }
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}
