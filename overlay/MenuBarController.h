#pragma once

#include <QObject>

#include <functional>

class QMenu;
class QSystemTrayIcon;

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

private:
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
};
