#pragma once

#include "knowledge/KnowledgeLibraryState.h"

#include "overlay/DocumentPicker.h"
#include "overlay/OverlayNavigation.h"
#include "settingsui/SettingsTab.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AuthService;
class BrowserLauncher;
class Clock;
class MainWindowController;
class PermissionDiagnosticsService;
class PermissionSetupWindowController;
class QJSEngine;
class QQmlEngine;
class SettingsStore;
class UpdateController;

// The one way into the settings workspace: opens the overlay's workspace at a tab (the welcome window
// while signed out), says whether the workspace shows, and runs a file chooser over it. It also hands
// the settings pages what the running app lends them (the updater, the permission diagnostics, the
// permission setup window, the browser, the clock).
class SettingsWindowController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    struct Doors {
        AuthService &auth;
        SettingsStore &settings;
        OverlayNavigation &navigation;
        MainWindowController &window;
        std::function<void()> showWelcome;
    };
    // What the pages use; any of it may be absent (in tests), and the page then offers less.
    struct Pages {
        UpdateController *updater = nullptr;
        std::function<void()> prepareForManualCheck; // the overlay steps down before the update prompt
        PermissionDiagnosticsService *diagnostics = nullptr;
        PermissionSetupWindowController *permissionSetup = nullptr;
        BrowserLauncher *browser = nullptr;
        Clock *clock = nullptr;
        QString siteUrl; // the product web site, for the privacy policy
        QString version; // the running version, empty when unknown
    };

    SettingsWindowController(Doors doors, Pages pages, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    static SettingsWindowController *shared();
    static SettingsWindowController *create(QQmlEngine *, QJSEngine *);

    // The workspace page that shows a tab.
    static OverlayNavigation::Destination destinationFor(SettingsTab::Tab tab);

    // No tab means the quick guide. `advanced` is kept for the workspace, which reveals no section yet.
    void open(std::optional<SettingsTab::Tab> tab, const std::optional<QString> &advanced = std::nullopt);
    // The views' ways in, through the opener like every other caller.
    Q_INVOKABLE void openTab(SettingsTab::Tab tab);
    // By the tab's raw value; an unknown name opens the quick guide.
    Q_INVOKABLE void openNamed(const QString &rawTab);
    Q_INVOKABLE void hide();
    bool isVisible() const;

    // Runs a chooser of existing files over the workspace window; false (and nothing shown) when the
    // workspace is not on screen. `completion` gets the chosen files, none when the user cancelled.
    bool presentDocumentPicker(const QString &title, const QStringList &nameFilters,
                               std::function<void(const QList<QUrl> &)> completion);
    QFileDialog *documentPicker() const { return m_picker.dialog(); }
    // The knowledge library's "Add documents…": the chosen files go to that page's import.
    Q_INVOKABLE bool pickKnowledgeDocuments(KnowledgeLibraryState *library, const QString &title,
                                            const QStringList &nameFilters);

    SettingsStore &settings() const { return m_doors.settings; }
    AuthService &auth() const { return m_doors.auth; }
    const Pages &pages() const { return m_pages; }

private:
    Doors m_doors;
    Pages m_pages;
    DocumentPicker m_picker;
};
