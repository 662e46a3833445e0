#pragma once

#include "permissions/PermissionSetupResolver.h"
#include "permissions/PermissionsHelper.h"

#include <QObject>

#include <QCoroTask>

#include <functional>

class PermissionProbe;

// The last known diagnostics of this machine, refreshed in the background, and what they mean for the
// permission cards: the one source of the facts that the setup window and the privacy page show. Readers
// get the cached snapshot at once; a refresh never blocks the main thread, and refreshes asked for while one
// runs are folded into one more run after it.
class PermissionDiagnosticsService : public QObject {
    Q_OBJECT
public:
    // `shortcutObserverActive` answers on the main thread whether the system-wide key observer runs.
    PermissionDiagnosticsService(PermissionProbe &probe, std::function<bool()> shortcutObserverActive,
                                 QObject *parent = nullptr);

    const PermissionsHelper::Diagnostics &diagnostics() const { return m_diagnostics; }
    bool hasCollected() const { return m_hasCollected; }
    // What this session limits, and the sentence under a card that says what is missing for it.
    PermissionSessionFacts sessionFacts() const;
    std::optional<QString> factText(PermissionSetupCard card) const;
    // Screen capture or the global shortcut is not usable, as the cards count them.
    bool grantsMissing() const;

    void refresh();
    // A snapshot collected after this call began.
    QCoro::Task<PermissionsHelper::Diagnostics> refreshed();

signals:
    // After every collection, changed or not.
    void collected();
    void diagnosticsChanged(const PermissionsHelper::Diagnostics &previous);

private:
    QCoro::Task<> run();

    PermissionProbe &m_probe;
    std::function<bool()> m_shortcutObserverActive;
    PermissionsHelper::Diagnostics m_diagnostics = PermissionsHelper::Diagnostics::placeholder();
    bool m_hasCollected = false;
    quint64 m_collections = 0;
    bool m_running = false;
    bool m_again = false;
};
