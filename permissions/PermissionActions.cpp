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
            [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); },
            [](const QString &filePath) { DesktopFileRevealer().reveal(filePath); }};
}

void DesktopPermissionActions::openFirst(const QList<QStringList> &tools)
{
    for (const QStringList &tool : tools) {
        const QString path = m_doors.findProgram(tool.constFirst());
        if (path.isEmpty()) continue;
        if (m_doors.startDetached(path, tool.mid(1))) return;
    }
    m_doors.openUrl(m_helpUrl);
}

void DesktopPermissionActions::openSoundSettings()
{
    openFirst(soundSettingsTools);
}

// No settings tool adds a screenshot portal: the help page says which package each desktop needs.
void DesktopPermissionActions::openScreenCaptureHelp()
{
    m_doors.openUrl(m_helpUrl + QStringLiteral("#screen-capture"));
}

void DesktopPermissionActions::openShortcutSettings()
{
    openFirst(shortcutSettingsTools);
}

void DesktopPermissionActions::revealApplication()
{
    m_doors.reveal(QCoreApplication::applicationFilePath());
}
