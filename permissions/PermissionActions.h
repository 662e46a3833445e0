#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>

class BrowserLauncher;
class QObject;

// Nothing opened: no settings tool started and the desktop opened no web page for the help address.
struct PermissionActionError {
    QString address; // the help page that did not open
    QString description() const;
};
using PermissionActionResult = std::expected<void, PermissionActionError>;
using PermissionActionDone = std::function<void(const PermissionActionResult &)>;

// Where the setup sends the user to fix what is missing: the desktop's own settings, or our help page
// when the desktop has no settings tool we know. A web page's outcome comes once the desktop has answered,
// so each action reports through `done`.
class PermissionActions {
public:
    virtual ~PermissionActions() = default;
    virtual void openSoundSettings(PermissionActionDone done) = 0;
    virtual void openScreenCaptureHelp(PermissionActionDone done) = 0;
    virtual void openShortcutSettings(PermissionActionDone done) = 0;
    virtual void revealApplication() = 0;
};

class DesktopPermissionActions final : public PermissionActions {
public:
    struct Doors {
        std::function<QString(const QString &program)> findProgram; // full path, empty when absent
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        // Reports false when nothing opened the page.
        std::function<void(const QString &url, std::function<void(bool opened)> done)> openUrl;
        std::function<void(const QString &filePath)> reveal;
    };
    // `helpUrl` is our own page that says where each desktop keeps these settings.
    DesktopPermissionActions(QString helpUrl, Doors doors);
    // Pages open in `browser`, their outcomes heard while `context` lives.
    static Doors systemDoors(BrowserLauncher &browser, QObject *context);

    void openSoundSettings(PermissionActionDone done) override;
    void openScreenCaptureHelp(PermissionActionDone done) override;
    void openShortcutSettings(PermissionActionDone done) override;
    void revealApplication() override;

    // The settings tools tried in order, each a program and its arguments.
    static const QList<QStringList> soundSettingsTools;
    static const QList<QStringList> shortcutSettingsTools;

private:
    void openFirst(const QList<QStringList> &tools, PermissionActionDone done);
    void openHelp(const QString &address, PermissionActionDone done);

    QString m_helpUrl;
    Doors m_doors;
};
