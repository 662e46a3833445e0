#pragma once

#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

class QMenu;

// The app's item in the desktop's tray (the status area), with its menu.
class MenuBarController : public QObject {
    Q_OBJECT
public:
    explicit MenuBarController(QObject *parent = nullptr);
    ~MenuBarController() override;

    static bool trayAvailable();

    // Creates the tray item; `onQuit` runs the app's orderly quit.
    void install(std::function<void()> onQuit);
    bool isInstalled() const { return m_tray != nullptr; }
    bool isShown() const { return m_tray && m_tray->isVisible(); }

    // Hidden while stealth is on; shown with the normal icon otherwise.
    void applyStealthAppearance(bool stealth);
    void refreshIcon(bool stealth);

    static bool showsStatusItem(bool stealth) { return !stealth; }
    static QString iconToolTip(bool stealth);

private:
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
};
