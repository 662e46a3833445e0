/*
 * Turns a request for a settings page into two steps: the tab and section are left in the settings
 * store, then the overlay is told which page to show. The workspace on that page takes the waiting
 * tab from the store itself, so nothing here selects a tab. The tab-opening calls meant for QML go
 * through SettingsOpener instead of calling open() directly. The file chooser runs only while the
 * overlay is expanded in a visible window.
 */
#include "settingsui/SettingsWindowController.h"

#include "account/AuthService.h"
#include "overlay/MainWindowController.h"
#include "settings/SettingsStore.h"
#include "settingsui/SettingsOpener.h"

#include <QJSEngine>
#include <QQuickWindow>

namespace {
SettingsWindowController *sharedController = nullptr;
}

SettingsWindowController::SettingsWindowController(Doors doors, Pages pages, QObject *parent)
    : QObject(parent)
    , m_doors(std::move(doors))
    , m_pages(std::move(pages))
{
    // The first instance registers itself and later ones leave it in place.
    if (!sharedController) sharedController = this;
}

SettingsWindowController::~SettingsWindowController()
{
    if (sharedController == this) sharedController = nullptr;
}

SettingsWindowController *SettingsWindowController::shared()
{
    return sharedController;
}

SettingsWindowController *SettingsWindowController::create(QQmlEngine *, QJSEngine *)
{
    // Without this the engine would own the object create() returns and could delete it, though
    // its lifetime is managed in C++.
    QJSEngine::setObjectOwnership(sharedController, QJSEngine::CppOwnership);
    return sharedController;
}

OverlayNavigation::Destination SettingsWindowController::destinationFor(SettingsTab::Tab tab)
{
    switch (tab) {
    case SettingsTab::Tab::Modes:
        return OverlayNavigation::Destination::Modes;
    case SettingsTab::Tab::Home:
        return OverlayNavigation::Destination::Meetings;
    default:
        return OverlayNavigation::Destination::Settings;
    }
}

void SettingsWindowController::open(std::optional<SettingsTab::Tab> tab, const std::optional<QString> &advanced)
{
    // Signed out, nothing is stored, so the request is not left waiting for after the sign-in.
    if (!m_doors.auth.isLoggedIn()) {
        if (m_doors.showWelcome) m_doors.showWelcome();
        return;
    }
    const SettingsTab::Tab requested = tab.value_or(SettingsTab::Tab::Assist);
    const OverlayNavigation::Destination destination = destinationFor(requested);
    // The meetings page takes no tab: a request left waiting for it would become the initial tab of a
    // later, unrelated opening of the settings.
    m_doors.settings.setPendingSettingsTab(
        destination == OverlayNavigation::Destination::Meetings ? QString() : SettingsTab::rawValue(requested));
    // Written even when no section is given, so that an earlier one does not linger.
    m_doors.settings.setPendingAdvancedSection(advanced.value_or(QString()));
    // Comes last, so the store already holds the request when the page appears: Privacy stores its
    // raw value and shows Settings, Home stores an empty string and shows Meetings.
    m_doors.navigation.show(destination);
}

void SettingsWindowController::openTab(SettingsTab::Tab tab)
{
    SettingsOpener::open(tab);
}

void SettingsWindowController::openNamed(const QString &rawTab)
{
    SettingsOpener::open(SettingsTab::fromRawValue(rawTab));
}

void SettingsWindowController::hide()
{
    m_doors.navigation.back();
}

bool SettingsWindowController::isVisible() const
{
    const QQuickWindow *window = m_doors.window.mainWindow();
    return m_doors.navigation.isExpanded() && window && window->isVisible();
}

bool SettingsWindowController::presentDocumentPicker(const QString &title, const QStringList &nameFilters,
                                                     std::function<void(const QList<QUrl> &)> completion)
{
    QQuickWindow *window = m_doors.window.mainWindow();
    if (!isVisible() || !window) return false;
    window->raise();
    window->requestActivate();
    m_picker.open(window, title, nameFilters, std::move(completion));
    return true;
}

bool SettingsWindowController::pickKnowledgeDocuments(KnowledgeLibraryState *library, const QString &title,
                                                      const QStringList &nameFilters)
{
    // The page can be destroyed while the chooser is open; the pointer then reads null and the
    // chosen files are dropped.
    const QPointer<KnowledgeLibraryState> page(library);
    return presentDocumentPicker(title, nameFilters, [page](const QList<QUrl> &files) {
        if (page) page->importFiles(files);
    });
}
