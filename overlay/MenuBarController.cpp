/*
 * Puts an icon with a context menu in the desktop's tray and turns menu choices into calls to the
 * callbacks it was given. install() builds the menu and icon together the first time a tray host
 * is there, then sets visibility for the stealth value on each call. The command menu is read
 * while the menu is built, so it has to be set before install(). The update callbacks may come
 * later, because they are looked up each time the menu opens.
 */
#include "overlay/MenuBarController.h"

#include "overlay/OverlayWidgetLook.h"
#include "overlay/StealthPresence.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

MenuBarController::MenuBarController(std::function<void(AppShortcutAction)> perform, std::function<void()> quit,
                                     QObject *parent)
    : QObject(parent)
    , m_perform(std::move(perform))
    , m_quit(std::move(quit))
{
}

// Defined here because the header only forward-declares QMenu, and the unique_ptr needs the full
// type to delete it.
MenuBarController::~MenuBarController() = default;

bool MenuBarController::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

std::unique_ptr<QMenu> MenuBarController::buildMenu()
{
    auto menu = std::make_unique<QMenu>();
    // The overlay's dark menus, not the desktop's light ones.
    OverlayWidgetLook::apply(*menu);
    // Menu actions run after the menu has closed.
    const auto later = [this](AppShortcutAction action) {
        // The action is captured by value because the slot outlives this call. With `this` as
        // context, a queued call is dropped if the controller is destroyed first.
        return [this, action] {
            QMetaObject::invokeMethod(
                this, [this, action] { m_perform(action); }, Qt::QueuedConnection);
        };
    };
    if (m_commands) {
        presentCommandsInTray(*m_commands);
        OverlayWidgetLook::apply(*m_commands);
        // addMenu() does not take ownership, so the command menu must outlive its use here.
        menu->addMenu(m_commands);
        menu->addSeparator();
    }
    connect(menu->addAction(AppShortcutActions::menuTitle(AppShortcutAction::bringToFront)), &QAction::triggered, this,
            later(AppShortcutAction::bringToFront));
    connect(menu->addAction(AppShortcutActions::menuTitle(AppShortcutAction::openSettings)), &QAction::triggered, this,
            later(AppShortcutAction::openSettings));
    QAction *updates = menu->addAction(QStringLiteral("Check for Updates\u2026"));
    updates->setEnabled(canCheckForUpdates());
    connect(menu.get(), &QMenu::aboutToShow, updates, [this, updates] { updates->setEnabled(canCheckForUpdates()); });
    connect(updates, &QAction::triggered, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Asked again because the answer may have changed since the menu opened. It is
                // also false while either callback is empty.
                if (canCheckForUpdates()) m_checkForUpdates();
            },
            Qt::QueuedConnection);
    });
    menu->addSeparator();
    QAction *quit = menu->addAction(QStringLiteral("Quit Quillet"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, this, [this] { m_quit(); });
    return menu;
}

void MenuBarController::presentCommandsInTray(QMenu &commands)
{
    for (QAction *entry : commands.actions()) {
        if (entry->isSeparator()) continue;
        // The tray has its own "Bring window to front" and "Settings": the command menu's twins stay out.
        const auto action = AppShortcutAction(entry->data().toInt());
        // An entry without data converts to 0, which could pass for an action, so validity counts
        // too.
        if (entry->data().isValid() &&
            (action == AppShortcutAction::bringToFront || action == AppShortcutAction::openSettings))
            entry->setVisible(false);
        // The mark keeps a second buildMenu() from doubling again: "A & B" becomes "A && B" once,
        // not "A &&&& B".
        if (entry->property("trayText").toBool()) continue;
        entry->setText(menuText(entry->text()));
        entry->setProperty("trayText", true);
    }
}

QString MenuBarController::menuText(const QString &title)
{
    // A menu reads "&" as the mark of an accelerator key; a literal one is written twice.
    QString text = title;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void MenuBarController::install(bool stealth)
{
    if (!m_tray && trayAvailable()) {
        m_menu = buildMenu();
        m_tray = new QSystemTrayIcon(this);
        // The tray icon does not own its context menu; m_menu keeps it alive.
        m_tray->setContextMenu(m_menu.get());
        refreshIcon(false);
    }
    applyStealthAppearance(stealth);
}

QString MenuBarController::iconToolTip(bool stealth)
{
    return stealth ? QStringLiteral("Quillet \u2014 stealth on (hidden from the taskbar and the tray)")
                   : QStringLiteral("Quillet \u2014 show window and settings");
}

void MenuBarController::applyStealthAppearance(bool stealth)
{
    if (!m_tray) return;
    m_tray->setVisible(showsStatusItem(stealth));
    // Under stealth the hidden item keeps its normal icon and tooltip.
    if (!stealth) refreshIcon(false);
}

void MenuBarController::refreshIcon(bool stealth)
{
    if (!m_tray) return;
    const QIcon icon(QStringLiteral(":/images/%1.svg").arg(StealthPresence::iconName(stealth)));
    if (!icon.isNull()) m_tray->setIcon(icon);
    m_tray->setToolTip(iconToolTip(stealth));
}
