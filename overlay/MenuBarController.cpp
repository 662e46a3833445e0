#include "overlay/MenuBarController.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

MenuBarController::MenuBarController(QObject *parent)
    : QObject(parent)
{
}

MenuBarController::~MenuBarController()
{
    delete m_menu;
}

bool MenuBarController::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void MenuBarController::install(std::function<void()> onQuit)
{
    if (m_tray || !trayAvailable()) return;
    m_menu = new QMenu;
    QAction *quit = m_menu->addAction(tr("Quit Quillet"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, this, std::move(onQuit));

    m_tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/images/AppLogo.svg")), this);
    m_tray->setToolTip(QStringLiteral("Quillet"));
    m_tray->setContextMenu(m_menu);
    m_tray->show();
}
