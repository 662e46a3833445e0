/*
 * Gathers permission facts from an asynchronous probe and keeps the latest result for the setup to
 * read. refresh() starts run(), or asks a run under way to go round once more, so collections do
 * not overlap; refreshed() also waits for a result. Each round stores its facts, emits
 * diagnosticsChanged() if they differ and then collected().
 */
#include "permissions/PermissionDiagnosticsService.h"

#include "permissions/PermissionProbe.h"
#include "platform/WaylandSession.h"

#include <QPointer>

#include <QCoroSignal>

PermissionDiagnosticsService::PermissionDiagnosticsService(PermissionProbe &probe,
                                                           std::function<bool()> shortcutObserverActive,
                                                           QObject *parent)
    : QObject(parent)
    , m_probe(probe)
    , m_shortcutObserverActive(std::move(shortcutObserverActive))
{
}

PermissionSessionFacts PermissionDiagnosticsService::sessionFacts() const
{
    return PermissionSessionFacts::from(m_diagnostics, m_hasCollected, WaylandSession::current());
}

std::optional<QString> PermissionDiagnosticsService::factText(PermissionSetupCard card) const
{
    return PermissionSetupResolver::factText(card, m_diagnostics, m_hasCollected);
}

bool PermissionDiagnosticsService::grantsMissing() const
{
    // Judged on the last stored diagnostics, without starting a probe; one missing grant of the
    // two is enough.
    const PermissionSetupInput input =
        PermissionSetupInput::from(m_diagnostics, PermissionsHelper::isTranslocated(), false, false);
    return !(input.screenRecordingGranted && input.accessibilityGranted);
}

void PermissionDiagnosticsService::refresh()
{
    if (m_running) {
        // A flag and not a count: five calls during one collection lead to a single further round.
        m_again = true;
        return;
    }
    run();
}

QCoro::Task<PermissionsHelper::Diagnostics> PermissionDiagnosticsService::refreshed()
{
    // The service may be destroyed during the wait, so members are reached only after this pointer
    // has been checked.
    QPointer self(this);
    // A run already under way may have asked before this call: wait for the one after it.
    const quint64 target = m_collections + (m_running ? 2 : 1);
    refresh();
    // Counting keeps an older answer from ending the wait: with 4 collections done and a fifth
    // still probing, the target is 6.
    while (self && self->m_collections < target)
        co_await qCoro(this, &PermissionDiagnosticsService::collected);
    co_return self ? self->m_diagnostics : PermissionsHelper::Diagnostics::placeholder();
}

QCoro::Task<> PermissionDiagnosticsService::run()
{
    QPointer self(this);
    m_running = true;
    do {
        m_again = false;
        QCoro::Task<PermissionFacts> collecting = m_probe.collect();
        const PermissionFacts facts = co_await collecting;
        if (!self) co_return;
        // Asked after the probe has answered, so it is as recent as the facts; without an observer
        // function the shortcut counts as inactive.
        const bool shortcut = m_shortcutObserverActive ? m_shortcutObserverActive() : false;
        const auto fresh = PermissionsHelper::Diagnostics::fromFacts(facts.audio, facts.screen, shortcut);
        // Updated before the signals, so slots and waiting callers find the new count.
        m_hasCollected = true;
        ++m_collections;
        const PermissionsHelper::Diagnostics previous = m_diagnostics;
        if (fresh != previous) {
            m_diagnostics = fresh;
            emit diagnosticsChanged(previous);
        }
        // A slot may have deleted the service, hence a check after each signal before members are
        // used again.
        if (!self) co_return;
        emit collected();
        if (!self) co_return;
    } while (m_again);
    // Cleared only after the last round, so a refresh() made from a slot sets m_again and does not
    // start a second run.
    m_running = false;
}
