/*
 * Opens the desktop's own settings tool for a permission, or the help page when no tool starts.
 * Programs, web pages and the file manager are reached through the functions in Doors, so the
 * choice of tool and the fallback do not depend on how these work. An open request reports through
 * `done`: at once when a tool starts, otherwise when openUrl gives its outcome.
 */
#include "permissions/PermissionActions.h"

#include "platform/BrowserLauncher.h"
#include "platform/FileRevealer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

// Order decides when several are installed: with both gnome-control-center and pavucontrol
// present, the first opens. An entry must not be empty, since openFirst() takes its first element
// unchecked.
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

// The returned functions keep `browser` by reference and `context` as a plain pointer, so neither
// may be destroyed while openUrl can still be called.
DesktopPermissionActions::Doors DesktopPermissionActions::systemDoors(BrowserLauncher &browser, QObject *context)
{
    return {[](const QString &program) { return QStandardPaths::findExecutable(program); },
            [](const QString &program, const QStringList &arguments) {
                // Started and left alone: nothing waits for it or reads it.
                return QProcess::startDetached(program, arguments);
            },
            [&browser, context](const QString &url, std::function<void(bool)> done) {
                // `done` moves into the callback because the answer may come after this function
                // has returned. Only success or failure is passed on; the browser error's own text
                // is dropped.
                browser.open(QUrl(url), context,
                             [done = std::move(done)](const BrowserOpenResult &result) { done(result.has_value()); });
            },
            [](const QString &filePath) { DesktopFileRevealer().reveal(filePath); }};
}

void DesktopPermissionActions::openFirst(const QList<QStringList> &tools, PermissionActionDone done)
{
    for (const QStringList &tool : tools) {
        const QString path = m_doors.findProgram(tool.constFirst());
        if (path.isEmpty()) continue;
        // A tool that is found but does not start is passed over like a missing one. For a
        // one-word entry such as xfce4-mixer, mid(1) is an empty argument list.
        if (m_doors.startDetached(path, tool.mid(1))) {
            done({});
            return;
        }
    }
    openHelp(m_helpUrl, std::move(done));
}

void DesktopPermissionActions::openHelp(const QString &address, PermissionActionDone done)
{
    // The address is copied into the callback, as the caller's string may be gone when the answer
    // arrives; the error needs it so the user can open the page by hand.
    m_doors.openUrl(address, [address, done = std::move(done)](bool opened) {
        if (opened)
            done({});
        else
            done(std::unexpected(PermissionActionError{address}));
    });
}

void DesktopPermissionActions::openSoundSettings(PermissionActionDone done)
{
    openFirst(soundSettingsTools, std::move(done));
}

// No settings tool adds a screenshot portal: the help page says which package each desktop needs.
void DesktopPermissionActions::openScreenCaptureHelp(PermissionActionDone done)
{
    // The fragment is appended as it is, so m_helpUrl must not carry one already.
    openHelp(m_helpUrl + QStringLiteral("#screen-capture"), std::move(done));
}

void DesktopPermissionActions::openShortcutSettings(PermissionActionDone done)
{
    openFirst(shortcutSettingsTools, std::move(done));
}

void DesktopPermissionActions::revealApplication()
{
    m_doors.reveal(QCoreApplication::applicationFilePath());
}
