#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>

// Nothing opened: no settings tool started and the desktop opened no web page for the help address.
struct PermissionActionError {
    QString address; // the help page that did not open
    QString description() const;
};
using PermissionActionResult = std::expected<void, PermissionActionError>;

// Where the setup sends the user to fix what is missing: the desktop's own settings, or our help page
// when the desktop has no settings tool we know.
class PermissionActions {
public:
    virtual ~PermissionActions() = default;
    virtual PermissionActionResult openSoundSettings() = 0;
    virtual PermissionActionResult openScreenCaptureHelp() = 0;
    virtual PermissionActionResult openShortcutSettings() = 0;
    virtual void revealApplication() = 0;
};

class DesktopPermissionActions final : public PermissionActions {
public:
    struct Doors {
        std::function<QString(const QString &program)> findProgram; // full path, empty when absent
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        std::function<bool(const QString &url)> openUrl; // false when nothing opened it
        std::function<void(const QString &filePath)> reveal;
    };
    // `helpUrl` is our own page that says where each desktop keeps these settings.
    DesktopPermissionActions(QString helpUrl, Doors doors);
    static Doors systemDoors();

    PermissionActionResult openSoundSettings() override;
    PermissionActionResult openScreenCaptureHelp() override;
    PermissionActionResult openShortcutSettings() override;
    void revealApplication() override;

    // The settings tools tried in order, each a program and its arguments.
    static const QList<QStringList> soundSettingsTools;
    static const QList<QStringList> shortcutSettingsTools;

private:
    PermissionActionResult openFirst(const QList<QStringList> &tools);
    PermissionActionResult openHelp(const QString &address);

    QString m_helpUrl;
    Doors m_doors;
};
