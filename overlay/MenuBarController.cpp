#include "overlay/MenuBarController.h"

#include <QIcon>
#include <QMenu>

#include "overlay/StealthPresence.h"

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

    m_tray = new QSystemTrayIcon(this);
    m_tray->setContextMenu(m_menu);
    refreshIcon(false);
}

QString MenuBarController::iconToolTip(bool stealth)
{
    return stealth ? QStringLiteral("Quillet \u2014 stealth on (hidden from the taskbar and the tray)")
                   : QStringLiteral("Quillet \u2014 show window, settings and updates");
}

void MenuBarController::applyStealthAppearance(bool stealth)
{
    if (!m_tray) return;
    m_tray->setVisible(showsStatusItem(stealth));
    if (!stealth) refreshIcon(false);
}

void MenuBarController::refreshIcon(bool stealth)
{
    if (!m_tray) return;
    const QIcon icon(QStringLiteral(":/images/%1.svg").arg(StealthPresence::iconName(stealth)));
    if (!icon.isNull()) m_tray->setIcon(icon);
    m_tray->setToolTip(iconToolTip(stealth));
}
