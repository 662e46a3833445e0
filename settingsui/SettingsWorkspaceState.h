#pragma once

#include "settingsui/SettingsTab.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class SettingsAccountState;
class SettingsFormState;
class SettingsPrivacyState;
class SettingsWindowController;

// One tab of the segmented switcher or of the standalone sidebar, as the view lists it.
struct SettingsTabEntry {
    Q_GADGET
    Q_PROPERTY(SettingsTab::Tab tab MEMBER tab)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool enabled MEMBER enabled)
public:
    SettingsTab::Tab tab = SettingsTab::Tab::Assist;
    QString id; // the raw value
    QString title;
    QString icon;
    bool enabled = true;
};

// The settings workspace of one view: which page is selected, the header it shows, and the hand-over of
// tab requests that openers leave in the settings store. A workspace shown at the overlay's modes page
// takes only requests for that page; one at the settings page takes the others, so a request always
// reaches the page it names. Every request it sees is cleared, whether it is taken or refused.
class SettingsWorkspaceState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsWindowController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool hostsModes READ hostsModes WRITE setHostsModes NOTIFY selectedTabChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(
        bool onboardingComplete READ onboardingComplete WRITE setOnboardingComplete NOTIFY onboardingCompleteChanged)
    Q_PROPERTY(SettingsTab::Tab selectedTab READ selectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QString selectedTabId READ selectedTabId NOTIFY selectedTabChanged)
    Q_PROPERTY(QString title READ title NOTIFY selectedTabChanged)
    Q_PROPERTY(bool showsSegmentedControl READ showsSegmentedControl NOTIFY selectedTabChanged)
    Q_PROPERTY(QVariantList segmentTabs READ segmentTabs CONSTANT)
    // The standalone form: its sidebar's workspace rows and the selected tab's header.
    Q_PROPERTY(QVariantList sidebarTabs READ sidebarTabs NOTIFY onboardingCompleteChanged)
    Q_PROPERTY(QString tabIcon READ tabIcon NOTIFY selectedTabChanged)
    Q_PROPERTY(QString tabTitle READ tabTitle NOTIFY selectedTabChanged)
    Q_PROPERTY(QString tabSubtitle READ tabSubtitle NOTIFY selectedTabChanged)
    Q_PROPERTY(SettingsFormState *form READ form CONSTANT)
    Q_PROPERTY(SettingsAccountState *account READ account NOTIFY controllerChanged)
    Q_PROPERTY(SettingsPrivacyState *privacy READ privacy NOTIFY controllerChanged)
public:
    struct PendingStep {
        SettingsTab::Tab selected;
        bool clear = false;
        bool operator==(const PendingStep &) const = default;
    };

    explicit SettingsWorkspaceState(QObject *parent = nullptr);
    ~SettingsWorkspaceState() override;

    // The page a guarded request leads to: before onboarding only the pages a new user needs.
    static SettingsTab::Tab guardedSelection(SettingsTab::Tab current, SettingsTab::Tab requested,
                                             bool onboardingComplete);
    // What a request found in the store does: on appearance it is taken without the guard, later with it.
    // A request for the other host's page is left for that host; an unknown one is cleared.
    static PendingStep pendingStep(const QString &raw, SettingsTab::Tab current, bool hostsModes,
                                   bool onboardingComplete, bool onAppearance);

    SettingsWindowController *controller() const { return m_controller; }
    void setController(SettingsWindowController *controller);
    bool hostsModes() const { return m_hostsModes; }
    void setHostsModes(bool hostsModes);
    // A workspace on its way out (its view already taken off screen) takes no more requests.
    bool active() const { return m_active; }
    void setActive(bool active);
    bool onboardingComplete() const { return m_onboardingComplete; }
    void setOnboardingComplete(bool complete);
    SettingsTab::Tab selectedTab() const { return m_selectedTab; }
    QString selectedTabId() const { return SettingsTab::rawValue(m_selectedTab); }
    QString title() const;
    bool showsSegmentedControl() const { return m_selectedTab != SettingsTab::Tab::Modes; }
    // The switcher's pages: the quick guide, the knowledge library, privacy and the account. The meeting types
    // are the overlay's modes page, reached through its navigation, never from here.
    static QList<SettingsTab::Tab> segmentPages();
    QVariantList segmentTabs() const;
    // Scheduled meetings, Modes and Privacy & Permissions; before onboarding Modes cannot be chosen.
    QVariantList sidebarTabs() const;
    QString tabIcon() const { return SettingsTab::icon(m_selectedTab); }
    QString tabTitle() const { return SettingsTab::title(m_selectedTab); }
    QString tabSubtitle() const { return SettingsTab::subtitle(m_selectedTab); }
    SettingsFormState *form() const { return m_form; }
    SettingsAccountState *account() const { return m_account; }
    SettingsPrivacyState *privacy() const { return m_privacy; }

    // The view came on screen: the form loads, then a waiting request is taken.
    Q_INVOKABLE void appear();
    // The segmented switcher's choice, unguarded; only its own pages, so no choice takes the switcher away.
    Q_INVOKABLE void choose(SettingsTab::Tab tab);
    // Every other change of page goes through the guard.
    Q_INVOKABLE void selectTab(SettingsTab::Tab tab);

signals:
    void controllerChanged();
    void activeChanged();
    void onboardingCompleteChanged();
    void selectedTabChanged();

private:
    void takePending(bool onAppearance);
    void setSelectedTab(SettingsTab::Tab tab);

    QPointer<SettingsWindowController> m_controller;
    bool m_hostsModes = false;
    bool m_active = true;
    bool m_onboardingComplete = false;
    SettingsTab::Tab m_selectedTab = SettingsTab::Tab::Assist;
    SettingsFormState *m_form = nullptr;
    SettingsAccountState *m_account = nullptr;
    SettingsPrivacyState *m_privacy = nullptr;
    QMetaObject::Connection m_pendingConnection;
};
