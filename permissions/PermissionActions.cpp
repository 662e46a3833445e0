#include "permissions/PermissionActions.h"

#include "platform/FileRevealer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

const QList<QStringList> DesktopPermissionActions::soundSettingsTools = {
    {QStringLiteral("gnome-control-center"), QStringLiteral("sound")},
    {QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")},
    {QStringLiteral("xfce4-mixer")},
    {QStringLiteral("pavucontrol")},
};

const QList<QStringList> DesktopPermissionActions::shortcutSettingsTools = {
    {QStringLiteral("gnome-control-center"), QStringLiteral("keyboard")},
    {QStringLiteral("systemsettings"), QStringLiteral("kcm_keys")},
    {QStringLiteral("xfce4-keyboard-settings")},
};

QString PermissionActionError::description() const
{
    return QStringLiteral("Quillet couldn’t open its help page. Open this address in a browser: ") + address;
}

DesktopPermissionActions::DesktopPermissionActions(QString helpUrl, Doors doors)
    : m_helpUrl(std::move(helpUrl))
    , m_doors(std::move(doors))
{
}

DesktopPermissionActions::Doors DesktopPermissionActions::systemDoors()
{
    return {[](const QString &program) { return QStandardPaths::findExecutable(program); },
            [](const QString &program, const QStringList &arguments) {
                // Started and left alone: nothing waits for it or reads it.
                return QProcess::startDetached(program, arguments);
            },
            [](const QString &url) { return QDesktopServices::openUrl(QUrl(url)); },
            [](const QString &filePath) { DesktopFileRevealer().reveal(filePath); }};
}

PermissionActionResult DesktopPermissionActions::openFirst(const QList<QStringList> &tools)
{
    for (const QStringList &tool : tools) {
        const QString path = m_doors.findProgram(tool.constFirst());
        if (path.isEmpty()) continue;
        if (m_doors.startDetached(path, tool.mid(1))) return {};
    }
    return openHelp(m_helpUrl);
}

PermissionActionResult DesktopPermissionActions::openHelp(const QString &address)
{
    if (m_doors.openUrl(address)) return {};
    return std::unexpected(PermissionActionError{address});
}

PermissionActionResult DesktopPermissionActions::openSoundSettings()
{
    return openFirst(soundSettingsTools);
}

// No settings tool adds a screenshot portal: the help page says which package each desktop needs.
PermissionActionResult DesktopPermissionActions::openScreenCaptureHelp()
{
    return openHelp(m_helpUrl + QStringLiteral("#screen-capture"));
}

PermissionActionResult DesktopPermissionActions::openShortcutSettings()
{
    return openFirst(shortcutSettingsTools);
}

void DesktopPermissionActions::revealApplication()
{
    m_doors.reveal(QCoreApplication::applicationFilePath());
}
