#pragma once

#include "overlay/AppShortcutAction.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QMenu;

// The app's item in the desktop's tray (the status area), with its menu: the way back to a hidden
// overlay. Hidden while stealth is on.
class MenuBarController : public QObject {
    Q_OBJECT
public:
    // `perform` carries out the menu's shortcut actions; `quit` runs the app's orderly quit.
    MenuBarController(std::function<void(AppShortcutAction)> perform, std::function<void()> quit,
                      QObject *parent = nullptr);
    ~MenuBarController() override;

    static bool trayAvailable();

    // Creates the tray item and its menu once; nothing without a tray host.
    void install(bool stealth);
    // The application's command menu, shown first in the tray menu (there is no main menu bar here).
    void setCommandMenu(QMenu *commands) { m_commands = commands; }
    // What "Check for Updates…" runs, and whether a check can start now: the item is enabled only then
    // (asked each time the menu opens) and runs the check only then.
    void setUpdateCheck(std::function<void()> check, std::function<bool()> canCheck)
    {
        m_checkForUpdates = std::move(check);
        m_canCheckForUpdates = std::move(canCheck);
    }
    bool canCheckForUpdates() const { return m_checkForUpdates && m_canCheckForUpdates && m_canCheckForUpdates(); }
    bool isInstalled() const { return m_tray != nullptr; }
    bool isShown() const { return m_tray && m_tray->isVisible(); }

    // Hidden while stealth is on; shown with the normal icon otherwise.
    void applyStealthAppearance(bool stealth);
    void refreshIcon(bool stealth);

    // The menu: bring to front, settings, the update check, then Quit.
    std::unique_ptr<QMenu> buildMenu();

    static bool showsStatusItem(bool stealth) { return !stealth; }
    // A title as a menu entry shows it: a literal ampersand is doubled.
    static QString menuText(const QString &title);
    static QString iconToolTip(bool stealth);

private:
    void presentCommandsInTray(QMenu &commands);

    std::function<void(AppShortcutAction)> m_perform;
    std::function<void()> m_quit;
    std::function<void()> m_checkForUpdates;
    std::function<bool()> m_canCheckForUpdates;
    QSystemTrayIcon *m_tray = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QMenu *m_commands = nullptr;
};
