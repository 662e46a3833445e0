/*
 * Caches the updater's availability flag so that QML is notified only of real changes, and starts
 * a manual check only after asking the updater again.
 */
#include "settingsui/CheckForUpdatesViewModel.h"

#include "platform/UpdateController.h"

CheckForUpdatesViewModel::CheckForUpdatesViewModel(UpdateController *updater,
                                                   std::function<void()> prepareForManualCheck, QObject *parent)
    : QObject(parent)
    , m_updater(updater)
    , m_prepare(std::move(prepareForManualCheck))
{
    if (!m_updater) return;
    connect(m_updater, &UpdateController::canCheckForUpdatesChanged, this, &CheckForUpdatesViewModel::mirror);
    mirror();
}

void CheckForUpdatesViewModel::mirror()
{
    const bool canCheck = m_updater && m_updater->canCheckForUpdates();
    if (canCheck == m_canCheck) return;
    m_canCheck = canCheck;
    emit canCheckForUpdatesChanged();
}

void CheckForUpdatesViewModel::checkForUpdates()
{
    if (!m_updater || !m_updater->canCheckForUpdates()) return;
    // Runs only once the updater has agreed, so a refused press leaves the overlay as it is.
    if (m_prepare) m_prepare();
    m_updater->checkForUpdates(true);
}
