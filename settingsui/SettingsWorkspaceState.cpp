/*
 * Decides which settings page a view shows, from the user's choices and from requests waiting in
 * the settings store. Requests arrive by two routes, appear() and the store's change signal, and
 * both end in takePending(), which asks the static pendingStep() for a decision and then applies
 * it. The account and privacy states are rebuilt with each new controller, while the form state
 * lives as long as the workspace. The controller has to be set before appear(), which otherwise
 * does nothing.
 */
#include "settingsui/SettingsWorkspaceState.h"

#include "settings/SettingsStore.h"
#include "settingsui/SettingsAccountState.h"
#include "settingsui/SettingsFormState.h"
#include "settingsui/SettingsPrivacyState.h"
#include "settingsui/SettingsWindowController.h"

SettingsWorkspaceState::SettingsWorkspaceState(QObject *parent)
    : QObject(parent)
    , m_form(new SettingsFormState(this))
{
}

SettingsWorkspaceState::~SettingsWorkspaceState() = default;

SettingsTab::Tab SettingsWorkspaceState::guardedSelection(SettingsTab::Tab current, SettingsTab::Tab requested,
                                                          bool onboardingComplete)
{
    using Tab = SettingsTab::Tab;
    if (onboardingComplete) return requested;
    for (const Tab open : {Tab::Home, Tab::Assist, Tab::Privacy, Tab::Account})
        if (requested == open) return requested;
    // A refused request keeps the current page: before onboarding, asking for Knowledge while on
    // Assist stays on Assist.
    return current;
}

SettingsWorkspaceState::PendingStep SettingsWorkspaceState::pendingStep(const QString &raw, SettingsTab::Tab current,
                                                                        bool hostsModes, bool onboardingComplete,
                                                                        bool onAppearance)
{
    // Clearing a request in the store may bring the change signal back here; the empty value then
    // ends the round.
    if (raw.isEmpty()) return {current, false};
    const std::optional<SettingsTab::Tab> requested = SettingsTab::fromRawValue(raw);
    if (!requested) return {current, true};
    const bool forModes = SettingsWindowController::destinationFor(*requested) == OverlayNavigation::Destination::Modes;
    // Left uncleared so the other host can still find it: a request for Modes seen by a workspace
    // with hostsModes false changes nothing.
    if (forModes != hostsModes) return {current, false};
    const SettingsTab::Tab tab = SettingsTab::normalize(*requested);
    // The request counts as used even when the guard refuses it, so it does not come back on a
    // later appearance.
    return {onAppearance ? tab : guardedSelection(current, tab, onboardingComplete), true};
}

void SettingsWorkspaceState::setController(SettingsWindowController *controller)
{
    if (m_controller == controller) return;
    // Cut first, so the old store can no longer trigger takePending(), which uses m_controller
    // without a null check.
    disconnect(m_pendingConnection);
    delete m_account;
    delete m_privacy;
    m_account = nullptr;
    m_privacy = nullptr;
    m_controller = controller;
    if (m_controller) {
        m_account = new SettingsAccountState(*m_controller, this);
        m_privacy = new SettingsPrivacyState(*m_controller, this);
        m_pendingConnection = connect(&m_controller->settings(), &SettingsStore::pendingSettingsTabChanged, this,
                                      [this] { takePending(false); });
    }
    // Announced last, so readers of account and privacy get the new objects, or null when there is
    // no controller.
    emit controllerChanged();
}

void SettingsWorkspaceState::setHostsModes(bool hostsModes)
{
    if (m_hostsModes == hostsModes) return;
    m_hostsModes = hostsModes;
    m_selectedTab = hostsModes ? SettingsTab::Tab::Modes : SettingsTab::Tab::Assist;
    // Emitted directly because hostsModes shares this signal: if Modes was already selected when
    // hosting turns on, setSelectedTab() would see no change and stay silent.
    emit selectedTabChanged();
}

void SettingsWorkspaceState::setActive(bool active)
{
    if (m_active == active) return;
    // Becoming active again does not take a waiting request; that needs appear() or another change
    // in the store.
    m_active = active;
    emit activeChanged();
}

void SettingsWorkspaceState::setOnboardingComplete(bool complete)
{
    if (m_onboardingComplete == complete) return;
    m_onboardingComplete = complete;
    emit onboardingCompleteChanged();
}

QString SettingsWorkspaceState::title() const
{
    return m_selectedTab == SettingsTab::Tab::Modes ? SettingsTab::title(SettingsTab::Tab::Modes)
                                                    : QStringLiteral("Settings");
}

QList<SettingsTab::Tab> SettingsWorkspaceState::segmentPages()
{
    using Tab = SettingsTab::Tab;
    return {Tab::Assist, Tab::Knowledge, Tab::Privacy, Tab::Account};
}

QVariantList SettingsWorkspaceState::segmentTabs() const
{
    QVariantList tabs;
    for (const SettingsTab::Tab tab : segmentPages())
        tabs.append(QVariant::fromValue(
            SettingsTabEntry{tab, SettingsTab::rawValue(tab), SettingsTab::title(tab), SettingsTab::icon(tab)}));
    return tabs;
}

QVariantList SettingsWorkspaceState::sidebarTabs() const
{
    QVariantList tabs;
    for (const SettingsTab::Tab tab : {SettingsTab::Tab::Home, SettingsTab::Tab::Modes, SettingsTab::Tab::Privacy}) {
        // Matches guardedSelection(), which refuses Modes until onboarding is complete.
        const bool enabled = m_onboardingComplete || tab != SettingsTab::Tab::Modes;
        tabs.append(QVariant::fromValue(SettingsTabEntry{tab, SettingsTab::rawValue(tab), SettingsTab::title(tab),
                                                         SettingsTab::icon(tab), enabled}));
    }
    return tabs;
}

void SettingsWorkspaceState::appear()
{
    if (!m_controller) return;
    m_form->load(m_controller->settings());
    takePending(true);
}

void SettingsWorkspaceState::choose(SettingsTab::Tab tab)
{
    // Skips the guard, so Knowledge can be chosen here before onboarding although selectTab()
    // would refuse it.
    if (segmentPages().contains(tab)) setSelectedTab(tab);
}

void SettingsWorkspaceState::selectTab(SettingsTab::Tab tab)
{
    setSelectedTab(guardedSelection(m_selectedTab, tab, m_onboardingComplete));
}

void SettingsWorkspaceState::takePending(bool onAppearance)
{
    // An inactive workspace leaves the request in the store for one that is active.
    if (!m_active) return;
    SettingsStore &settings = m_controller->settings();
    const PendingStep step =
        pendingStep(settings.pendingSettingsTab(), m_selectedTab, m_hostsModes, m_onboardingComplete, onAppearance);
    // Selected before the store is cleared, so a nested call caused by the clearing already sees
    // the new page.
    setSelectedTab(step.selected);
    if (step.clear) settings.setPendingSettingsTab(QString());
}

void SettingsWorkspaceState::setSelectedTab(SettingsTab::Tab tab)
{
    if (m_selectedTab == tab) return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}
