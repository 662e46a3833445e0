#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Where the setup sends the user to fix what is missing: the desktop's own settings, or our help page
// when the desktop has no settings tool we know.
class PermissionActions {
public:
    virtual ~PermissionActions() = default;
    virtual void openSoundSettings() = 0;
    virtual void openScreenCaptureHelp() = 0;
    virtual void openShortcutSettings() = 0;
    virtual void revealApplication() = 0;
};

class DesktopPermissionActions final : public PermissionActions {
public:
    struct Doors {
        std::function<QString(const QString &program)> findProgram; // full path, empty when absent
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        std::function<void(const QString &url)> openUrl;
        std::function<void(const QString &filePath)> reveal;
    };
    // `helpUrl` is our own page that says where each desktop keeps these settings.
    DesktopPermissionActions(QString helpUrl, Doors doors);
    static Doors systemDoors();

    void openSoundSettings() override;
    void openScreenCaptureHelp() override;
    void openShortcutSettings() override;
    void revealApplication() override;

    // The settings tools tried in order, each a program and its arguments.
    static const QList<QStringList> soundSettingsTools;
    static const QList<QStringList> shortcutSettingsTools;

private:
    void openFirst(const QList<QStringList> &tools);

    QString m_helpUrl;
    Doors m_doors;
};
